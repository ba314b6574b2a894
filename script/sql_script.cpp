#include "sql_script.h"

#include "generate/errors.h"
#include "sources/engine/sql_params.h"

namespace kestrow {

namespace {

constexpr std::int64_t kProgressEvery = 1024;

}  // namespace

void AddErrorLine(EDatabaseError& error, std::int64_t line) {
    const std::string text = "Error on line " + std::to_string(line);
    if (auto* engineError = dynamic_cast<EDBEngineError*>(&error)) {
        engineError->AddError({0, static_cast<int>(line), text, {}});
        return;
    }
    const std::string& message = error.Message();
    error.SetMessage(message.empty() ? text : message + ". " + text);
}

void TSQLScript::SetSQL(TScriptText sql) {
    sql_ = std::move(sql);
    params_ = ParamNames(sql_.Text(), TParamQuotes::SingleDouble);
}

void TSQLScript::ExecSQL() {
    if (!sql_.HasLines()) throw EDatabaseError("No SQL statement available");
    if (!database_.Connected()) database_.Open();
    if (!database_.Connected()) {
        throw EDatabaseError("Cannot perform this operation on a closed database");
    }
    TConnection& connection = database_.Connection();

    // A transaction that cannot be started is no reason to refuse the run.
    bool started = false;
    if (transaction_ && !database_.InTransaction()) {
        try {
            if (!database_.IsSQLBased()) database_.SetTransIsolation(TTransIsolation::tiDirtyRead);
            database_.StartTransaction();
            started = true;
        } catch (const Exception&) {
        }
    }
    auto rollback = [&] {
        if (!started) return;
        try {
            database_.Rollback();
        } catch (const Exception&) {
        }
    };

    std::int64_t executed = 0;
    try {
        RunStatements(connection, executed);
    } catch (...) {
        rollback();
        throw;
    }
    if (executed == 0) {
        rollback();
        throw EListError("List index out of bounds (-1)");
    }
    if (started) {
        try {
            database_.Commit();
        } catch (...) {
            rollback();
            throw;
        }
    }
}

void TSQLScript::RunStatements(TConnection& connection, std::int64_t& executed) {
    const auto batch = connection.OpenBatch();
    // Failures of statements already sent may surface later; they carry their own line.
    auto finish = [&] {
        try {
            batch->Finish();
        } catch (EDatabaseError& error) {
            AddErrorLine(error, batch->FailedTag());
            throw;
        }
    };
    TStatementCutter cutter(sql_.Text(), rules_);
    std::string prepared;
    while (cutter.Next()) {
        const std::string* text = &cutter.Text();
        if (!ignoreParams_ && HasParamSyntax(*text)) {
            TSqlParamScan scan = ScanSqlParams(*text);
            if (!scan.params.empty()) {
                // No parameter of a script has a value.
                finish();
                EDatabaseError error(
                    FormatMessage("No value for parameter '%s'", scan.params.front()));
                AddErrorLine(error, cutter.Line());
                throw error;
            }
            prepared = std::move(scan.sql);
            text = &prepared;
        }
        try {
            batch->Add(*text, cutter.Line());
        } catch (EDatabaseError& error) {
            AddErrorLine(error, batch->FailedTag());
            throw;
        }
        ++executed;
        if (onProgress_ && executed % kProgressEvery == 0) onProgress_(executed, cutter.Offset());
    }
    finish();
}

}  // namespace kestrow
