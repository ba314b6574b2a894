// kestrow-cli remote: the connect of the window's "Midas" page without the window, then the
// provider list, or one provider's records read and written out by the generation run.
#include <malloc.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/commands.h"
#include "cli/generation.h"
#include "cli/login.h"
#include "sources/remote/class_registry.h"
#include "sources/remote/midas_connection.h"
#include "sources/remote/provider_records.h"
#include "sources/remote/remote_errors.h"
#include "sources/remote/remote_server.h"

namespace kestrow::cli {

namespace {

TConnectType ConnectType(const std::string& name) {
    if (name == "dcom") return TConnectType::ctDCOM;
    if (name == "sockets") return TConnectType::ctSockets;
    if (name == "ole") return TConnectType::ctOLEnterprise;
    throw TUsageError{"--type takes dcom, sockets or ole"};
}

// The port as given: a whole number, as the window takes it from its port box.
int PortNumber(const std::string& text) {
    int port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        throw Exception("'" + text + "' is not a valid integer value");
    }
    return port;
}

// The transport's settings; KESTROW_CALL_LIMIT, when set, is how many seconds each call may wait
// for the server's answer in place of the default.
TTransportSettings TransportSettings() {
    TTransportSettings settings = TTransportSettings::FromEnvironment();
    const char* value = std::getenv("KESTROW_CALL_LIMIT");
    if (value == nullptr) return settings;
    const std::string text = value;
    int seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || seconds < 1 ||
        seconds > 86400) {
        throw Exception("KESTROW_CALL_LIMIT='" + text +
                        "' is not a number of seconds from 1 to 86400");
    }
    settings.callLimit = std::chrono::seconds(seconds);
    return settings;
}

// The password of the login: KESTROW_PASSWORD, or typed on the terminal.
std::string LoginPassword(const std::string& userName, const std::string& server) {
    std::string user = userName;
    std::string password;
    if (!ConsoleLogin(userName)(server, user, password)) {
        throw ERemoteError("No password for the login of " + userName +
                           " (set KESTROW_PASSWORD or run on a terminal)");
    }
    return password;
}

// msRemote and rsRemote, as the "Midas" page has them.
class TRemoteConnection {
  public:
    TRemoteConnection()
        : registry_(TClassRegistry::FromEnvironment()),
          msRemote_("msRemote", registry_, TransportSettings()),
          rsRemote_("rsRemote", msRemote_) {}

    TvgRemoteServer& RemoteServer() { return rsRemote_; }

    // Connects with the settings of the command line as the Connect button does. A refused
    // login is reported on standard error and gives false; the connection stays. A login that
    // fails in the transport (no answer in time, a dropped connection) is thrown.
    bool Connect(const TArguments& arguments) {
        const std::string server = arguments.Required("--server");
        const TConnectType type = ConnectType(arguments.Value("--type").value_or("dcom"));
        const std::string userName = arguments.Value("--user").value_or("");
        const std::string portText = arguments.Value("--port").value_or("211");
        msRemote_.SetComputerName(arguments.Value("--computer").value_or(""));
        rsRemote_.SetUserName(userName);
        if (!userName.empty()) {
            std::string password = LoginPassword(userName, server);
            rsRemote_.SetPassword(password);
            explicit_bzero(password.data(), password.size());
        }
        msRemote_.SetServerName(server);
        msRemote_.SetServerPort(PortNumber(portText));
        msRemote_.SetConnectType(type);
        rsRemote_.SetForceAppServer(arguments.Flag("--force-appserver"));
        rsRemote_.SetConnected(true);
        if (userName.empty()) return true;
        try {
            rsRemote_.SetLogged(true);
        } catch (const ETransportError&) {
            // The connection itself failed: nothing more can be asked, and the caller says so.
            throw;
        } catch (const Exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            return false;
        }
        return true;
    }

  private:
    TClassRegistry registry_;
    TMidasConnection msRemote_;
    TvgRemoteServer rsRemote_;
};

// As in the window, a refused login is reported and the providers are still listed; the tool
// then ends with the failure status.
int ListProviders(const TArguments& arguments) {
    TRemoteConnection remote;
    const int status = remote.Connect(arguments) ? 0 : 1;
    remote.RemoteServer().ListProviderNames(
        [](const std::string& name) { std::printf("%s\n", name.c_str()); });
    return status;
}

// Freed memory the process keeps for reuse rather than returning it to the system at once.
constexpr int kKeptFreeMemory = 4 << 20;

// Opens the provider as a double click in lbProvList does, in the order the order's Apply button
// gives the client dataset, and writes it out as `generate` writes a local table: the records are
// written as they arrive, none kept (an order is made in bounded memory first). Skip and update on
// conflict find rows by the provider's key unless --key names fields. A refused login ends the
// command before anything is opened or written.
int GenerateFromProvider(const TArguments& arguments) {
    const std::string provider = arguments.Required("--provider");
    // The receiving thread frees each batch's buffers as the next ones come. Left to itself, the
    // allocator hands the freed pages back to the system after every batch and faults them in
    // again for the next; the few MB a run holds are kept instead.
    mallopt(M_TRIM_THRESHOLD, kKeptFreeMemory);
    mallopt(M_MMAP_THRESHOLD, kKeptFreeMemory / 4);
    TCliGeneration generation = ReadGeneration(arguments);
    if (arguments.Value("--jobs")) throw TUsageError{"--jobs goes with --table"};
    TRemoteConnection remote;
    if (!remote.Connect(arguments)) return 1;
    // Declared after the connection, so that its reading ends before the connection does.
    TProviderRecords cdClient(
        "cdClient", [&remote]() -> TAppServer& { return remote.RemoteServer().AppServer(); },
        provider, arguments.Value("--order").value_or(""));
    cdClient.Open();
    // Without --key, a conflict clause finds rows by the provider's key, as its fields say.
    TScriptShape& shape = generation.request.shape;
    if (shape.onConflict != TOnConflict::Error && shape.conflictKey.empty()) {
        shape.conflictKey = cdClient.KeyFieldNames();
    }
    NeedConflictKey(generation, "the provider " + provider + ", which has no key");
    // A target's CREATE TABLE knows the provider by its field definitions.
    if (shape.dialect != nullptr) generation.request.sourceSchema = cdClient.FieldSchema();
    RunCliGeneration(cdClient, generation, arguments);
    return 0;
}

}  // namespace

int Remote(const TArguments& arguments) {
    const std::vector<std::string>& command = arguments.Positional();
    if (command == std::vector<std::string>{"providers"}) return ListProviders(arguments);
    if (command == std::vector<std::string>{"generate"}) return GenerateFromProvider(arguments);
    throw TUsageError{"remote takes the command providers or generate"};
}

}  // namespace kestrow::cli
