// Running scripts in tests: a script text through the runner, and the script the generator writes
// for a table, so that it can be run back into another one.
#pragma once

#include <string>

#include "generate/errors.h"
#include "generate/generate_run.h"
#include "generate/test_support.h"
#include "script/sql_script.h"
#include "sources/engine/table.h"

namespace kestrow::testing {

inline void RunScript(TDatabase& database, const std::string& text, bool transaction = false) {
    TSQLScript script(database);
    script.SetSQL(TScriptText(text));
    script.SetTransaction(transaction);
    script.ExecSQL();
}

// The message of the run's failure, and for an engine's failure the last entry, which names the
// line ("no such table: t | Error on line 2"); empty when the script ran through.
inline std::string ScriptFailure(TDatabase& database, const std::string& text,
                                 bool transaction = false) {
    try {
        RunScript(database, text, transaction);
    } catch (const EDBEngineError& error) {
        return error.Message() + " | " + error.Errors().back().Message;
    } catch (const Exception& error) {
        return error.Message();
    }
    return "";
}

// The INSERT statements the generator writes for all fields of every row of `table`, addressed
// to `target`.
inline std::string GeneratedInserts(TDatabase& database, const std::string& table,
                                    const std::string& target) {
    TempDir dir;
    TGenerateRequest request;
    request.tableName = target;
    request.fileName = dir.File("inserts.sql");
    {
        TTable source("tbSource", database);
        source.SetTableName(table);
        source.Open();
        for (int i = 0; i < source.FieldCount(); ++i) {
            request.fields.push_back({source.Fields(i).FieldName(), true});
        }
        TGenerateHost host;
        RunGeneration(source, request, host);
    }
    return ReadBytes(request.fileName);
}

// What becomes of the rows of `table` when the generator's script for them runs into `target`:
// "error: " and the run's failure, or what `readBack` finds in `target`.
template <typename ReadBack>
std::string RoundTripOutcome(TDatabase& database, const std::string& table,
                             const std::string& target, ReadBack readBack) {
    const std::string failure = ScriptFailure(database, GeneratedInserts(database, table, target));
    return failure.empty() ? readBack() : "error: " + failure;
}

// A value that does not come back unchanged from a generated script: the column it stands in,
// the value as the engine's own literal, and what the run makes of it: the value read back, or
// "error: " and the failure's message.
struct TChangedValue {
    const char* what;
    const char* column;
    const char* value;
    std::string outcome;
};

}  // namespace kestrow::testing
