#include "sql_params.h"

#include <unordered_set>

namespace kestrow {

namespace {

bool IsQuote(char c, TParamQuotes quotes) {
    return c == '\'' || c == '"' || (c == '`' && quotes == TParamQuotes::SingleDoubleBack);
}

bool EndsName(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ')' || c == ',' || c == ';';
}

// Walks `text` by the reference rules: `copy(from, to)` gets each stretch of plain text,
// `colon()` each "::", `reference(name)` each reference.
template <typename Copy, typename Colon, typename Reference>
void WalkParams(std::string_view text, TParamQuotes quotes, Copy copy, Colon colon,
                Reference reference) {
    const std::size_t size = text.size();
    char quote = 0;  // the quote of the run we are in, 0 outside quotes
    std::size_t plain = 0;
    std::size_t pos = 0;
    while (pos < size) {
        const char c = text[pos];
        if (quote != 0) {
            // A doubled quote closes the run and opens the next one at once.
            if (c == quote) quote = 0;
            ++pos;
        } else if (IsQuote(c, quotes)) {
            quote = c;
            ++pos;
        } else if (c != ':') {
            ++pos;
        } else {
            copy(plain, pos);
            if (pos + 1 < size && text[pos + 1] == ':') {
                colon();
                pos += 2;
            } else {
                std::size_t end = pos + 1;
                while (end < size && !EndsName(text[end])) ++end;
                reference(text.substr(pos + 1, end - pos - 1));
                pos = end;
            }
            plain = pos;
        }
    }
    copy(plain, size);
}

}  // namespace

TSqlParamScan ScanSqlParams(std::string_view text, TParamQuotes quotes) {
    TSqlParamScan scan;
    scan.sql.reserve(text.size());
    WalkParams(
        text, quotes,
        [&](std::size_t from, std::size_t to) { scan.sql.append(text.substr(from, to - from)); },
        [&] { scan.sql.push_back(':'); },
        [&](std::string_view name) {
            scan.params.emplace_back(name);
            scan.sql.push_back('?');
        });
    return scan;
}

std::vector<std::string> ParamNames(std::string_view text, TParamQuotes quotes) {
    std::vector<std::string> names;
    std::unordered_set<std::string_view> seen;
    WalkParams(
        text, quotes, [](std::size_t, std::size_t) {}, [] {},
        [&](std::string_view name) {
            if (seen.insert(name).second) names.emplace_back(name);
        });
    return names;
}

}  // namespace kestrow
