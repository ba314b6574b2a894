// The remote-server component (`rsRemote`): on top of the transport it finds the server's
// application-server interface, logs in and lists the providers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "sources/remote/app_server.h"
#include "sources/remote/midas_connection.h"

namespace kestrow {

class TvgRemoteServer {
  public:
    TvgRemoteServer(std::string name, TMidasConnection& connection);
    ~TvgRemoteServer();
    TvgRemoteServer(const TvgRemoteServer&) = delete;
    TvgRemoteServer& operator=(const TvgRemoteServer&) = delete;

    const std::string& Name() const { return name_; }

    const std::string& UserName() const { return userName_; }
    void SetUserName(std::string value) { userName_ = std::move(value); }
    // The password is wiped from memory when replaced and when the component goes.
    const std::string& Password() const { return password_; }
    void SetPassword(std::string value);

    // Use the server object late-bound as the application server even when it does not offer
    // IAppServer. True at creation.
    bool ForceAppServer() const { return forceAppServer_; }
    void SetForceAppServer(bool value) { forceAppServer_ = value; }

    // True connects the transport and finds the application-server interface; false drops it
    // and disconnects the transport, without any logout. Setting the value it has does nothing,
    // but false also drops a session that broke.
    bool Connected() const;
    void SetConnected(bool value);

    // True while false logs in: "Login" with the user name, then the password. A failure leaves
    // it false and passes on. False just forgets the login.
    bool Logged() const { return logged_ && Connected(); }
    void SetLogged(bool value);

    // Connects if needed, asks for the provider names and calls `callback` once per name, in the
    // array's order. An answer that is not an array gives no names.
    void ListProviderNames(const std::function<void(const std::string&)>& callback);

    // The application-server interface, connecting first when disconnected. Valid until the next
    // disconnect. A session that broke (a call ran out of time, the connection dropped) is
    // replaced here by a new one with the transport's settings of the last connect, logged in
    // again as before; when that fails, the error says that the session was lost.
    TAppServer& AppServer();

  private:
    void Connect();
    void Disconnect();
    void ReplaceSession();

    std::string name_;
    TMidasConnection& connection_;
    std::string userName_;
    std::string password_;
    bool forceAppServer_ = true;
    bool logged_ = false;
    // Since the last connect asked for: a session was made, a login succeeded. A replaced
    // session is logged in again.
    bool hadSession_ = false;
    bool loginWanted_ = false;
    std::unique_ptr<TAppServer> appServer_;
    std::uint64_t connectionSerial_ = 0;
};

}  // namespace kestrow
