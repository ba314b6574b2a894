#include "appserver/server_run.h"

#include <grpcpp/grpcpp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "appserver/broker_service.h"
#include "appserver/local_socket.h"
#include "appserver/statement_providers.h"
#include "generate/errors.h"

namespace kestrow::appserver {
namespace {

namespace fs = std::filesystem;

// The PEM text of --cert or --key (`option`), which must hold a block of `kind` ("CERTIFICATE",
// "PRIVATE KEY"), checked before the server starts to listen.
std::string ReadPemFile(const std::string& option, const std::string& file,
                        const std::string& kind) {
    const std::string named = option + " " + file;
    std::error_code error;
    if (fs::is_directory(file, error)) throw EInvalidOp(named + ": is a folder, not a PEM file");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw EInvalidOp(named + ": cannot read: " + std::strerror(errno));
    std::string text;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxConfigBytes) throw EInvalidOp(named + ": too large for a PEM file");
    }
    // "-----BEGIN PRIVATE KEY-----", "-----BEGIN RSA PRIVATE KEY-----", "-----BEGIN EC ...".
    const std::size_t begin = text.find("-----BEGIN ");
    const std::size_t end = begin == std::string::npos ? begin : text.find("-----", begin + 11);
    if (end == std::string::npos || text.compare(end - kind.size(), kind.size(), kind) != 0) {
        throw EInvalidOp(named + ": not a PEM file holding a " +
                         (kind == "CERTIFICATE" ? "certificate" : "private key") +
                         " (no \"-----BEGIN " + kind + "-----\" line)");
    }
    return text;
}

std::shared_ptr<grpc::ServerCredentials> TcpCredentials(const TServeOptions& options) {
    if (options.certFile.empty()) return grpc::InsecureServerCredentials();
    std::string certificate = ReadPemFile("--cert", options.certFile, "CERTIFICATE");
    std::string key = ReadPemFile("--key", options.keyFile, "PRIVATE KEY");
    grpc::SslServerCredentialsOptions ssl;
    ssl.pem_key_cert_pairs.push_back({std::move(key), std::move(certificate)});
    return grpc::SslServerCredentials(ssl);
}

// A local socket the server bound: removed when the server ends, unless another took its place.
struct TBoundSocket {
    fs::path path;
    ino_t inode = 0;
};

std::vector<TAlias> ServerAliases(const TServerConfig& config) {
    if (!config.aliases.empty()) {
        // The user's own alias file may be missing (no aliases); the one named may not.
        std::error_code error;
        if (!fs::exists(config.aliases, error) && !error) {
            throw EConfigError(config.file.string() + ": the alias file " +
                               config.aliases.string() + " named by ALIASES is missing");
        }
        return LoadAliasFile(config.aliases);
    }
    return LoadUserAliases(TUserPaths::FromEnvironment());
}

// Checks that every provider names an alias of the alias file.
void CheckProviderAliases(const TServerConfig& config, const std::vector<TAlias>& aliases) {
    for (const TClassConfig& cls : config.classes) {
        for (const TProviderConfig& provider : cls.providers) {
            bool found = false;
            for (const TAlias& alias : aliases) found = found || alias.name == provider.alias;
            if (!found) {
                throw EConfigError(config.file.string() + ":" + std::to_string(provider.line) +
                                   ": provider " + cls.progId + "/" + provider.name +
                                   " names the unknown alias '" + provider.alias + "'");
            }
        }
    }
}

}  // namespace

void CheckServeOptions(const TServeOptions& options) {
    if (options.certFile.empty() != options.keyFile.empty()) {
        throw EInvalidOp("--cert and --key go together");
    }
    if (!options.certFile.empty() && !options.listen) {
        throw EInvalidOp("--cert and --key need --listen");
    }
    if (options.listen && options.certFile.empty() && !IsLoopbackHost(options.listen->host)) {
        throw EInvalidOp(
            "Refusing to listen on " + options.listen->host +
            " without TLS: plain TCP is allowed only on a loopback address; give --cert and --key");
    }
}

namespace {

// Blocks the stop signals in this thread and every thread started after it (gRPC's), so that the
// serving loop takes them with sigtimedwait.
sigset_t BlockStopSignals() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    // A reader of standard output that went away must not end the server.
    ::signal(SIGPIPE, SIG_IGN);
    return stop;
}

void RemoveSockets(const std::vector<TBoundSocket>& sockets) {
    for (const TBoundSocket& socket : sockets) {
        struct stat info {};
        if (::lstat(socket.path.c_str(), &info) == 0 && info.st_ino == socket.inode) {
            ::unlink(socket.path.c_str());
        }
    }
}

// Adds one local-activation socket per class to the builder. A socket another instance answers
// on is left to it; without --listen that instance serves, and false says so.
bool AddLocalSockets(grpc::ServerBuilder& builder, const TServerConfig& config,
                     const TServeOptions& options, TServerLog& log, std::vector<fs::path>& paths) {
    const fs::path folder = LocalSocketFolder();
    for (const TClassConfig& cls : config.classes) {
        const fs::path path = LocalSocketPath(folder, cls.classId);
        CheckSocketPathLength(path);
        const TSocketState state = ProbeLocalSocket(path);
        if (state == TSocketState::Live) {
            if (!options.listen) return false;
            log.Write("another instance serves " + cls.progId + " on " + path.string());
            continue;
        }
        if (state == TSocketState::Stale) ::unlink(path.c_str());
        builder.AddListeningPort("unix:" + path.string(), grpc::InsecureServerCredentials());
        paths.push_back(path);
    }
    return true;
}

// Returns on SIGTERM or SIGINT, or, without --listen, once no stream has been open for the idle
// time.
void WaitForStop(const sigset_t& stop, TActivity& activity, const TServerConfig& config,
                 const TServeOptions& options, TServerLog& log) {
    const auto idle = std::chrono::seconds(config.idleSeconds);
    while (true) {
        const timespec tick{0, 200 * 1000 * 1000};
        const int signal = sigtimedwait(&stop, nullptr, &tick);
        if (signal > 0) {
            log.Write(std::string("stopping on ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT"));
            return;
        }
        if (!options.listen && activity.IdleFor(idle)) {
            log.Write("stopping: no object for " + std::to_string(config.idleSeconds) + " s");
            return;
        }
    }
}

}  // namespace

int Serve(const TServerConfig& config, const TServeOptions& options) {
    CheckServeOptions(options);
    const std::vector<TAlias> aliases = ServerAliases(config);
    CheckProviderAliases(config, aliases);
    TServerLog log;
    CheckStatementProviders(config, aliases, log);
    const sigset_t stop = BlockStopSignals();

    TPasswordChecker passwords(2, TPasswordChecker::kRememberFor, TPasswordChecker::kRememberedLogins,
                               config.limits.loginQueuePerAddress);
    TApplyMemory applies;
    TServerContext context{config, aliases, log, passwords, &applies};
    TActivity activity;
    TSessionTable sessions(config.limits);
    TBrokerService service(context, activity, sessions);

    grpc::ServerBuilder builder;
    builder.RegisterService(&service);
    // Dead peers are noticed by keepalive pings, so that their streams end.
    builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_TIME_MS, 60000);
    builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 20000);
    builder.SetMaxReceiveMessageSize(config.limits.MaxMessageBytes());
    // Every session takes a thread of the synchronous server: the sessions are limited
    // (TSessionTable), and so are the threads, whatever comes in at once.
    grpc::ResourceQuota quota("kestrow-appserver");
    quota.SetMaxThreads(config.limits.MaxThreads());
    builder.SetResourceQuota(quota);
    int boundPort = 0;
    if (options.listen) {
        builder.AddListeningPort(options.listen->ForGrpc(), TcpCredentials(options), &boundPort);
    }

    std::vector<fs::path> socketPaths;
    if (!AddLocalSockets(builder, config, options, log, socketPaths)) return 0;

    std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
    if (!server || (options.listen && boundPort == 0)) {
        // Two instances started at once: the other one won the sockets.
        for (const fs::path& path : socketPaths) {
            if (!options.listen && ProbeLocalSocket(path) == TSocketState::Live) return 0;
        }
        if (!options.listen) throw EInvalidOp("Cannot bind the local sockets");
        throw EInvalidOp("Cannot listen on " + options.listen->ForGrpc() +
                         (options.certFile.empty()
                              ? std::string()
                              : ": the address is taken, or the key " + options.keyFile +
                                    " does not belong to the certificate " + options.certFile));
    }
    std::vector<TBoundSocket> sockets;
    std::string ready;
    if (options.listen) ready += "listening on " + options.listen->Shown(boundPort) + "\n";
    for (const fs::path& path : socketPaths) {
        ::chmod(path.c_str(), 0600);
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0) sockets.push_back({path, info.st_ino});
        ready += "listening on unix:" + path.string() + "\n";
    }
    // One write, so that a reader sees every line at once.
    (void)!::write(STDOUT_FILENO, ready.data(), ready.size());
    log.Write(std::string("serving ") + std::to_string(config.classes.size()) + " class(es) of " +
              config.file.string() + (options.certFile.empty() ? "" : " with TLS"));

    WaitForStop(stop, activity, config, options, log);
    // Sessions are long-lived streams that never end by themselves: they are cancelled at once.
    server->Shutdown(std::chrono::system_clock::now());
    server->Wait();
    RemoveSockets(sockets);
    return 0;
}

}  // namespace kestrow::appserver
