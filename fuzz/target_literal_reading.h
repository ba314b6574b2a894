// Reading back the literals written for a target engine: SQLite's are evaluated by a real
// in-memory SQLite; PostgreSQL's are taken apart as its parser reads them, and refused when they
// hold anything a script runner cuts at.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrow::fuzz {

// One value as SQLite gives it back, with its storage class.
struct TSqliteValue {
    int type = SQLITE_NULL;
    std::string bytes;  // a text or a blob
    double real = 0;
    std::int64_t integer = 0;
};

// An in-memory SQLite database evaluating expressions with "SELECT e1, e2, ...".
class TSqliteEvaluator {
  public:
    TSqliteEvaluator() { sqlite3_open(":memory:", &db_); }
    ~TSqliteEvaluator() { sqlite3_close(db_); }
    TSqliteEvaluator(const TSqliteEvaluator&) = delete;
    TSqliteEvaluator& operator=(const TSqliteEvaluator&) = delete;

    // The value of each expression, or nothing with the reason in `error`. The expressions must
    // make up the whole statement: text left after it counts as an error.
    std::optional<std::vector<TSqliteValue>> Evaluate(const std::vector<std::string>& expressions,
                                                      std::string& error) {
        std::string sql = "SELECT ";
        for (std::size_t i = 0; i < expressions.size(); ++i) {
            if (i > 0) sql += ", ";
            sql += expressions[i];
        }
        return Run(sql, static_cast<int>(expressions.size()), error);
    }
    std::optional<TSqliteValue> Evaluate(std::string_view expression, std::string& error) {
        auto values = Evaluate(std::vector<std::string>{std::string(expression)}, error);
        if (!values) return std::nullopt;
        return std::move(values->front());
    }
    // The name SQLite gives to a result column named with `quotedName`.
    std::optional<std::string> ColumnName(std::string_view quotedName, std::string& error) {
        sqlite3_stmt* statement = Prepare("SELECT 1 AS " + std::string(quotedName), error);
        if (statement == nullptr) return std::nullopt;
        std::string name = sqlite3_column_name(statement, 0);
        sqlite3_finalize(statement);
        return name;
    }

  private:
    sqlite3_stmt* Prepare(const std::string& sql, std::string& error) {
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, &tail) !=
            SQLITE_OK) {
            error = sqlite3_errmsg(db_);
            return nullptr;
        }
        if (statement == nullptr || tail != sql.data() + sql.size()) {
            sqlite3_finalize(statement);
            error = "the expressions do not make up the whole statement";
            return nullptr;
        }
        return statement;
    }

    std::optional<std::vector<TSqliteValue>> Run(const std::string& sql, int columns,
                                                 std::string& error) {
        sqlite3_stmt* statement = Prepare(sql, error);
        if (statement == nullptr) return std::nullopt;
        if (sqlite3_step(statement) != SQLITE_ROW || sqlite3_column_count(statement) != columns) {
            error = sqlite3_errmsg(db_);
            sqlite3_finalize(statement);
            return std::nullopt;
        }
        std::vector<TSqliteValue> values(static_cast<std::size_t>(columns));
        for (int i = 0; i < columns; ++i) {
            TSqliteValue& value = values[static_cast<std::size_t>(i)];
            value.type = sqlite3_column_type(statement, i);
            if (value.type == SQLITE_FLOAT) value.real = sqlite3_column_double(statement, i);
            if (value.type == SQLITE_INTEGER) value.integer = sqlite3_column_int64(statement, i);
            if (value.type == SQLITE_TEXT || value.type == SQLITE_BLOB) {
                const void* data = value.type == SQLITE_TEXT
                                       ? static_cast<const void*>(sqlite3_column_text(statement, i))
                                       : sqlite3_column_blob(statement, i);
                const int size = sqlite3_column_bytes(statement, i);
                if (size > 0) {
                    value.bytes.assign(static_cast<const char*>(data),
                                       static_cast<std::size_t>(size));
                }
            }
        }
        sqlite3_finalize(statement);
        return values;
    }

    sqlite3* db_ = nullptr;
};

// Whether a literal keeps clear of what a script runner cuts at or chokes on: no ";", no line
// break, no NUL, and no other control character but those `allowed` names.
inline bool RunnerSafe(std::string_view literal, std::string_view allowed = {}) {
    for (const char c : literal) {
        if (c == ';') return false;
        if (static_cast<unsigned char>(c) < 32 &&
            (c == '\n' || c == '\r' || c == '\0' || allowed.find(c) == std::string_view::npos)) {
            return false;
        }
    }
    return true;
}

namespace detail {

inline void SkipBlanks(std::string_view& rest) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
}

inline void PutUtf8(std::string& out, unsigned long code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// One '...' piece ('' standing for a quote) off the front of `rest`, appended to `out`.
inline bool ReadQuoted(std::string_view& rest, std::string& out) {
    if (rest.empty() || rest.front() != '\'') return false;
    for (std::size_t i = 1; i < rest.size(); ++i) {
        if (rest[i] != '\'') {
            out.push_back(rest[i]);
        } else if (i + 1 < rest.size() && rest[i + 1] == '\'') {
            out.push_back('\'');
            ++i;
        } else {
            rest.remove_prefix(i + 1);
            return true;
        }
    }
    return false;  // no closing quote
}

// One chr(n) piece, n a decimal code point (1 to 0x10FFFF), appended to `out` in UTF-8.
inline bool ReadChr(std::string_view& rest, std::string& out) {
    if (rest.substr(0, 4) != "chr(") return false;
    rest.remove_prefix(4);
    unsigned long code = 0;
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9' && digits < 8) {
        code = code * 10 + static_cast<unsigned long>(rest[digits] - '0');
        ++digits;
    }
    if (digits == 0 || (digits > 1 && rest.front() == '0') || digits >= rest.size() ||
        rest[digits] != ')' || code == 0 || code > 0x10FFFF) {
        return false;
    }
    rest.remove_prefix(digits + 1);
    PutUtf8(out, code);
    return true;
}

}  // namespace detail

namespace detail {

// Pieces joined with "||", a piece being '...', chr(n) or such a join in parentheses. Returns the
// depth of the expression tree the engine builds from it (one level for a piece, one more for
// every "||" above it; "||" groups from the left), or -1 when malformed.
inline int ReadJoin(std::string_view& rest, std::string& text, int nesting) {
    constexpr int kMaxNesting = 64;
    int depth = 0;
    for (int pieces = 0;; ++pieces) {
        SkipBlanks(rest);
        int pieceDepth = 1;
        if (!rest.empty() && rest.front() == '(' && nesting < kMaxNesting) {
            rest.remove_prefix(1);
            pieceDepth = ReadJoin(rest, text, nesting + 1);
            SkipBlanks(rest);
            if (pieceDepth < 0 || rest.empty() || rest.front() != ')') return -1;
            rest.remove_prefix(1);
        } else if (!rest.empty() && rest.front() == '\'') {
            if (!ReadQuoted(rest, text)) return -1;
        } else if (!ReadChr(rest, text)) {
            return -1;
        }
        // Each "||" joins what came before it with the next piece.
        depth = pieces == 0 ? pieceDepth : std::max(depth, pieceDepth) + 1;
        SkipBlanks(rest);
        if (rest.substr(0, 2) != "||") return depth;
        rest.remove_prefix(2);
    }
}

}  // namespace detail

// The text a PostgreSQL text literal stands for: '...' pieces and chr(n) joined with "||" (in
// parentheses or not). Nothing when it is malformed or not runner-safe, a raw control character
// but TAB counting as unsafe: those are written as chr(n). `depth` receives the depth of the
// expression tree the server builds from it, which its parser limits.
inline std::optional<std::string> ReadPostgresText(std::string_view literal, int* depth = nullptr) {
    if (!RunnerSafe(literal, "\t")) return std::nullopt;
    std::string text;
    std::string_view rest = literal;
    const int treeDepth = detail::ReadJoin(rest, text, 0);
    if (treeDepth < 0 || !rest.empty()) return std::nullopt;
    if (depth != nullptr) *depth = treeDepth;
    return text;
}

// Expressions deeper than this are refused by SQLite and may exhaust PostgreSQL's stack.
constexpr int kMaxExpressionDepth = 1000;

// The bytes of a PostgreSQL bytea literal '\x..' with lower-case hex digits.
inline std::optional<std::string> ReadPostgresBytea(std::string_view literal) {
    if (literal.size() < 4 || literal.substr(0, 3) != "'\\x" || literal.back() != '\'') {
        return std::nullopt;
    }
    const std::string_view hex = literal.substr(3, literal.size() - 4);
    if (hex.size() % 2 != 0) return std::nullopt;
    const auto nibble = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = nibble(hex[i]);
        const int low = nibble(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

// The name a PostgreSQL column reference stands for: a double-quoted name ("" for a quote) as it
// stands, or a plain lower-case identifier.
inline std::optional<std::string> ReadPostgresName(std::string_view reference) {
    if (!reference.empty() && reference.front() == '"') {
        if (reference.size() < 3 || reference.back() != '"') return std::nullopt;
        std::string name;
        const std::string_view inner = reference.substr(1, reference.size() - 2);
        for (std::size_t i = 0; i < inner.size(); ++i) {
            if (inner[i] == '"' && (++i == inner.size() || inner[i] != '"')) return std::nullopt;
            name.push_back(inner[i]);
        }
        return name;
    }
    if (reference.empty() || (reference.front() >= '0' && reference.front() <= '9')) {
        return std::nullopt;
    }
    for (const char c : reference) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
        if (!plain) return std::nullopt;
    }
    if (reference.front() == '$') return std::nullopt;
    return std::string(reference);
}

// The double a PostgreSQL float8 literal stands for: a bare decimal number, or one of 'NaN',
// 'Infinity', '-Infinity' and '-0' quoted.
inline std::optional<double> ReadPostgresReal(std::string_view literal) {
    if (literal == "'NaN'") return std::numeric_limits<double>::quiet_NaN();
    if (literal == "'Infinity'") return std::numeric_limits<double>::infinity();
    if (literal == "'-Infinity'") return -std::numeric_limits<double>::infinity();
    if (literal == "'-0'") return -0.0;
    if (literal.empty()) return std::nullopt;
    for (const char c : literal) {
        const bool numeric =
            (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+';
        if (!numeric) return std::nullopt;
    }
    const std::string text(literal);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || std::isinf(value)) return std::nullopt;
    return value;
}

// The bits of a double, so that -0 and 0, and every NaN, are told apart.
inline std::uint64_t DoubleBits(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace kestrow::fuzz
