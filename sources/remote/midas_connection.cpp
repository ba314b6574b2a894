/*
 * Holds a named connection's settings and turns them into a server object on demand. SetServerName
 * keeps the cached class id in step with the name, and SetConnectType disconnects before
 * switching. SetConnected(true) drops a broken server object and calls Connect. Connect resolves
 * the class, picks a channel by transport type and opens a session stream; only then does it
 * replace the server object and bump the serial.
 */
#include "sources/remote/midas_connection.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "sources/remote/local_activation.h"
#include "sources/remote/remote_errors.h"
#include "sources/remote/same_text.h"
#include "sources/remote/session_stream.h"
#include "sources/remote/transport_channel.h"
#include "sources/remote/transport_target.h"

namespace kestrow {

namespace fs = std::filesystem;

TTransportSettings TTransportSettings::FromEnvironment() {
    TTransportSettings settings;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An unset, empty or relative XDG_RUNTIME_DIR is ignored; the fallback is per effective user
    // id, e.g. /tmp/kestrow-1000.
    if (runtime && *runtime && fs::path(runtime).is_absolute())
        settings.runtimeFolder = fs::path(runtime) / "kestrow";
    else
        settings.runtimeFolder = "/tmp/kestrow-" + std::to_string(geteuid());
    char host[HOST_NAME_MAX + 1] = {};
    // The buffer is zeroed and one byte short is passed, so a truncated name still ends in NUL; on
    // failure hostName stays empty.
    if (gethostname(host, sizeof host - 1) == 0) settings.hostName = host;
    return settings;
}

TMidasConnection::TMidasConnection(std::string name, const TClassRegistry& registry,
                                   TTransportSettings settings)
    : name_(std::move(name)), registry_(registry), settings_(std::move(settings)) {}

TMidasConnection::~TMidasConnection() = default;

void TMidasConnection::SetServerName(std::string value) {
    // An unchanged name keeps the resolved id; a new one clears it first, so a failed lookup
    // leaves it empty.
    if (value == serverName_) return;
    serverName_ = std::move(value);
    serverGuid_.clear();
    if (serverName_.empty()) return;
    try {
        serverGuid_ = registry_.FindProgId(serverName_).classId;
    } catch (const ETransportError&) {
        // Not registered here: the connect resolves the name again and fails then.
    }
}

void TMidasConnection::SetConnectType(TConnectType value) {
    if (value == connectType_) return;
    SetConnected(false);
    connectType_ = value;
}

bool TMidasConnection::Connected() const { return server_ != nullptr && !server_->Broken(); }

void TMidasConnection::SetConnected(bool value) {
    if (!value) {
        server_.reset();
        return;
    }
    if (Connected()) return;
    // A broken object goes before a new one is made.
    server_.reset();
    Connect();
}

void TMidasConnection::Connect() {
    // The time spent resolving and activating is passed to Open as already used of the connect
    // limit.
    const auto started = std::chrono::steady_clock::now();
    std::string classId = serverGuid_;
    if (classId.empty()) {
        if (serverName_.empty()) {
            throw ERemoteError(FormatMessage(
                "Cannot connect, %s must contain a valid ServerName or ServerGUID", name_));
        }
        classId = registry_.FindProgId(serverName_).classId;
    }
    // The rest of the registration: how to start the server, which CA signs its certificate.
    const std::optional<TClassRegistration> registration = registry_.FindClassId(classId);
    const std::string progId =
        registration && registration->progIdIsText ? registration->progId : serverName_;
    const fs::path caFile = registration ? registration->caFile : fs::path();

    std::shared_ptr<grpc::Channel> channel;
    std::string peer;
    switch (connectType_) {
        case TConnectType::ctDCOM: {
            // An empty computer name or this host's name is accepted; any other computer cannot be
            // reached through local activation.
            if (!computerName_.empty() && !SameText(computerName_, settings_.hostName))
                throw ETransportError("DCOM not installed");
            const fs::path socket = ClassSocketPath(settings_.runtimeFolder, classId);
            // Without a registration the command is empty, and StartDetached throws if the socket
            // does not already answer.
            ActivateLocalServer(socket, registration ? registration->command
                                                     : std::vector<std::string>(),
                                progId, settings_.connectLimit);
            channel = MakeLocalChannel(socket);
            peer = "the local server of " + progId;
            break;
        }
        case TConnectType::ctSockets:
        case TConnectType::ctOLEnterprise: {
            const TChannelTarget target = connectType_ == TConnectType::ctSockets
                                              ? SocketsTarget(computerName_, serverPort_)
                                              : EnterpriseTarget(computerName_, serverPort_);
            channel = MakeNetworkChannel(target, caFile);
            peer = target.peer;
            break;
        }
    }
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    auto stream = std::make_unique<TSessionStream>(std::move(channel), peer, settings_.callLimit);
    stream->SetWhileWaiting(settings_.whileWaiting);
    const remote::v1::Created created =
        stream->Open(classId, progId, settings_.connectLimit, spent);
    server_ = std::make_unique<TServerObject>(std::move(stream), created.login_required());
    // Counted only after a successful open, so a failed connect leaves the serial unchanged.
    ++serial_;
}

}  // namespace kestrow
