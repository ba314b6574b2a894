/*
 * Reads statement text only as far as needed to classify it, without parsing it. It skips blanks,
 * "(" and comments to collect the leading upper-cased words, and strips trailing blanks and
 * semicolons. It decides whether a statement may be joined with others into one text and whether
 * it commits implicitly, and it splits dotted, backquoted names. The word scan and the joinability
 * scan both use CommentAt and CommentEnd, so they agree on where a comment starts and ends.
 */
#include "sources/engine/mariadb/mariadb_sql_text.h"

#include <algorithm>
#include <cctype>

namespace kestrow {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Where a comment starting at `at` begins: 0 for none, else its kind ('-', '#', '*').
char CommentAt(std::string_view sql, std::size_t at) {
    if (sql[at] == '#') return '#';
    if (sql.substr(at, 2) == "/*") return '*';
    // "--" starts a comment only before a blank, a control character or the end.
    if (sql.substr(at, 2) == "--" &&
        (at + 2 == sql.size() || static_cast<unsigned char>(sql[at + 2]) <= ' ')) {
        return '-';
    }
    return 0;
}

// The position after the comment of `kind` at `at`; npos when it does not end.
std::size_t CommentEnd(std::string_view sql, std::size_t at, char kind) {
    if (kind == '*') {
        const std::size_t end = sql.find("*/", at + 2);
        return end == std::string_view::npos ? end : end + 2;
    }
    // A line comment takes its newline with it; when the last line has none, npos tells the caller
    // the comment runs to the end.
    const std::size_t end = sql.find('\n', at);
    return end == std::string_view::npos ? end : end + 1;
}

std::size_t SkipBlanksAndComments(std::string_view sql, std::size_t at) {
    while (at < sql.size()) {
        // "(" is skipped like a blank, so "(SELECT 1)" still yields SELECT.
        if (IsBlank(sql[at]) || sql[at] == '(') {
            ++at;
        } else if (const char kind = CommentAt(sql, at)) {
            at = CommentEnd(sql, at, kind);
            // An unclosed comment swallows the rest of the text.
            if (at == std::string_view::npos) return sql.size();
        } else {
            break;
        }
    }
    return at;
}

}  // namespace

std::string_view MariaDbWithoutEnd(std::string_view sql) {
    std::size_t end = sql.size();
    while (end > 0 && (IsBlank(sql[end - 1]) || sql[end - 1] == ';')) --end;
    return sql.substr(0, end);
}

std::vector<std::string> MariaDbFirstWords(std::string_view sql, std::size_t count) {
    std::vector<std::string> words;
    std::size_t at = 0;
    // Words are runs of letters and underscores; a digit, dot or quote gives an empty word and
    // stops the loop, so "SELECT 1" asked for 3 gives only {"SELECT"}.
    while (words.size() < count) {
        at = SkipBlanksAndComments(sql, at);
        std::string word;
        while (at < sql.size() && (std::isalpha(static_cast<unsigned char>(sql[at])) || sql[at] == '_')) {
            word.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(sql[at++]))));
        }
        if (word.empty()) break;
        words.push_back(std::move(word));
    }
    return words;
}

std::string MariaDbFirstWord(std::string_view sql) {
    std::vector<std::string> words = MariaDbFirstWords(sql, 1);
    return words.empty() ? std::string() : words.front();
}

bool MariaDbJoinable(std::string_view sql) {
    static const char* const kWords[] = {"INSERT", "REPLACE", "UPDATE", "DELETE", "SELECT", "WITH"};
    const std::string word = MariaDbFirstWord(sql);
    if (std::find(std::begin(kWords), std::end(kWords), word) == std::end(kWords)) return false;
    const std::string_view body = MariaDbWithoutEnd(sql);
    // Scans the text without its trailing semicolons, so only a ";" inside the statement counts as
    // a second one.
    for (std::size_t at = 0; at < body.size();) {
        const char c = body[at];
        // Text inside quotes is skipped as a whole, so a ";", "#" or "--" there is not seen as
        // one.
        if (c == '\'' || c == '"' || c == '`') {
            // A doubled quote stays inside; a backslash may mean either, depending on sql_mode.
            std::size_t end = at + 1;
            while (true) {
                // Searches for the closing quote or a backslash; for 'it''s' the doubled quote is
                // passed and the last quote closes.
                end = body.find_first_of(std::string{c, '\\'}, end);
                // An unclosed quote rejects the statement, as a backslash does.
                if (end == std::string_view::npos || body[end] == '\\') return false;
                if (end + 1 < body.size() && body[end + 1] == c) {
                    end += 2;
                    continue;
                }
                break;
            }
            at = end + 1;
            continue;
        }
        if (c == ';') return false;
        if (const char kind = CommentAt(body, at)) {
            if (kind == '*') return false;
            // A quote inside a line comment is skipped together with the comment.
            at = CommentEnd(body, at, kind);
            // Trailing blanks were stripped, so a final "-- note\n" arrives without its newline
            // and lands here.
            if (at == std::string_view::npos) return true;  // runs to the end of the text
            continue;
        }
        ++at;
    }
    return true;
}

bool MariaDbCommitsImplicitly(std::string_view sql) {
    static const char* const kWords[] = {
        "ALTER",   "CREATE",  "DROP",   "RENAME",    "TRUNCATE", "GRANT",   "REVOKE",
        "LOCK",    "UNLOCK",  "BEGIN",  "START",     "ANALYZE",  "OPTIMIZE", "REPAIR",
        "CACHE",   "LOAD",    "FLUSH",  "RESET",     "INSTALL",  "UNINSTALL", "CHECK"};
    // Only the first two words decide; for "CREATE TEMPORARY TABLE t", words[1] is TEMPORARY.
    const std::vector<std::string> words = MariaDbFirstWords(sql, 3);
    if (words.empty()) return false;
    const std::string& word = words[0];
    if (std::find(std::begin(kWords), std::end(kWords), word) == std::end(kWords)) return false;
    // LOAD DATA and UNLOCK outside LOCK TABLES commit nothing; temporary tables neither.
    if (word == "LOAD") return words.size() > 1 && words[1] == "INDEX";
    // CHECK commits only when TABLE follows it.
    if (word == "CHECK") return words.size() > 1 && words[1] == "TABLE";
    if ((word == "CREATE" || word == "DROP") && words.size() > 1 && words[1] == "TEMPORARY")
        return false;
    return true;
}

std::vector<std::string> MariaDbNameParts(std::string_view name) {
    // Starts with one empty part, so "" gives {""} and "a." gives {"a", ""}.
    std::vector<std::string> parts(1);
    for (std::size_t at = 0; at < name.size(); ++at) {
        const char c = name[at];
        // A backquote opens quoting only at the start of a part; in "a`b" it is an ordinary
        // character.
        if (c == '`' && parts.back().empty()) {
            // A quoted part: "``" stands for one backquote.
            for (++at; at < name.size(); ++at) {
                // For "`a.b`.t" the dot inside the quotes stays in the part, giving {"a.b", "t"};
                // an unclosed quote takes the rest of the name.
                if (name[at] == '`') {
                    if (at + 1 < name.size() && name[at + 1] == '`') {
                        ++at;
                    } else {
                        // The outer loop's increment then steps over the closing backquote; text
                        // after it and before the next dot joins the same part, so "`a`b" gives
                        // "ab".
                        break;
                    }
                }
                parts.back().push_back(name[at]);
            }
        } else if (c == '.') {
            parts.emplace_back();
        } else {
            parts.back().push_back(c);
        }
    }
    return parts;
}

}  // namespace kestrow
