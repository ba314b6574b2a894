#include "commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include "cli/console_host.h"
#include "cli/demo_records.h"
#include "cli/generation.h"
#include "cli/interrupt.h"
#include "cli/login.h"
#include "cli/table_generation.h"
#include "generate/errors.h"
#include "generate/generate_run.h"
#include "generate/locale_settings.h"
#include "script/sql_script.h"
#include "sources/engine/query.h"
#include "sources/engine/session.h"
#include "sources/engine/table.h"
#include "sources/engine/table_shares.h"

namespace kestrow::cli {

namespace {

// The aliases of --aliases, a file that must exist, or else the user's own.
std::vector<TAlias> LoadAliases(const TArguments& arguments) {
    if (auto file = arguments.Value("--aliases")) {
        struct stat status {};
        if (::stat(file->c_str(), &status) != 0 && errno == ENOENT) {
            throw EInOutError(ENOENT, "The alias file '" + *file + "' does not exist");
        }
        return LoadAliasFile(*file);
    }
    return LoadUserAliases(TUserPaths::FromEnvironment());
}

// Runs `work`; a failure of the program's own gets what the user named in front of its message,
// since the message names only the program's components ("tbTable", the database "G").
template <typename Work>
int InContext(const std::string& context, Work&& work) {
    try {
        return work();
    } catch (const EGenerationCancelled&) {
        // Says only how far the run came.
        throw;
    } catch (EInOutError& error) {
        // The output file's failures name the file already.
        if (error.SystemError() == 0) error.SetMessage(context + ": " + error.Message());
        throw;
    } catch (Exception& error) {
        error.SetMessage(context + ": " + error.Message());
        throw;
    }
}

std::string AliasContext(const std::string& alias) {
    return "alias '" + alias + "'";
}

// The alias and the source as the command line names them.
std::string SourceContext(const TArguments& arguments) {
    std::string context = AliasContext(arguments.Value("--alias").value_or(""));
    if (auto table = arguments.Value("--table")) return context + ", table '" + *table + "'";
    if (arguments.Value("--sql")) return context + ", --sql";
    if (auto file = arguments.Value("--sql-file")) return context + ", --sql-file '" + *file + "'";
    return context;
}

// The connection "G" on the alias, with the login asked on the terminal.
void UseAlias(TDatabase& database, const TArguments& arguments, const std::string& alias) {
    database.SetOnLogin(AliasLogin(arguments.Value("--user"), database.Session(), alias));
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
    // Generation reads; a statement that changes data would also run again on the way back to
    // the bookmark.
    if (!quQuery->StatementReadsOnly()) {
        throw EInvalidOp("The statement changes data; generate runs only statements that read");
    }
    quQuery->Open();
    return quQuery;
}

// What a script run without --transaction that began a transaction and did not end it is told:
// the tool would end with the transaction rolled back in silence, so it rolls it back and says so.
std::string RollBackOpenTransaction(TDatabase& database, const TSQLScript& script) {
    if (database.InTransaction()) database.Rollback();
    const std::int64_t line = script.BeganTransactionLine();
    return "The script left a transaction open" +
           (line >= 0 ? " (begun on line " + std::to_string(line) + ")" : std::string()) +
           "; everything since it began has been rolled back";
}

// --split: classic (the Execute page's way, the default) or shell (the engine's shell's way).
TScriptSplit ScriptSplit(const TArguments& arguments) {
    const std::string split = arguments.Value("--split").value_or("classic");
    if (split == "classic") return TScriptSplit::Classic;
    if (split == "shell") return TScriptSplit::Shell;
    throw TUsageError{"--split takes classic or shell"};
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
    const std::string& alias = arguments.Positional().front();
    return InContext(AliasContext(alias), [&] {
        TDatabase database(session);
        UseAlias(database, arguments, alias);
        std::vector<std::string> names;
        session.GetTableNames(database, "*.*", false, arguments.Flag("--system"), names);
        for (const std::string& name : names) std::printf("%s\n", name.c_str());
        return 0;
    });
}

namespace {

// One login for every connection of a run: asked once, given again to the others.
TLoginPrompt AskedOnce(TLoginPrompt ask) {
    auto given = std::make_shared<std::optional<std::pair<std::string, std::string>>>();
    return [ask = std::move(ask), given](const std::string& databaseName, std::string& userName,
                                         std::string& password) {
        if (*given) {
            userName = (*given)->first;
            password = (*given)->second;
            return true;
        }
        if (!ask || !ask(databaseName, userName, password)) return false;
        *given = std::make_pair(userName, password);
        return true;
    };
}

// The first range of a parallel run against each other one. The writer reads and writes the first
// range itself, then writes the records the other readers formatted meanwhile; with the first
// range lighter, its thread ends about when theirs do. Writing a record takes about an eighth of
// the processor time of reading and formatting it (bench-data table), and a record a reader was
// ahead with costs both sides a little more on its way through the temporary folder: the threads
// of --jobs 2 come out even near 0.7, with the output and the temporary folder on disk or in
// memory alike.
constexpr double kFirstShareWeight = 0.7;

// --jobs N: the table's key order in N ranges, read at once on connections of their own that all
// see one state of the database. A SELECT has no key to cut its rows by, and --order asks for an
// order the ranges do not follow.
int GenerateInParallel(const TArguments& arguments, TCliGeneration& generation,
                       const std::string& alias, const std::string& table) {
    if (arguments.Value("--order")) throw TUsageError{"--jobs does not go with --order"};
    TSession session(LoadAliases(arguments));
    const TLoginPrompt login = AskedOnce(AliasLogin(arguments.Value("--user"), session, alias));
    return InContext(SourceContext(arguments), [&] {
        TDatabase database(session);
        database.SetOnLogin(login);
        database.SetAliasName(alias);
        database.Open();
        TakePrimaryKey(database.Connection(), table, generation.request.shape);
        if (generation.request.shape.dialect != nullptr) {
            generation.request.sourceSchema = database.Connection().TableSchema(table);
        }
        const auto prepare = [&](TDatabase& reader) {
            reader.SetOnLogin(login);
            reader.SetAliasName(alias);
        };
        TTableShares shares(session, prepare, table, static_cast<int>(generation.jobs),
                            kFirstShareWeight);
        RunCliParallelGeneration(shares.Shares(), generation, arguments);
        return 0;
    });
}

}  // namespace

int Generate(const TArguments& arguments) {
    if (!arguments.Positional().empty()) throw TUsageError{"generate takes options only"};
    const bool severalTables =
        arguments.Values("--table").size() > 1 || arguments.Flag("--all-tables");
    TCliGeneration generation = ReadGeneration(arguments, severalTables);
    const std::string alias = arguments.Required("--alias");
    TSession session(LoadAliases(arguments));
    if (severalTables) {
        return InContext(AliasContext(alias), [&] {
            TDatabase database(session);
            UseAlias(database, arguments, alias);
            database.Open();
            RunTablesGeneration(database, ChosenTables(database.Connection(), arguments),
                                generation);
            return 0;
        });
    }
    const auto table = arguments.Value("--table");
    if (!table) NeedConflictKey(generation, "a SELECT");
    if (arguments.Value("--jobs")) {
        if (!table) throw TUsageError{"--jobs goes with --table"};
        if (generation.jobs > 1) return GenerateInParallel(arguments, generation, alias, *table);
    }
    return InContext(SourceContext(arguments), [&] {
        TDatabase database(session);
        UseAlias(database, arguments, alias);
        std::unique_ptr<TCursorDataSet> source = OpenSource(database, arguments);
        if (table) {
            TakePrimaryKey(database.Connection(), *table, generation.request.shape);
            // A dialect script learns the columns' declarations: identity and generated columns
            // change its INSERTs, and --create-table writes them.
            if (generation.request.shape.dialect != nullptr) {
                generation.request.sourceSchema = database.Connection().TableSchema(*table);
            }
        }
        RunCliGeneration(*source, generation, arguments);
        return 0;
    });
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
    RunConsoleGeneration(records, request, isatty(STDERR_FILENO) != 0 && !request.fileName.empty());
    return 0;
}

int Exec(const TArguments& arguments) {
    if (arguments.Positional().size() != 1) throw TUsageError{"exec takes one script file"};
    const TScriptSplit split = ScriptSplit(arguments);
    TSession session(LoadAliases(arguments));
    TDatabase database(session);
    UseAlias(database, arguments, arguments.Required("--alias"));

    TSQLScript sqScript(database);
    const bool showProgress = isatty(STDERR_FILENO) != 0;
    const auto start = std::chrono::steady_clock::now();
    // The elapsed time is shown also when the run fails, before the error.
    auto showTime = [&] {
        if (showProgress) std::fputs("\r\033[K", stderr);
        std::fprintf(stderr, "%s\n",
                     ElapsedText(Milliseconds(std::chrono::steady_clock::now() - start)).c_str());
    };
    try {
        // Read piece by piece while it runs, so that a script of any size takes little memory.
        sqScript.SetSQL(OpenScriptFile(arguments.Positional().front()));
        const std::uint64_t scriptSize = sqScript.SQL().Size();  // 0: not known (a pipe)
        sqScript.SetTransaction(arguments.Flag("--transaction"));
        sqScript.SetSplit(split);
        // Connecting fails with messages that name the connection "G": the alias goes in front.
        InContext(AliasContext(arguments.Required("--alias")), [&] {
            database.Open();
            return 0;
        });
        // From here on Ctrl+C stops the run instead of the program; the login is past.
        TConsoleHost progress(showProgress);
        sqScript.SetOnProgress([&](std::int64_t statements, std::size_t offset) {
            std::string text = std::to_string(statements) + " statements";
            if (scriptSize > 0) text += ", " + std::to_string(offset * 100 / scriptSize) + "%";
            progress.ShowProgressText(text);
        });
        TStatementCanceller canceller(database.Connection());
        sqScript.SetCancelCheck([&canceller] { return canceller.Acknowledge(); });
        sqScript.ExecSQL();
        if (sqScript.LeftTransactionOpen()) {
            throw EDatabaseError(RollBackOpenTransaction(database, sqScript));
        }
    } catch (EScriptCancelled& cancelled) {
        if (sqScript.LeftTransactionOpen()) {
            cancelled.SetMessage(cancelled.Message() + "\n" +
                                 RollBackOpenTransaction(database, sqScript));
        }
        showTime();
        throw;
    } catch (...) {
        showTime();
        throw;
    }
    showTime();
    return 0;
}

}  // namespace kestrow::cli
