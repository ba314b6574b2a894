#include "sql_params.h"

namespace kestrow {

namespace {

bool IsQuote(char c) {
    return c == '\'' || c == '"' || c == '`';
}

bool EndsName(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ')' || c == ',' || c == ';';
}

}  // namespace

TSqlParamScan ScanSqlParams(const std::string& text) {
    TSqlParamScan scan;
    scan.sql.reserve(text.size());
    const std::size_t size = text.size();
    char quote = 0;  // the quote of the run we are in, 0 outside quotes
    std::size_t pos = 0;
    while (pos < size) {
        const char c = text[pos];
        if (quote != 0) {
            // A doubled quote closes the run and opens the next one at once.
            if (c == quote) quote = 0;
            scan.sql.push_back(c);
            ++pos;
        } else if (IsQuote(c)) {
            quote = c;
            scan.sql.push_back(c);
            ++pos;
        } else if (c != ':') {
            scan.sql.push_back(c);
            ++pos;
        } else if (pos + 1 < size && text[pos + 1] == ':') {
            scan.sql.push_back(':');
            pos += 2;
        } else {
            std::size_t end = pos + 1;
            while (end < size && !EndsName(text[end])) ++end;
            scan.params.emplace_back(text, pos + 1, end - pos - 1);
            scan.sql.push_back('?');
            pos = end;
        }
    }
    return scan;
}

}  // namespace kestrow
