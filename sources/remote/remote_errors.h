// The failures of the application-server connection.
#pragma once

#include <string>

#include "generate/errors.h"

namespace kestrow {

// Root of the connection's failures; raised as such by the components themselves ("Cannot
// connect, msRemote must contain a valid ServerName or ServerGUID", "Provider name "%s" was not
// recognized by the server").
class ERemoteError : public Exception {
  public:
    using Exception::Exception;
};

// A failure of the system or of the transport: an unregistered class ("Invalid class string"),
// "No address specified", "DCOM not installed", a server that cannot be reached, started or
// verified, a connect or a call that ran out of time, a dropped connection.
class ETransportError : public ERemoteError {
  public:
    using ERemoteError::ERemoteError;
};

// The kinds of failure a server reports (the values of the protocol's error codes).
enum class TServerErrorCode {
    Unspecified = 0,
    UnknownMember = 1,
    NotLoggedIn = 2,
    LoginFailed = 3,
    UnknownClass = 4,
    UnknownProvider = 5,
    Database = 6,
    NotSupported = 7,
    BadRequest = 8,
    NoObject = 9,
    ReadOnly = 10,
};

// A failure the server answered with: its code and its own text as the message. A member the
// object lacks comes as "Method '%s' not supported by automation object" with the member's name.
class EServerError : public ERemoteError {
  public:
    EServerError(TServerErrorCode code, std::string message)
        : ERemoteError(std::move(message)), code_(code) {}
    TServerErrorCode Code() const { return code_; }

  private:
    TServerErrorCode code_;
};

}  // namespace kestrow
