// Helpers for the tests that write a script for a target engine and load it back through the
// engines' own shells (sqlite3, psql) and through kestrow-cli exec.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "generate/test_support.h"
#include "support/run_program.h"

namespace kestrow::testing {

// How often `part` occurs in `text`.
inline int CountOf(std::string_view text, std::string_view part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos;
         at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// Checks that a failed run's standard error names the field and the record number on one line.
inline void ExpectNamesFieldAndRecord(const std::string& err, const std::string& field,
                                      int record) {
    const std::regex number("(^|[^0-9.])" + std::to_string(record) + "([^0-9.]|$)");
    std::size_t start = 0;
    while (start < err.size()) {
        std::size_t end = err.find('\n', start);
        if (end == std::string::npos) end = err.size();
        const std::string line = err.substr(start, end - start);
        if (line.find(field) != std::string::npos && std::regex_search(line, number)) return;
        start = end + 1;
    }
    ADD_FAILURE() << "no line names the field " << field << " and the record " << record << " in:\n"
                  << err;
}

// ---- Text forms for comparing values across engines

// The shortest text that reads back as `value`; the infinities as "Infinity" and "-Infinity".
inline std::string RealText(double value) {
    if (value == std::numeric_limits<double>::infinity()) return "Infinity";
    if (value == -std::numeric_limits<double>::infinity()) return "-Infinity";
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

inline std::string HexBytes(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex = "\\x";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

// A row of cells as texts, std::nullopt standing for NULL.
using TCells = std::vector<std::optional<std::string>>;

// The mariadb client's batch output (tabs between cells, NULL for a null) as cells; the cell at
// `realColumn` (counted from 0), a double, in its shortest exact form.
inline std::vector<TCells> BatchRows(const std::string& out, int realColumn = -1) {
    std::vector<TCells> rows;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        TCells& row = rows.emplace_back();
        std::size_t cell = start;
        while (true) {
            std::size_t tab = out.find('\t', cell);
            if (tab == std::string::npos || tab > end) tab = end;
            const std::string text = out.substr(cell, tab - cell);
            if (text == "NULL") {
                row.push_back(std::nullopt);
            } else if (static_cast<int>(row.size()) == realColumn) {
                row.push_back(RealText(std::strtod(text.c_str(), nullptr)));
            } else {
                row.push_back(text);
            }
            if (tab == end) break;
            cell = tab + 1;
        }
        start = end + 1;
    }
    return rows;
}

// ---- SQLite through its C library (for setting up and reading back; loading goes through the
// shell)

class SqliteFile {
  public:
    explicit SqliteFile(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
            const std::string message = sqlite3_errmsg(db_);
            sqlite3_close(db_);
            throw std::runtime_error("cannot open " + path + ": " + message);
        }
    }
    ~SqliteFile() { sqlite3_close(db_); }
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    void Exec(const std::string& sql) const {
        char* error = nullptr;
        const int result = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
        const std::string message = error != nullptr ? error : "";
        sqlite3_free(error);
        if (result != SQLITE_OK) throw std::runtime_error(message + " in: " + sql);
    }

    // The rows of a query, each cell as the text PostgreSQL would print for it: integers in
    // decimal, reals in their shortest exact form, texts as they are, blobs as \x and hex.
    std::vector<TCells> Rows(const std::string& sql) const {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
        std::vector<TCells> rows;
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            TCells& row = rows.emplace_back();
            for (int i = 0; i < sqlite3_column_count(statement); ++i)
                row.push_back(Cell(statement, i));
        }
        sqlite3_finalize(statement);
        if (step != SQLITE_DONE) throw std::runtime_error(std::string(sqlite3_errmsg(db_)));
        return rows;
    }

    // The first cell of the first row as text, "NULL" for a null.
    std::string Scalar(const std::string& sql) const {
        const std::vector<TCells> rows = Rows(sql);
        if (rows.empty() || rows.front().empty()) return "<no row>";
        return rows.front().front().value_or("NULL");
    }

  private:
    static std::optional<std::string> Cell(sqlite3_stmt* statement, int column) {
        switch (sqlite3_column_type(statement, column)) {
            case SQLITE_NULL:
                return std::nullopt;
            case SQLITE_INTEGER:
                return std::to_string(sqlite3_column_int64(statement, column));
            case SQLITE_FLOAT:
                return RealText(sqlite3_column_double(statement, column));
            case SQLITE_BLOB: {
                const auto* bytes =
                    static_cast<const char*>(sqlite3_column_blob(statement, column));
                return HexBytes(std::string_view(
                    bytes != nullptr ? bytes : "",
                    static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
            }
            default: {
                const auto* text =
                    reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
                return std::string(
                    text != nullptr ? text : "",
                    static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
            }
        }
    }

    sqlite3* db_ = nullptr;
};

// "SELECT quote(a), quote(b), ... FROM table ORDER BY id": every value with its storage class,
// exactly, as SQLite itself spells it.
inline std::vector<TCells> QuotedRows(const std::string& path, const std::string& table) {
    const SqliteFile file(path);
    std::string columns;
    for (const TCells& row : file.Rows("SELECT name FROM pragma_table_info('" + table + "')")) {
        std::string name;
        for (const char c : row.at(0).value_or("")) {
            name += c;
            if (c == '"') name += '"';
        }
        columns += (columns.empty() ? "quote(\"" : ", quote(\"") + name + "\")";
    }
    return file.Rows("SELECT " + columns + " FROM \"" + table + "\" ORDER BY id");
}

// Every code point from `first` to `last` in UTF-8.
inline std::string CodePoints(int first, int last) {
    std::string text;
    for (int code = first; code <= last; ++code) {
        if (code < 0x80) {
            text += static_cast<char>(code);
        } else {
            text += static_cast<char>(0xC0 | code >> 6);
            text += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return text;
}

// The bytes of `text` as hex digits, for X'..' and decode(.., 'hex').
inline std::string HexDigits(std::string_view text) {
    return HexBytes(text).substr(2);
}

// Every byte value from 0 to 255.
inline std::string AllBytes() {
    std::string bytes;
    for (int byte = 0; byte < 256; ++byte) bytes += static_cast<char>(byte);
    return bytes;
}

// ---- Canonical forms, for comparing a value that crossed from one engine to the other

// How a column's values are compared. Both sides come as the text PostgreSQL prints (see
// SqliteFile::Rows).
enum class TValueKind {
    Exact,    // integers, texts, bytes, dates and times: the same text
    Real,     // the same double
    Real4,    // the same single-precision number (a float4 kept as a double in SQLite)
    Numeric,  // the same double: SQLite keeps a decimal as the nearest INTEGER or REAL
    Boolean,  // 1/0 in SQLite, t/f in PostgreSQL
    Instant,  // a timestamp with a UTC offset: the same moment, whatever the offset
};

// Microseconds since 1970-01-01 UTC of "YYYY-MM-DD HH:MM:SS[.ffffff][+-HH[:MM[:SS]]]", or the
// text itself when it has another form.
inline std::string InstantText(const std::string& text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &year, &month, &day, &hour, &minute,
                    &second, &used) != 6) {
        return text;
    }
    std::int64_t micros = 0;
    std::size_t at = static_cast<std::size_t>(used);
    if (at < text.size() && text[at] == '.') {
        int digits = 0;
        for (++at; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
            if (digits++ < 6) micros = micros * 10 + (text[at] - '0');
        }
        for (; digits < 6; ++digits) micros *= 10;
    }
    std::int64_t offset = 0;
    if (at < text.size()) {
        const int sign = text[at] == '-' ? -1 : 1;
        int parts[3] = {0, 0, 0};
        std::sscanf(text.c_str() + at + 1, "%2d:%2d:%2d", &parts[0], &parts[1], &parts[2]);
        offset = sign * ((parts[0] * 60 + parts[1]) * 60 + parts[2]);
    }
    // Days from the civil date (proleptic Gregorian).
    const int y = month <= 2 ? year - 1 : year;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const std::int64_t days = std::int64_t{era} * 146097 + dayOfEra - 719468;
    const std::int64_t seconds = days * 86400 + (hour * 60 + minute) * 60 + second - offset;
    return std::to_string(seconds * 1'000'000 + micros);
}

inline std::string CanonicalValue(TValueKind kind, const std::optional<std::string>& cell) {
    if (!cell) return "NULL";
    const std::string& text = *cell;
    switch (kind) {
        case TValueKind::Real:
        case TValueKind::Numeric:
            return RealText(std::strtod(text.c_str(), nullptr));
        case TValueKind::Real4: {
            const auto value = static_cast<float>(std::strtod(text.c_str(), nullptr));
            char out[32];
            return std::string(out, std::to_chars(out, out + sizeof out, value).ptr);
        }
        case TValueKind::Boolean:
            return text == "t" || text == "1" ? "1" : text == "f" || text == "0" ? "0" : "?" + text;
        case TValueKind::Instant:
            return InstantText(text);
        default:
            return "'" + text + "'";
    }
}

// The rows in canonical form, column by column.
inline std::vector<std::vector<std::string>> CanonicalRows(const std::vector<TCells>& rows,
                                                           const std::vector<TValueKind>& kinds) {
    std::vector<std::vector<std::string>> canonical;
    for (const TCells& row : rows) {
        std::vector<std::string>& out = canonical.emplace_back();
        for (std::size_t i = 0; i < row.size(); ++i)
            out.push_back(CanonicalValue(i < kinds.size() ? kinds[i] : TValueKind::Exact, row[i]));
    }
    return canonical;
}

// The table "everything" on SQLite: every type its driver tells apart, and two column names that
// need quotes.
inline constexpr const char* kSqliteEverything =
    "CREATE TABLE everything(id INTEGER PRIMARY KEY, i2 SMALLINT, i8 BIGINT, r DOUBLE,"
    " n NUMERIC(38,20), s VARCHAR(400), m TEXT, b BLOB, f BOOLEAN, d DATE, t TIME, ts TIMESTAMP,"
    " \"order\" INTEGER, \"Two Words\" TEXT);";

// The hard values: type limits, subnormal and 17-digit doubles, the infinities, decimals with 20
// places (a NUMERIC column keeps them as INTEGER or REAL), every code point from 1 to 255, the
// characters script runners cut at or substitute, empty texts and blobs, NULLs, the first and the
// last day, microseconds.
inline std::string SqliteEverythingRows() {
    return "INSERT INTO everything VALUES"
           " (1, -32768, -9223372036854775808, 5e-324, '0.12345678901234567890',"
           "  CAST(X'" +
           HexDigits(CodePoints(1, 127)) +
           "' AS TEXT),"
           "  CAST(X'" +
           HexDigits(CodePoints(128, 255)) +
           "' AS TEXT),"
           "  X'" +
           HexDigits(AllBytes()) +
           "', 0, '0001-01-01', '00:00:00',"
           "  '0001-01-01 00:00:00', 1, 'x'),"
           " (2, 32767, 9223372036854775807, 2.2250738585072009e-308,"
           "  '-123456789.12345678901234567890', ';', 'a' || char(10) || '/' || char(10) || 'b',"
           "  X'', 1, '9999-12-31', '23:59:59.999999', '9999-12-31 23:59:59.999999', 2, ''),"
           " (3, 0, 0, 1e999, '42', 'it''s \"quoted\" `x` [y]',"
           "  'back\\slash -- /* :name $1 ? @p' || char(13, 10) || 'end', X'3b0a2f0a', NULL,"
           "  '2024-02-29', '12:34:56.5', '2024-02-29 12:34:56.123456', NULL, 'y'),"
           " (4, NULL, 1, -1e999, '0.00000000000000000001', '', '', NULL, 0, '1970-01-01',"
           "  '00:00:00.000001', '1970-01-01 00:00:00.000001', -1, NULL),"
           " (5, -1, -1, 0.30000000000000004, '99999999999.99999999999999999999', 'GO',"
           "  char(10) || '/' || char(10), X'00', 1, NULL, NULL, NULL, 0, 'z'),"
           " (6, 1, 2, 1.7976931348623157e308, 123.25, 'tab' || char(9) || 'end',"
           "  '--' || char(10) || ';', X'ff', NULL, '2000-01-01', '12:00:00', '2000-01-01 "
           "12:00:00',"
           "  3, 'end;'),"
           " (7, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);";
}
inline constexpr int kSqliteEverythingRows = 7;

// Integers past 2^53, which no double holds, in SQLite columns of types read as floats (NUMERIC,
// DECIMAL and MONEY without precision, and a column without a type whose first value is a real)
// and as a decimal (NUMERIC(20,0)). Record 1 holds reals only.
inline constexpr const char* kSqliteWideIntegers =
    "CREATE TABLE wide(id INTEGER PRIMARY KEY, n NUMERIC, d DECIMAL, m MONEY, u,"
    " x NUMERIC(20,0));"
    "INSERT INTO wide VALUES"
    " (1, 1.5, 0.1, 12.34, 2.5, 7),"
    " (2, 12345678901234567, -9223372036854775808, 9223372036854775807, 12345678901234567,"
    "  12345678901234567),"
    " (3, 9007199254740993, -9007199254740993, 42, -12345678901234567, -9223372036854775808);";

}  // namespace kestrow::testing
