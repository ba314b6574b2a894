// Runs a script of SQL statements on a database connection, statement by statement as the
// database commits them, or inside one transaction.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "script/script_text.h"
#include "script/statement_cutter.h"
#include "sources/engine/database.h"

namespace kestrow {

// Told every so many statements during a run: the statements run so far and how far the
// script has been read, in bytes.
using TScriptProgress = std::function<void(std::int64_t statements, std::size_t offset)>;

class TSQLScript {
  public:
    explicit TSQLScript(TDatabase& database) : database_(database) {}

    const TScriptText& SQL() const { return sql_; }
    // Replaces the script and lists its parameters anew.
    void SetSQL(TScriptText sql);

    bool Transaction() const { return transaction_; }
    void SetTransaction(bool on) { transaction_ = on; }
    bool SemicolonTerm() const { return rules_.semicolonTerm; }
    void SetSemicolonTerm(bool on) { rules_.semicolonTerm = on; }
    const std::string& Term() const { return rules_.term; }
    void SetTerm(std::string term) { rules_.term = std::move(term); }
    bool IgnoreParams() const { return ignoreParams_; }
    void SetIgnoreParams(bool on) { ignoreParams_ = on; }

    // The parameter names found in the whole script; none of them has a value.
    const std::vector<std::string>& Params() const { return params_; }

    void SetOnProgress(TScriptProgress onProgress) { onProgress_ = std::move(onProgress); }

    // Runs the whole script. A failing statement stops the run; its error names the zero-based
    // line of the script where the statement ended.
    void ExecSQL();

  private:
    void RunStatements(TConnection& connection, std::int64_t& executed);

    TDatabase& database_;
    TScriptText sql_;
    bool transaction_ = false;
    TCutRules rules_;
    bool ignoreParams_ = false;
    std::vector<std::string> params_;
    TScriptProgress onProgress_;
};

// Adds "Error on line N" to a database error: as one more entry of an engine error (whose
// message stays as it is), at the end of the message of any other.
void AddErrorLine(EDatabaseError& error, std::int64_t line);

}  // namespace kestrow
