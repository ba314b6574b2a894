#include "sql_script.h"

#include "generate/errors.h"
#include "script/shell_cutter.h"
#include "script/transaction_control.h"
#include "sources/engine/sql_params.h"

namespace kestrow {

namespace {

constexpr std::int64_t kProgressEvery = 1024;

}  // namespace

EScriptCancelled::EScriptCancelled(std::int64_t statements, bool rolledBack)
    : Exception(rolledBack ? std::string("Cancelled: the transaction was rolled back.")
                           : "Cancelled after " + std::to_string(statements) + " statements."),
      statements_(statements),
      rolledBack_(rolledBack) {}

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
    params_.clear();
    paramsListed_ = false;
}

const std::vector<std::string>& TSQLScript::Params() const {
    if (paramsListed_) return params_;
    paramsListed_ = true;
    TScriptFile* file = sql_.File();
    if (file == nullptr) {
        params_ = ParamNames(sql_.Text(), TParamQuotes::SingleDouble);
    } else if (file->Rereadable()) {
        TParamNameList list(TParamQuotes::SingleDouble);
        TLineReader reader(*file, kMaxStatementBytes);
        while (!reader.AtEnd()) list.Add(reader.Next());
        params_ = list.Take();
    }
    return params_;
}

void TSQLScript::ExecSQL() {
    leftOpen_ = false;
    scriptTransactionOpen_ = false;
    beganLine_ = -1;
    if (!sql_.HasLines()) throw EDatabaseError("No SQL statement available");
    if (!database_.Connected()) database_.Open();
    if (!database_.Connected()) {
        throw EDatabaseError("Cannot perform this operation on a closed database");
    }
    TConnection& connection = database_.Connection();
    const bool openBefore = database_.InTransaction();

    // A transaction that cannot be started is no reason to refuse the run.
    bool started = false;
    if (transaction_ && !openBefore) {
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
    // A transaction the script began and left open stays on the connection; it is told.
    auto noteOpenTransaction = [&] {
        leftOpen_ = !started && !openBefore && database_.InTransaction();
    };

    std::int64_t executed = 0;
    try {
        RunStatements(connection, started, executed);
    } catch (...) {
        // A failure that comes with the user's request is most likely the statement it stopped.
        const bool cancelled = CancelRequested();
        rollback();
        noteOpenTransaction();
        if (!cancelled) throw;
        // The engine may have rolled the script's transaction back with the statement it stopped.
        if (!started && !openBefore && scriptTransactionOpen_) leftOpen_ = true;
        throw EScriptCancelled(executed, started);
    }
    noteOpenTransaction();
    if (executed == 0) {
        rollback();
        throw EListError("List index out of bounds (-1)");
    }
    if (started && CancelRequested()) {
        rollback();
        throw EScriptCancelled(executed, true);
    }
    if (started) {
        try {
            database_.Commit();
        } catch (...) {
            const bool cancelled = CancelRequested();
            rollback();
            if (cancelled) throw EScriptCancelled(executed, true);
            throw;
        }
    }
}

void TSQLScript::RunStatements(TConnection& connection, bool ownTransaction,
                               std::int64_t& executed) {
    const auto batch = connection.OpenBatch();
    // Statements are tagged with their number; the lines of the last ones are kept, more than a
    // batch holds unanswered, to name the line of a failure.
    constexpr std::size_t kLinesKept = 4096;
    std::vector<std::int64_t> lines(kLinesKept);
    // A failure of the batch: the statements before the failed one ran.
    auto batchFailed = [&](EDatabaseError& error) {
        const std::int64_t tag = batch->FailedTag();
        if (tag >= 0) executed = tag;
        AddErrorLine(error, tag < 0 ? tag : lines[static_cast<std::size_t>(tag) % kLinesKept]);
    };
    // Failures of statements already sent may surface later; they carry their own line, and come
    // before a failure found in the text that follows them.
    auto finish = [&] {
        try {
            batch->Finish();
        } catch (EDatabaseError& error) {
            batchFailed(error);
            throw;
        }
    };
    auto fail = [&](EDatabaseError& error, std::int64_t line) {
        finish();
        AddErrorLine(error, line);
        throw error;
    };
    std::unique_ptr<TStatementSource> source;
    if (split_ == TScriptSplit::Shell) {
        source = std::make_unique<TShellCutter>(sql_, connection.ShellSyntax(), rules_.maxStatement);
    } else {
        source = std::make_unique<TStatementCutter>(sql_, rules_);
    }
    TStatementSource& cutter = *source;
    // The shell's way hands the text to the engine as written: a parameter left in it is the
    // engine's to refuse.
    const bool fillParams = split_ == TScriptSplit::Classic && !ignoreParams_;
    std::string prepared;
    for (;;) {
        // What the batch still holds is dropped with it; the caller rolls back.
        if (CancelRequested()) throw EScriptCancelled(executed, ownTransaction);
        try {
            if (!cutter.Next()) break;
        } catch (EDatabaseError& error) {
            fail(error, cutter.Line());
        }
        const std::string* text = &cutter.Text();
        const TTransactionControl control = TransactionControlOf(*text);
        if (control.step == TTransactionStep::Begins ||
            control.step == TTransactionStep::Savepoint) {
            beganLine_ = cutter.Line();
        }
        if (ownTransaction && (control.step == TTransactionStep::Begins ||
                               control.step == TTransactionStep::Ends)) {
            EDatabaseError error(control.keyword +
                                 " is refused in a script run as one transaction: the whole "
                                 "script is rolled back");
            fail(error, cutter.Line());
        }
        if (fillParams && HasParamSyntax(*text)) {
            TSqlParamScan scan = ScanSqlParams(*text);
            if (!scan.params.empty()) {
                // No parameter of a script has a value.
                EDatabaseError error(
                    FormatMessage("No value for parameter '%s'", scan.params.front()));
                fail(error, cutter.Line());
            }
            prepared = std::move(scan.sql);
            text = &prepared;
        }
        lines[static_cast<std::size_t>(executed) % kLinesKept] = cutter.Line();
        try {
            batch->Add(*text, executed);
        } catch (EDatabaseError& error) {
            batchFailed(error);
            throw;
        }
        ++executed;
        if (cancelCheck_ && !ownTransaction) scriptTransactionOpen_ = connection.InTransaction();
        if (onProgress_ && executed % kProgressEvery == 0) onProgress_(executed, cutter.Offset());
    }
    finish();
}

}  // namespace kestrow
