// Runs a script of SQL statements on a database connection, statement by statement as the
// database commits them, or inside one transaction.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "generate/errors.h"
#include "script/script_text.h"
#include "script/statement_cutter.h"
#include "sources/engine/database.h"

namespace kestrow {

// Told every so many statements during a run: the statements run so far and how far the
// script has been read, in bytes.
using TScriptProgress = std::function<void(std::int64_t statements, std::size_t offset)>;

// How a script is cut into statements: by the lines and ";" as the Execute page always has (see
// statement_cutter.h), parameters filled in; or as the engine's own shell cuts it (see
// shell_cutter.h), the statements going to the engine as written.
enum class TScriptSplit { Classic, Shell };

// Whether the user asked to stop the run.
using TCancelCheck = std::function<bool()>;

// A run stopped at the user's request. In a transaction of the run's own everything was rolled
// back; otherwise the first `Statements()` statements ran and stay.
class EScriptCancelled : public Exception {
  public:
    EScriptCancelled(std::int64_t statements, bool rolledBack);
    std::int64_t Statements() const { return statements_; }
    bool RolledBack() const { return rolledBack_; }

  private:
    std::int64_t statements_;
    bool rolledBack_;
};

class TSQLScript {
  public:
    explicit TSQLScript(TDatabase& database) : database_(database) {}

    const TScriptText& SQL() const { return sql_; }
    // Replaces the script; its parameters are listed anew when asked for.
    void SetSQL(TScriptText sql);

    bool Transaction() const { return transaction_; }
    void SetTransaction(bool on) { transaction_ = on; }
    bool SemicolonTerm() const { return rules_.semicolonTerm; }
    void SetSemicolonTerm(bool on) { rules_.semicolonTerm = on; }
    const std::string& Term() const { return rules_.term; }
    void SetTerm(std::string term) { rules_.term = std::move(term); }
    TScriptSplit Split() const { return split_; }
    void SetSplit(TScriptSplit split) { split_ = split; }
    bool IgnoreParams() const { return ignoreParams_; }
    void SetIgnoreParams(bool on) { ignoreParams_ = on; }

    // The parameter names found in the whole script; none of them has a value. A script read
    // once only (standard input, a pipe) lists none.
    const std::vector<std::string>& Params() const;

    void SetOnProgress(TScriptProgress onProgress) { onProgress_ = std::move(onProgress); }
    // Asked before each statement, before the commit, and when the run fails (a statement the
    // user's request stopped fails). A yes ends the run with EScriptCancelled, after the script's
    // own transaction is rolled back.
    void SetCancelCheck(TCancelCheck check) { cancelCheck_ = std::move(check); }

    // Runs the whole script. A failing statement stops the run; its error names the zero-based
    // line of the script where the statement ended (cut the classic way) or began (the shell's
    // way). A statement holding a NUL byte, or longer
    // than an engine accepts, fails before it runs. In the script's own transaction a statement
    // that begins or ends a transaction (BEGIN, COMMIT, ROLLBACK, END, ...) fails at its line,
    // and the whole script is rolled back.
    void ExecSQL();

    // Whether the last run, without a transaction of its own, left a transaction open that was
    // not open before it: the script began one and did not end it. The connection keeps it.
    // After a cancelled run: whether one was open when it stopped, though the engine may have
    // rolled it back already.
    bool LeftTransactionOpen() const { return leftOpen_; }
    // The zero-based line of the last statement of that run that began a transaction (BEGIN,
    // START TRANSACTION, SAVEPOINT); -1 when none did.
    std::int64_t BeganTransactionLine() const { return beganLine_; }

  private:
    void RunStatements(TConnection& connection, bool ownTransaction, std::int64_t& executed);
    bool CancelRequested() const { return cancelCheck_ && cancelCheck_(); }

    TDatabase& database_;
    TScriptText sql_;
    bool transaction_ = false;
    TCutRules rules_;
    TScriptSplit split_ = TScriptSplit::Classic;
    bool ignoreParams_ = false;
    mutable std::vector<std::string> params_;
    mutable bool paramsListed_ = false;
    TScriptProgress onProgress_;
    TCancelCheck cancelCheck_;
    bool leftOpen_ = false;
    // Asked only with a cancel check: after the last statement, a transaction the script began was
    // open.
    bool scriptTransactionOpen_ = false;
    std::int64_t beganLine_ = -1;
};

// Adds "Error on line N" to a database error: as one more entry of an engine error (whose
// message stays as it is), at the end of the message of any other.
void AddErrorLine(EDatabaseError& error, std::int64_t line);

}  // namespace kestrow
