// kestrow-cli: the generator and the database engines without the window.
#include <cstdio>
#include <string>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "generate/errors.h"

namespace {

constexpr const char* kUsage =
    "usage:\n"
    "  kestrow-cli [--aliases FILE] aliases\n"
    "  kestrow-cli [--aliases FILE] tables ALIAS [--system] [--user NAME]\n"
    "  kestrow-cli [--aliases FILE] generate --alias ALIAS\n"
    "              (--table NAME [--order FIELDS] | --sql TEXT | --sql-file FILE)\n"
    "              [--fields NAME,NAME,...] --as TARGET [--output FILE] [--start first|N]\n"
    "              [--user NAME]\n"
    "  kestrow-cli demo [--as TARGET] [--output FILE] [--fields NAME,...]\n"
    "The password of a login comes from KESTROW_PASSWORD or is asked for on the terminal.\n";

int Usage(const std::string& message) {
    if (!message.empty()) std::fprintf(stderr, "kestrow-cli: %s\n", message.c_str());
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kestrow::cli;
    try {
        const TArguments arguments(
            argc, argv,
            {"--aliases", "--alias", "--table", "--order", "--sql", "--sql-file", "--fields",
             "--as", "--output", "--start", "--user"},
            {"--system"});
        const std::string& command = arguments.Command();
        if (command == "aliases") return ListAliases(arguments);
        if (command == "tables") return ListTables(arguments);
        if (command == "generate") return Generate(arguments);
        if (command == "demo") return GenerateDemo(arguments);
        return Usage(command.empty() ? "" : "unknown command " + command);
    } catch (const TUsageError& error) {
        return Usage(error.message);
    } catch (const kestrow::Exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
