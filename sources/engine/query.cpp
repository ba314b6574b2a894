/*
 * Keeps a statement as lines and turns it into the text sent to the engine. PreparedText joins the
 * lines, rejects blank text, NUL bytes and parameters, and passes the text through ScanSqlParams.
 * DoOpen stores that text for SelectSql, while StatementReadsOnly checks it with the connection.
 */
#include "query.h"

#include "generate/errors.h"
#include "sources/engine/sql_params.h"

namespace kestrow {

void TQuery::SetSQL(std::vector<std::string> lines) {
    Close();
    sql_ = std::move(lines);
}

void TQuery::SetSQLText(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        // Example: "a\r\nb\n" gives "a", "b" and a last empty line; text without a line break
        // gives one line, and empty text gives one empty line.
        const std::size_t lf = text.find('\n', start);
        std::string line = text.substr(start, lf - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (lf == std::string::npos) break;
        start = lf + 1;
    }
    SetSQL(std::move(lines));
}

std::string TQuery::PreparedText() {
    std::string text;
    for (std::size_t i = 0; i < sql_.size(); ++i) {
        if (i > 0) text += '\n';
        text += sql_[i];
    }
    // No lines at all also ends here, since the joined text is then empty.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        Error("No SQL statement available");
    }
    // The engine would read the statement only up to the NUL byte.
    for (std::size_t i = 0; i < sql_.size(); ++i) {
        if (sql_[i].find('\0') != std::string::npos) {
            Error("The statement holds a NUL byte on line " + std::to_string(i + 1));
        }
    }
    TSqlParamScan scan = ScanSqlParams(text);
    // The query is given no parameter values.
    if (!scan.params.empty()) Error(FormatMessage("No value for parameter '%s'", scan.params[0]));
    return std::move(scan.sql);
}

void TQuery::DoOpen() {
    // Filled before the base open runs, so SelectSql returns this statement rather than one left
    // from an earlier open.
    prepared_ = PreparedText();
    TCursorDataSet::DoOpen();
}

bool TQuery::StatementReadsOnly() {
    const std::string text = PreparedText();
    Database().Open();
    return Database().Connection().IsReadOnly(text);
}

std::string TQuery::SelectSql() {
    return prepared_;
}

}  // namespace kestrow
