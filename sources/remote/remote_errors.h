// The failures of the application-server connection.
#pragma once

#include <string>
#include <vector>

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
// `Details` keeps the transport's own words ("failed to connect to all addresses; ...") as the
// error's entries, under a message a user can read.
class ETransportError : public ERemoteError {
  public:
    using ERemoteError::ERemoteError;
    ETransportError(std::string message, std::vector<std::string> details)
        : ERemoteError(std::move(message)), details_(std::move(details)) {}
    const std::vector<std::string>& Details() const { return details_; }

  private:
    std::vector<std::string> details_;
};

// The session with the server ended under a call: the connection dropped or the server went
// away (as opposed to a call that ran out of time). A new session may succeed.
class ESessionLost : public ETransportError {
  public:
    using ETransportError::ETransportError;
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
