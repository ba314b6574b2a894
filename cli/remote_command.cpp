// kestrow-cli remote: the connect of the window's "Midas" page, without the window.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/commands.h"
#include "cli/login.h"
#include "sources/remote/class_registry.h"
#include "sources/remote/midas_connection.h"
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

}  // namespace

int RemoteProviders(const TArguments& arguments) {
    if (arguments.Positional() != std::vector<std::string>{"providers"}) {
        throw TUsageError{"remote takes the command providers"};
    }
    const auto server = arguments.Value("--server");
    if (!server) throw TUsageError{"--server is required"};
    const TConnectType type = ConnectType(arguments.Value("--type").value_or("dcom"));
    const std::string userName = arguments.Value("--user").value_or("");
    const std::string portText = arguments.Value("--port").value_or("211");

    const TClassRegistry registry = TClassRegistry::FromEnvironment();
    TMidasConnection msRemote("msRemote", registry);
    TvgRemoteServer rsRemote("rsRemote", msRemote);
    msRemote.SetComputerName(arguments.Value("--computer").value_or(""));
    rsRemote.SetUserName(userName);
    if (!userName.empty()) {
        std::string password = LoginPassword(userName, *server);
        rsRemote.SetPassword(password);
        explicit_bzero(password.data(), password.size());
    }
    msRemote.SetServerName(*server);
    msRemote.SetServerPort(PortNumber(portText));
    msRemote.SetConnectType(type);
    rsRemote.SetForceAppServer(arguments.Flag("--force-appserver"));
    rsRemote.SetConnected(true);

    // As in the window, a refused login is reported and the providers are still listed; the
    // tool then ends with the failure status.
    int status = 0;
    if (!userName.empty()) {
        try {
            rsRemote.SetLogged(true);
        } catch (const Exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            status = 1;
        }
    }
    rsRemote.ListProviderNames([](const std::string& name) { std::printf("%s\n", name.c_str()); });
    return status;
}

}  // namespace kestrow::cli
