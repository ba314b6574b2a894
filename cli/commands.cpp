#include "commands.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>

#include "cli/console_host.h"
#include "cli/demo_records.h"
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

std::string Required(const TArguments& arguments, const std::string& option) {
    auto value = arguments.Value(option);
    if (!value) throw TUsageError{option + " is required"};
    return *value;
}

// The connection "G" on the alias, with the login asked on the terminal.
void UseAlias(TDatabase& database, const TArguments& arguments, const std::string& alias) {
    database.SetOnLogin(ConsoleLogin(arguments.Value("--user")));
    database.SetAliasName(alias);
}

std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return items;
}

// The field items: every field of the dataset in field order, selected when named in --fields
// (all when the option is missing).
std::vector<TFieldItem> FieldItems(const TDataSet& dataSet, const TArguments& arguments) {
    std::set<const TField*> chosen;
    const auto fields = arguments.Value("--fields");
    if (fields) {
        for (const std::string& name : SplitList(*fields)) chosen.insert(&dataSet.FieldNamed(name));
    }
    std::vector<TFieldItem> items;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const TField& field = dataSet.Fields(i);
        items.push_back({field.FieldName(), !fields || chosen.count(&field) != 0});
    }
    return items;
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
    TGenerateRequest request;
    request.tableName = Required(arguments, "--as");
    const std::string output = arguments.Value("--output").value_or("-");
    request.fileName = output == "-" ? "" : output;
    const std::string start = arguments.Value("--start").value_or("first");
    std::int64_t startRecord = 1;
    if (start != "first") {
        std::size_t used = 0;
        try {
            startRecord = std::stoll(start, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used != start.size() || startRecord < 1) {
            throw TUsageError{"--start takes 'first' or a record number from 1"};
        }
        request.origin = TOrigin::CurrentRecord;
    }

    TSession session(LoadAliases(arguments));
    TDatabase database(session);
    UseAlias(database, arguments, Required(arguments, "--alias"));
    std::unique_ptr<TCursorDataSet> source = OpenSource(database, arguments);
    source->SetTextFormats(std::make_shared<TTextFormats>(ReadUserFormatSettings()));
    request.fields = FieldItems(*source, arguments);
    // Record N: stepped to without reading the records before it.
    for (std::int64_t i = 1; i < startRecord && !source->AtEnd(); ++i) source->MoveNext();

    TConsoleHost host(isatty(STDERR_FILENO) != 0);
    RunGeneration(*source, request, host);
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
    UseAlias(database, arguments, Required(arguments, "--alias"));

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
