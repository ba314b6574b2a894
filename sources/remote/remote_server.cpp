/*
 * Keeps one application-server interface on top of a shared connection and checks, by the
 * connection's serial number, whether the interface still belongs to the connection's current
 * session. Connect picks a direct IAppServer or a provider-server emulation, and Disconnect drops
 * everything. AppServer rebuilds a session that broke since the last connect and logs in again if
 * a login had been asked for.
 */
#include "sources/remote/remote_server.h"

#include <string.h>

#include "sources/remote/app_server_forms.h"
#include "sources/remote/remote_errors.h"

namespace kestrow {

namespace {

void Wipe(std::string& secret) {
    // Growing the string to its capacity first makes the wipe cover the whole buffer, including
    // bytes past the current length left by earlier contents; explicit_bzero is not removed as a
    // dead store.
    secret.resize(secret.capacity());
    explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

}  // namespace

TvgRemoteServer::TvgRemoteServer(std::string name, TMidasConnection& connection)
    : name_(std::move(name)), connection_(connection) {}

TvgRemoteServer::~TvgRemoteServer() { Wipe(password_); }

void TvgRemoteServer::SetPassword(std::string value) {
    Wipe(password_);
    password_ = std::move(value);
}

bool TvgRemoteServer::Connected() const {
    // A serial that differs from the one recorded at connect means the transport was reconnected
    // since, so this interface belongs to an old session.
    return appServer_ && connection_.Connected() &&
           connection_.ConnectionSerial() == connectionSerial_;
}

void TvgRemoteServer::SetConnected(bool value) {
    if (!value) {
        // Also a broken session, and the wish to replace it, go.
        if (appServer_ || hadSession_) Disconnect();
        return;
    }
    if (!Connected()) Connect();
}

void TvgRemoteServer::Connect() {
    // A new object needs its own login, so any earlier login is forgotten before connecting.
    appServer_.reset();
    logged_ = false;
    connection_.SetConnected(true);
    try {
        TServerObject& object = *connection_.ServerObject();
        // No login here: it is a step of its own.
        if (object.QueryInterface(0, "IAppServer") || forceAppServer_)
            appServer_ = MakeDirectAppServer(connection_);
        else
            appServer_ = MakeProviderServerEmulation(connection_);
    } catch (...) {
        // A failed connect leaves the transport disconnected and no interface, while `hadSession_`
        // keeps its value.
        appServer_.reset();
        connection_.SetConnected(false);
        throw;
    }
    connectionSerial_ = connection_.ConnectionSerial();
    hadSession_ = true;
}

void TvgRemoteServer::Disconnect() {
    // Nothing is said to the server: the object ends with its connection.
    appServer_.reset();
    connection_.SetConnected(false);
    logged_ = false;
    hadSession_ = false;
    loginWanted_ = false;
}

void TvgRemoteServer::ReplaceSession() {
    try {
        Connect();
        if (loginWanted_) {
            connection_.ServerObject()->Invoke(
                0, "Login", TInvokeKind::Method,
                {TVariant::Text(userName_), TVariant::Text(password_)});
            logged_ = true;
        }
    } catch (const ERemoteError& e) {
        const auto* transport = dynamic_cast<const ETransportError*>(&e);
        throw ETransportError(
            "The connection to the application server was lost, and a new one could not be "
            "made: " + e.Message(),
            transport != nullptr ? transport->Details() : std::vector<std::string>());
    }
}

void TvgRemoteServer::SetLogged(bool value) {
    if (!value) {
        logged_ = false;
        loginWanted_ = false;
        return;
    }
    if (Logged()) return;
    SetConnected(true);
    connection_.ServerObject()->Invoke(
        0, "Login", TInvokeKind::Method,
        {TVariant::Text(userName_), TVariant::Text(password_)});
    // Both flags are set only after Login returned, so a failed login sets neither.
    logged_ = true;
    loginWanted_ = true;
}

void TvgRemoteServer::ListProviderNames(const std::function<void(const std::string&)>& callback) {
    const TVariant names = AppServer().AS_GetProviderNames();
    if (!names.IsArray()) return;
    for (const TVariant& name : names.Items()) callback(name.ToText());
}

TAppServer& TvgRemoteServer::AppServer() {
    // A session that broke is replaced first; otherwise SetConnected makes a first connection, or
    // does nothing when already connected.
    if (!Connected() && hadSession_) ReplaceSession();
    SetConnected(true);
    return *appServer_;
}

}  // namespace kestrow
