#include "pg_joinable.h"

#include <array>
#include <cctype>
#include <string>

namespace kestrow {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Where a "--" comment at `at` ends: the server ends it at a line feed or a carriage return.
std::size_t CommentEnd(std::string_view sql, std::size_t at) {
    return sql.find_first_of("\n\r", at);
}

}  // namespace

std::string PgFirstWord(std::string_view sql) {
    std::size_t at = 0;
    while (at < sql.size()) {
        if (IsBlank(sql[at]) || sql[at] == '(') {
            ++at;
        } else if (sql.substr(at, 2) == "--") {
            at = CommentEnd(sql, at);
            if (at == std::string_view::npos) return {};
        } else if (sql.substr(at, 2) == "/*") {
            at = sql.find("*/", at + 2);
            if (at == std::string_view::npos) return {};
            at += 2;
        } else {
            break;
        }
    }
    std::string word;
    while (at < sql.size() && std::isalpha(static_cast<unsigned char>(sql[at]))) {
        word.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(sql[at++]))));
    }
    return word;
}

namespace {

bool JoinableWord(const std::string& word) {
    static constexpr std::array<std::string_view, 6> kWords = {"INSERT", "UPDATE", "DELETE",
                                                               "SELECT", "VALUES", "WITH"};
    for (const std::string_view known : kWords) {
        if (word == known) return true;
    }
    return false;
}

}  // namespace

bool PgJoinable(std::string_view sql) {
    // libpq sends a message only up to its first NUL byte: everything after would be lost.
    if (sql.find('\0') != std::string_view::npos) return false;
    if (!JoinableWord(PgFirstWord(sql))) return false;
    bool ended = false;  // a ";" outside quotes has been passed
    std::size_t at = 0;
    const std::size_t size = sql.size();
    while (at < size) {
        const char c = sql[at];
        if (c == '-' && at + 1 < size && sql[at + 1] == '-') {
            at = CommentEnd(sql, at);
            if (at == std::string_view::npos) return true;
            continue;
        }
        if (ended) {
            if (!IsBlank(c) && c != ';') return false;
            ++at;
            continue;
        }
        if (c == '\'' || c == '"') {
            // A doubled quote closes the run and opens the next one at once.
            const std::size_t close = sql.find(c, at + 1);
            if (close == std::string_view::npos) return false;
            if (c == '\'' && sql.substr(at, close - at).find('\\') != std::string_view::npos) {
                return false;
            }
            at = close + 1;
            continue;
        }
        if (c == '$' || (c == '/' && at + 1 < size && sql[at + 1] == '*')) return false;
        if (c == ';') ended = true;
        ++at;
    }
    return true;
}

}  // namespace kestrow
