#include "sql_params.h"

#include <cstring>
#include <unordered_set>

namespace kestrow {

namespace {

bool EndsName(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ')' || c == ',' || c == ';';
}

// The characters that matter outside quotes: the quotes and the colon.
struct TStopChars {
    bool stop[256] = {};
    constexpr explicit TStopChars(TParamQuotes quotes) {
        stop[static_cast<unsigned char>('\'')] = true;
        stop[static_cast<unsigned char>('"')] = true;
        stop[static_cast<unsigned char>(':')] = true;
        if (quotes == TParamQuotes::SingleDoubleBack) stop[static_cast<unsigned char>('`')] = true;
    }
};

constexpr TStopChars kStopsWithBack(TParamQuotes::SingleDoubleBack);
constexpr TStopChars kStops(TParamQuotes::SingleDouble);

// Walks `text` by the reference rules: `copy(from, to)` gets each stretch of plain text,
// `colon()` each "::", `reference(name)` each reference.
// `open` is the quote still open before the text (0 for none), and after it.
template <typename Copy, typename Colon, typename Reference>
void WalkParams(std::string_view text, TParamQuotes quotes, char& open, Copy copy, Colon colon,
                Reference reference) {
    const std::size_t size = text.size();
    const char* data = text.data();
    const bool* stops =
        quotes == TParamQuotes::SingleDoubleBack ? kStopsWithBack.stop : kStops.stop;
    std::size_t plain = 0;
    std::size_t pos = 0;
    if (open != 0) {
        const void* close = std::memchr(data, open, size);
        if (close == nullptr) {
            copy(0, size);
            return;
        }
        pos = static_cast<const char*>(close) - data + 1;
        open = 0;
    }
    while (pos < size) {
        while (pos < size && !stops[static_cast<unsigned char>(data[pos])]) ++pos;
        if (pos == size) break;
        const char c = data[pos];
        if (c != ':') {
            // A quoted run ends at the next same quote; a doubled quote closes the run and opens
            // the next one at once.
            const void* close = std::memchr(data + pos + 1, c, size - pos - 1);
            if (close == nullptr) open = c;
            pos = close != nullptr ? static_cast<const char*>(close) - data + 1 : size;
            continue;
        }
        copy(plain, pos);
        if (pos + 1 < size && data[pos + 1] == ':') {
            colon();
            pos += 2;
        } else {
            std::size_t end = pos + 1;
            while (end < size && !EndsName(data[end])) ++end;
            reference(text.substr(pos + 1, end - pos - 1));
            pos = end;
        }
        plain = pos;
    }
    copy(plain, size);
}

}  // namespace

TSqlParamScan ScanSqlParams(std::string_view text, TParamQuotes quotes) {
    TSqlParamScan scan;
    scan.sql.reserve(text.size());
    char open = 0;
    WalkParams(
        text, quotes, open,
        [&](std::size_t from, std::size_t to) { scan.sql.append(text.substr(from, to - from)); },
        [&] { scan.sql.push_back(':'); },
        [&](std::string_view name) {
            scan.params.emplace_back(name);
            scan.sql.push_back('?');
        });
    return scan;
}

bool HasParamSyntax(std::string_view text, TParamQuotes quotes) {
    bool found = false;
    char open = 0;
    WalkParams(
        text, quotes, open, [](std::size_t, std::size_t) {}, [&] { found = true; },
        [&](std::string_view) { found = true; });
    return found;
}

std::vector<std::string> ParamNames(std::string_view text, TParamQuotes quotes) {
    TParamNameList list(quotes);
    list.Add(text);
    return list.Take();
}

void TParamNameList::Add(std::string_view piece) {
    WalkParams(
        piece, quotes_, open_, [](std::size_t, std::size_t) {}, [] {},
        [&](std::string_view name) {
            if (seen_.emplace(name).second) names_.emplace_back(name);
        });
}

}  // namespace kestrow
