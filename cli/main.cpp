// kestrow-cli: the generator and the database engines without the window.
#include <csignal>
#include <cstdio>
#include <string>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "generate/errors.h"
#include "generate/generate_run.h"
#include "generate/program_exit.h"
#include "script/sql_script.h"
#include "sources/remote/remote_errors.h"

namespace {

// One text serves both cases: Help prints it to standard output, and Usage prints it to standard
// error.
constexpr const char* kUsage =
    "usage:\n"
    "  kestrow-cli --help | --version\n"
    "  kestrow-cli [--aliases FILE] aliases\n"
    "  kestrow-cli [--aliases FILE] tables ALIAS [--system] [--user NAME]\n"
    "  kestrow-cli [--aliases FILE] generate --alias ALIAS\n"
    "              (--table NAME [--order FIELDS] | --sql TEXT | --sql-file FILE)\n"
    "              [--fields NAME,NAME,...] --as TARGET [--output FILE] [--start first|N]\n"
    "              [--dialect classic|sqlite|postgres|mysql] [--rows-per-statement N]\n"
    "              [--transaction] [--commit-every N] [--user NAME]\n"
    "              [--on-conflict error|skip|update] [--key FIELDS]\n"
    "              [--create-table [--drop-table] [--if-not-exists]]\n"
    "  kestrow-cli demo [--as TARGET] [--output FILE] [--fields NAME,...]\n"
    "  kestrow-cli [--aliases FILE] exec --alias ALIAS [--transaction] [--split classic|shell]\n"
    "              [--user NAME] FILE\n"
    "              (FILE - reads the script from standard input)\n"
    "  kestrow-cli remote [--type dcom|sockets|ole] [--computer NAME] [--port N]\n"
    "              --server PROGID [--user NAME] [--force-appserver] providers\n"
    "  kestrow-cli remote [--type dcom|sockets|ole] [--computer NAME] [--port N]\n"
    "              --server PROGID [--user NAME] [--force-appserver]\n"
    "              generate --provider NAME [--order FIELDS] [--fields NAME,...]\n"
    "              --as TARGET [--output FILE] [--start first|N]\n"
    "              [--dialect classic|sqlite|postgres|mysql] [--rows-per-statement N]\n"
    "              [--transaction] [--commit-every N]\n"
    "              [--on-conflict error|skip|update] [--key FIELDS]\n"
    "              [--create-table [--drop-table] [--if-not-exists]]\n"
    "The password of a login comes from KESTROW_PASSWORD or is asked for on the terminal.\n";

// --help: what the tool does and its usage, on standard output.
int Help() {
    std::fputs("kestrow-cli: lists the aliases and tables of the databases and the providers\n"
               "of an application server, writes their records as an INSERT script, and runs\n"
               "scripts against a database.\n\n",
               stdout);
    std::fputs(kUsage, stdout);
    std::fputs("See kestrow-cli(1) for the options and the environment.\n", stdout);
    return 0;
}

int Version() {
    // The format needs KESTROW_VERSION to expand to a C string.
    std::printf("kestrow-cli %s\n", KESTROW_VERSION);
    return 0;
}

int Usage(const std::string& message) {
    // An empty message prints only the usage, as when no command is given. Status 2 marks a usage
    // mistake, apart from the 1 of a failed run.
    if (!message.empty()) std::fprintf(stderr, "kestrow-cli: %s\n", message.c_str());
    std::fputs(kUsage, stderr);
    return 2;
}

// The message, and for an engine's or a transport's failure each of its entries.
void PrintError(const kestrow::Exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    // A transport failure prints each of its details indented under the message.
    if (const auto* transport = dynamic_cast<const kestrow::ETransportError*>(&error)) {
        for (const std::string& detail : transport->Details())
            std::fprintf(stderr, "  %s\n", detail.c_str());
    }
    // This check is independent of the transport check above, so an error of both kinds would
    // print both lists.
    const auto* engineError = dynamic_cast<const kestrow::EDBEngineError*>(&error);
    if (engineError == nullptr) return;
    for (const kestrow::TDBError& entry : engineError->Errors()) {
        // An entry with an SQLSTATE shows it. Otherwise it shows the code pair; for example, codes
        // 3 and 42 print as "  [3/42] text".
        if (!entry.SqlState.empty()) {
            std::fprintf(stderr, "  [%s] %s\n", entry.SqlState.c_str(), entry.Message.c_str());
        } else {
            std::fprintf(stderr, "  [%d/%d] %s\n", entry.ErrorCode, entry.NativeError,
                         entry.Message.c_str());
        }
    }
}

// A run stopped by Ctrl+C: how far it came, and the status of a program ended by SIGINT.
int Cancelled(const kestrow::Exception& cancelled) {
    std::fprintf(stderr, "%s\n", cancelled.what());
    // This follows the shell convention for a signal's status: 130 where SIGINT is 2.
    return 128 + SIGINT;
}

int RunCommand(int argc, char** argv) {
    using namespace kestrow::cli;
    try {
        // The first list holds the options that take a value, as the usage shows; the second holds
        // the flags, which take none.
        const TArguments arguments(
            argc, argv,
            {"--aliases", "--alias", "--table", "--order", "--sql", "--sql-file", "--fields",
             "--as", "--output", "--start", "--user", "--type", "--computer", "--port", "--server",
             "--provider", "--dialect", "--rows-per-statement", "--commit-every",
             "--on-conflict", "--key", "--split"},
            {"--system", "--transaction", "--force-appserver", "--help", "--version", "--create-table",
             "--drop-table", "--if-not-exists"});
        // --help and --version are checked before the command, so they win over any command given
        // with them.
        if (arguments.Flag("--help")) return Help();
        if (arguments.Flag("--version")) return Version();
        const std::string& command = arguments.Command();
        if (command == "aliases") return ListAliases(arguments);
        if (command == "tables") return ListTables(arguments);
        if (command == "generate") return Generate(arguments);
        if (command == "demo") return GenerateDemo(arguments);
        if (command == "exec") return Exec(arguments);
        if (command == "remote") return Remote(arguments);
        // With no command at all, only the usage is printed; an unknown command is named first.
        return Usage(command.empty() ? "" : "unknown command " + command);
    } catch (const TUsageError& error) {
        // A usage mistake found while parsing or inside a command gives status 2.
        return Usage(error.message);
    } catch (const kestrow::EGenerationCancelled& cancelled) {
        return Cancelled(cancelled);
    } catch (const kestrow::EScriptCancelled& cancelled) {
        return Cancelled(cancelled);
    } catch (const kestrow::EInOutError& error) {
        // The output file's failures name the file and the system's reason.
        if (error.SystemError() == 0) {
            // SystemError 0 means the failure has no system reason, so it is printed like any
            // other error.
            PrintError(error);
        } else {
            std::fprintf(stderr, "kestrow-cli: %s\n", kestrow::FileFailureText(error).c_str());
        }
        return 1;
    } catch (const kestrow::Exception& error) {
        // This clause comes last because the ones above catch narrower kinds that are also
        // kestrow::Exception and would otherwise be taken here.
        PrintError(error);
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // RunCommand's status is what the callable passes back to RunProgram; argc and argv are
    // captured by reference from main.
    return kestrow::RunProgram("kestrow-cli", [&] { return RunCommand(argc, argv); });
}
