#include "commands.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "cli/console_host.h"
#include "cli/demo_records.h"
#include "cli/generation.h"
#include "cli/login.h"
#include "generate/errors.h"
#include "generate/generate_run.h"
#include "generate/locale_settings.h"
#include "script/sql_script.h"
#include "sources/engine/query.h"
#include "sources/engine/session.h"
#include "sources/engine/table.h"

namespace kestrow::cli {

namespace {

std::vector<TAlias> LoadAliases(const TArguments& arguments) {
    if (auto file = arguments.Value("--aliases")) return LoadAliasFile(*file);
    return LoadUserAliases(TUserPaths::FromEnvironment());
}

// The connection "G" on the alias, with the login asked on the terminal.
void UseAlias(TDatabase& database, const TArguments& arguments, const std::string& alias) {
    database.SetOnLogin(ConsoleLogin(arguments.Value("--user")));
    database.SetAliasName(alias);
}

// Opens the table or the statement the command line names.
std::unique_ptr<TCursorDataSet> OpenSource(TDatabase& database, const TArguments& arguments) {
    const auto table = arguments.Value("--table");
    const auto sql = arguments.Value("--sql");
    const auto sqlFile = arguments.Value("--sql-file");
    if ((table ? 1 : 0) + (sql ? 1 : 0) + (sqlFile ? 1 : 0) != 1) {
        throw TUsageError{"give one of --table, --sql and --sql-file"};
    }
    if (table) {
        auto tbTable = std::make_unique<TTable>("tbTable", database);
        tbTable->SetTableName(*table);
        if (auto order = arguments.Value("--order")) tbTable->SetIndexFieldNames(*order);
        tbTable->Open();
        return tbTable;
    }
    if (arguments.Value("--order")) throw TUsageError{"--order goes with --table"};
    auto quQuery = std::make_unique<TQuery>("quQuery", database);
    quQuery->SetSQLText(sql ? *sql : ReadScriptFile(*sqlFile).Text());
    quQuery->Open();
    return quQuery;
}

}  // namespace

int ListAliases(const TArguments& arguments) {
    if (!arguments.Positional().empty()) throw TUsageError{"aliases takes no arguments"};
    TSession session(LoadAliases(arguments));
    std::vector<std::string> names;
    session.GetAliasNames(names);
    for (const std::string& name : names) std::printf("%s\n", name.c_str());
    return 0;
}

int ListTables(const TArguments& arguments) {
    if (arguments.Positional().size() != 1) throw TUsageError{"tables takes one alias"};
    TSession session(LoadAliases(arguments));
    TDatabase database(session);
    UseAlias(database, arguments, arguments.Positional().front());
    std::vector<std::string> names;
    session.GetTableNames(database, "*.*", false, arguments.Flag("--system"), names);
    for (const std::string& name : names) std::printf("%s\n", name.c_str());
    return 0;
}

int Generate(const TArguments& arguments) {
    if (!arguments.Positional().empty()) throw TUsageError{"generate takes options only"};
    const TCliGeneration generation = ReadGeneration(arguments);
    TSession session(LoadAliases(arguments));
    TDatabase database(session);
    UseAlias(database, arguments, arguments.Required("--alias"));
    std::unique_ptr<TCursorDataSet> source = OpenSource(database, arguments);
    RunCliGeneration(*source, generation, arguments);
    return 0;
}

int GenerateDemo(const TArguments& arguments) {
    TGenerateRequest request;
    request.tableName = arguments.Value("--as").value_or("PERSON");
    const std::string output = arguments.Value("--output").value_or("-");
    request.fileName = output == "-" ? "" : output;
    TMemoryDataSet records("mdDemo");
    FillDemoRecords(records);
    records.SetTextFormats(std::make_shared<TTextFormats>(ReadUserFormatSettings()));
    records.Open();
    request.fields = FieldItems(records, arguments);
    TConsoleHost host(isatty(STDERR_FILENO) != 0 && !request.fileName.empty());
    RunGeneration(records, request, host);
    return 0;
}

int Exec(const TArguments& arguments) {
    if (arguments.Positional().size() != 1) throw TUsageError{"exec takes one script file"};
    TSession session(LoadAliases(arguments));
    TDatabase database(session);
    UseAlias(database, arguments, arguments.Required("--alias"));

    TSQLScript sqScript(database);
    const bool showProgress = isatty(STDERR_FILENO) != 0;
    TConsoleHost progress(showProgress);
    std::size_t scriptSize = 0;
    sqScript.SetOnProgress([&](std::int64_t statements, std::size_t offset) {
        progress.ShowProgressText(
            std::to_string(statements) + " statements, " +
            std::to_string(offset * 100 / std::max<std::size_t>(scriptSize, 1)) + "%");
    });
    const auto start = std::chrono::steady_clock::now();
    // The elapsed time is shown also when the run fails, before the error.
    auto showTime = [&] {
        if (showProgress) std::fputs("\r\033[K", stderr);
        std::fprintf(stderr, "%s\n",
                     ElapsedText(Milliseconds(std::chrono::steady_clock::now() - start)).c_str());
    };
    try {
        sqScript.SetSQL(ReadScriptFile(arguments.Positional().front()));
        scriptSize = sqScript.SQL().Text().size();
        sqScript.SetTransaction(arguments.Flag("--transaction"));
        sqScript.ExecSQL();
    } catch (...) {
        showTime();
        throw;
    }
    showTime();
    return 0;
}

}  // namespace kestrow::cli
