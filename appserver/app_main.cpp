/*
 * Parses kestrow-appserver's arguments into a TCommandLine, then runs the one command it names:
 * help, version, hashing a password from standard input, writing class registrations, or serving
 * the configured providers. --help and --version need nothing else, passwd must be the only
 * argument, and the other commands require --config. Any Exception raised while parsing prints the
 * usage and gives exit code 2. Any std::exception raised while running gives code 1.
 */
#include "appserver/app_main.h"

#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "appserver/config.h"
#include "appserver/password.h"
#include "appserver/registration.h"
#include "appserver/server_run.h"

namespace kestrow::appserver {
namespace {

namespace fs = std::filesystem;

// Printed after every command-line error, and as part of the help text.
constexpr const char* kUsage =
    "usage: kestrow-appserver --config FILE [--listen HOST:PORT] [--cert FILE --key FILE]\n"
    "       kestrow-appserver --config FILE register\n"
    "       kestrow-appserver passwd\n"
    "       kestrow-appserver --help | --version\n";

// --help: what the program does and its usage, on standard output.
int Help() {
    std::cout << "kestrow-appserver: serves the providers of its configuration to Kestrow's\n"
                 "\"Midas\" page and to kestrow-cli remote; register writes this user's class\n"
                 "registrations, passwd turns a password read from standard input into the\n"
                 "hash a [user] section takes.\n\n"
              << kUsage << std::flush;
    return 0;
}

int Version() {
    std::cout << "kestrow-appserver " << KESTROW_VERSION << std::endl;
    return 0;
}

// AppServerMain treats any Exception raised during parsing as a command-line error, not only this
// type.
class EUsage : public Exception {
  public:
    using Exception::Exception;
};

struct TCommandLine {
    bool help = false;
    bool version = false;
    std::string config;
    bool registerClasses = false;
    bool passwd = false;
    TServeOptions serve;
};

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    TCommandLine line;
    // --help and --version win over everything else on the line, wherever they stand.
    for (const std::string& arg : args) {
        if (arg == "--help") line.help = true;
        if (arg == "--version") line.version = true;
    }
    if (line.help || line.version) return line;
    // passwd counts only as the sole argument; next to anything else it reaches the loop below and
    // is rejected as unexpected.
    if (args.size() == 1 && args[0] == "passwd") {
        line.passwd = true;
        return line;
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // This takes the following argument as the option's value and advances i so that the loop
        // skips it. An option at the end of the line has no value and throws.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw EUsage(arg + " needs a value");
            return args[++i];
        };
        if (arg == "--config") {
            line.config = value();
        } else if (arg == "--listen") {
            // When an option is repeated, its last value is kept.
            line.serve.listen = ParseListenAddress(value());
        } else if (arg == "--cert") {
            line.serve.certFile = value();
        } else if (arg == "--key") {
            line.serve.keyFile = value();
        } else if (arg == "register" && i + 1 == args.size()) {
            line.registerClasses = true;
        } else {
            throw EUsage("unexpected argument '" + arg + "'");
        }
    }
    if (line.config.empty()) throw EUsage("--config FILE is required");
    // --listen, --cert and --key apply only to serving, so any of them with register is an error.
    if (line.registerClasses &&
        (line.serve.listen || !line.serve.certFile.empty() || !line.serve.keyFile.empty())) {
        throw EUsage("register takes only --config");
    }
    return line;
}

fs::path ThisProgram() {
    std::error_code error;
    // The /proc link names the running executable, which is the path WriteRegistrations is given.
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error) throw EInvalidOp("Cannot find this program's own path: " + error.message());
    return program;
}

int Run(const TCommandLine& line) {
    if (line.help) return Help();
    if (line.version) return Version();
    if (line.passwd) {
        std::string password = ReadPasswordInput();
        const std::string hash = HashPassword(password);
        // The password's bytes are overwritten with zeros once the hash is made.
        std::fill(password.begin(), password.end(), '\0');
        std::cout << hash << std::endl;
        return 0;
    }
    // Registering and serving both load the configuration first, so an unreadable file fails
    // either one with exit code 1.
    const TServerConfig config = LoadServerConfig(line.config);
    if (line.registerClasses) {
        for (const fs::path& file : WriteRegistrations(config, ThisProgram(), UserClassFolder())) {
            std::cout << "registered " << file.string() << "\n";
        }
        std::cout << std::flush;
        return 0;
    }
    return Serve(config, line.serve);
}

}  // namespace

int AppServerMain(int argc, char** argv) {
    TCommandLine line;
    // Parsing and running are caught separately so that only command-line errors give code 2 and
    // show the usage.
    try {
        line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const Exception& e) {
        std::cerr << "kestrow-appserver: " << e.Message() << "\n" << kUsage;
        return 2;
    }
    try {
        return Run(line);
    } catch (const std::exception& e) {
        std::cerr << "kestrow-appserver: " << e.what() << std::endl;
        return 1;
    }
}

}  // namespace kestrow::appserver
