// SQLite as a target: numbers are 64-bit integers or doubles, texts keep every byte, and
// unquoted names keep their case.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sqlite_real.h"
#include "target_literal.h"

namespace kestrow {

namespace {

// SQLite's keywords, upper case and sorted. A keyword as a column name is quoted, also where
// SQLite would take it as a name.
constexpr std::array<std::string_view, 147> kSqliteKeywords = {"ABORT",
                                                               "ACTION",
                                                               "ADD",
                                                               "AFTER",
                                                               "ALL",
                                                               "ALTER",
                                                               "ALWAYS",
                                                               "ANALYZE",
                                                               "AND",
                                                               "AS",
                                                               "ASC",
                                                               "ATTACH",
                                                               "AUTOINCREMENT",
                                                               "BEFORE",
                                                               "BEGIN",
                                                               "BETWEEN",
                                                               "BY",
                                                               "CASCADE",
                                                               "CASE",
                                                               "CAST",
                                                               "CHECK",
                                                               "COLLATE",
                                                               "COLUMN",
                                                               "COMMIT",
                                                               "CONFLICT",
                                                               "CONSTRAINT",
                                                               "CREATE",
                                                               "CROSS",
                                                               "CURRENT",
                                                               "CURRENT_DATE",
                                                               "CURRENT_TIME",
                                                               "CURRENT_TIMESTAMP",
                                                               "DATABASE",
                                                               "DEFAULT",
                                                               "DEFERRABLE",
                                                               "DEFERRED",
                                                               "DELETE",
                                                               "DESC",
                                                               "DETACH",
                                                               "DISTINCT",
                                                               "DO",
                                                               "DROP",
                                                               "EACH",
                                                               "ELSE",
                                                               "END",
                                                               "ESCAPE",
                                                               "EXCEPT",
                                                               "EXCLUDE",
                                                               "EXCLUSIVE",
                                                               "EXISTS",
                                                               "EXPLAIN",
                                                               "FAIL",
                                                               "FILTER",
                                                               "FIRST",
                                                               "FOLLOWING",
                                                               "FOR",
                                                               "FOREIGN",
                                                               "FROM",
                                                               "FULL",
                                                               "GENERATED",
                                                               "GLOB",
                                                               "GROUP",
                                                               "GROUPS",
                                                               "HAVING",
                                                               "IF",
                                                               "IGNORE",
                                                               "IMMEDIATE",
                                                               "IN",
                                                               "INDEX",
                                                               "INDEXED",
                                                               "INITIALLY",
                                                               "INNER",
                                                               "INSERT",
                                                               "INSTEAD",
                                                               "INTERSECT",
                                                               "INTO",
                                                               "IS",
                                                               "ISNULL",
                                                               "JOIN",
                                                               "KEY",
                                                               "LAST",
                                                               "LEFT",
                                                               "LIKE",
                                                               "LIMIT",
                                                               "MATCH",
                                                               "MATERIALIZED",
                                                               "NATURAL",
                                                               "NO",
                                                               "NOT",
                                                               "NOTHING",
                                                               "NOTNULL",
                                                               "NULL",
                                                               "NULLS",
                                                               "OF",
                                                               "OFFSET",
                                                               "ON",
                                                               "OR",
                                                               "ORDER",
                                                               "OTHERS",
                                                               "OUTER",
                                                               "OVER",
                                                               "PARTITION",
                                                               "PLAN",
                                                               "PRAGMA",
                                                               "PRECEDING",
                                                               "PRIMARY",
                                                               "QUERY",
                                                               "RAISE",
                                                               "RANGE",
                                                               "RECURSIVE",
                                                               "REFERENCES",
                                                               "REGEXP",
                                                               "REINDEX",
                                                               "RELEASE",
                                                               "RENAME",
                                                               "REPLACE",
                                                               "RESTRICT",
                                                               "RETURNING",
                                                               "RIGHT",
                                                               "ROLLBACK",
                                                               "ROW",
                                                               "ROWS",
                                                               "SAVEPOINT",
                                                               "SELECT",
                                                               "SET",
                                                               "TABLE",
                                                               "TEMP",
                                                               "TEMPORARY",
                                                               "THEN",
                                                               "TIES",
                                                               "TO",
                                                               "TRANSACTION",
                                                               "TRIGGER",
                                                               "UNBOUNDED",
                                                               "UNION",
                                                               "UNIQUE",
                                                               "UPDATE",
                                                               "USING",
                                                               "VACUUM",
                                                               "VALUES",
                                                               "VIEW",
                                                               "VIRTUAL",
                                                               "WHEN",
                                                               "WHERE",
                                                               "WINDOW",
                                                               "WITH",
                                                               "WITHOUT"};

// Decimal digits that every double tells apart.
constexpr int kDoubleDigits = 15;

// Digits of a number text from its first non-zero one, the exponent left out.
int SignificantDigits(std::string_view text) {
    // Leading zeros are skipped, but every zero after the first non-zero digit counts, trailing
    // ones included. Signs and the point are not counted. For example, "-0.00120e5" gives 3 (1, 2,
    // 0) and "1.500" gives 4.
    int count = 0;
    for (const char c : text) {
        // Stopping at the exponent keeps digits such as the 5 in "1e5" out of the count.
        if (c == 'e' || c == 'E') break;
        if (c >= '1' && c <= '9') {
            ++count;
        } else if (c == '0' && count > 0) {
            ++count;
        }
    }
    return count;
}

// Whether a number text may stand for a whole number: it has an exponent, or no digit but zeros
// after its point.
bool MayBeWhole(std::string_view text) {
    // With no point the text passes, so "12" and "1e5" both count as possibly whole. Whether they
    // really are is settled later by the reduced form.
    const std::size_t point = text.find('.');
    if (point == std::string_view::npos) return true;
    // Scans only up to the exponent. "12.000" passes, "12.50" fails at the 5, and "1.2e3" passes
    // on reaching the e, because the exponent may shift the fraction away.
    for (std::size_t at = point + 1; at < text.size(); ++at) {
        if (text[at] == 'e' || text[at] == 'E') return true;
        if (text[at] != '0') return false;
    }
    // A point followed by nothing or only zeros, as in "12." or "3.00", is whole.
    return true;
}

// Takes the text only when from_chars consumes all of it as a signed 64-bit integer. A value past
// the int64 range reports an error, so "9223372036854775808" fails.
bool IsWholeInt64(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// A decimal text is written in the first of these forms that fits: an integer as written, an
// integer rebuilt from a whole value in another form, an infinity or NaN, a real of up to 15
// significant digits, or a longer real only when a double holds it exactly. Anything else throws
// EValueNotHeld.
void AppendSqliteDecimal(std::string& out, std::string_view text) {
    // Texts already in plain int64 form are copied byte for byte, so integer columns keep their
    // exact values.
    if (IsWholeInt64(text)) {
        out.append(text);
        return;
    }
    // IsNumberText is checked first because MayBeWhole accepts any text without a point.
    if (IsNumberText(text) && MayBeWhole(text)) {
        // A whole number in another form ("12.000", "1.2e3") as an integer, when it fits one.
        const TDecimalNumber number = ReduceNumber(text);
        // A negative exponent leaves a fraction, so it is not taken here. The 19-digit cap matches
        // the length of the largest int64 (9223372036854775807) and keeps the rebuilt string
        // short. IsWholeInt64 still checks the range below.
        if (number.exponent >= 0 && number.digits.size() + number.exponent <= 19) {
            // The value is rebuilt as its digits followed by exponent zeros. For example, if
            // ReduceNumber yields digits "12" with exponent 2, this gives "1200".
            std::string whole = number.negative ? "-" : "";
            whole.append(number.digits).append(static_cast<std::size_t>(number.exponent), '0');
            // With no digits the value is zero, and the string becomes "0" with any "-" dropped.
            if (number.digits.empty()) whole = "0";
            // A 19-digit text above the int64 maximum fails here and falls through to the real
            // forms below.
            if (IsWholeInt64(whole)) {
                out.append(whole);
                return;
            }
        }
    }
    // These three texts are matched exactly and converted with strtod, which reads "Infinity" and
    // "NaN". AppendSqliteReal then chooses how SQLite sees the result.
    if (text == "Infinity" || text == "-Infinity" || text == "NaN") {
        AppendSqliteReal(out, std::strtod(std::string(text).c_str(), nullptr));
        return;
    }
    // The result of from_chars is not checked. If parsing fails, the value stays 0, and the digit
    // count and the comparison below decide what happens.
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    // Both conditions must hold. Non-number texts skip this path even when short, and go on to the
    // throw below.
    if (IsNumberText(text) && SignificantDigits(text) <= kDoubleDigits) {
        // Decimals of up to 15 digits are told apart by the doubles nearest them.
        AppendSqliteReal(out, value);
        return;
    }
    // A copy of the text is kept so the error message can include it.
    const std::string copy(text);
    // 64 bytes is more than the shortest round-trip text of any double needs.
    char shortest[64];
    // to_chars with no format gives the shortest text that reads back as the same double. This is
    // the form compared against the input.
    const char* end = std::to_chars(shortest, shortest + sizeof shortest, value).ptr;
    // More than 15 significant digits pass only when the reduced input equals the reduced shortest
    // text of its nearest double, meaning the double names the same digits. Otherwise the
    // conversion would change the value.
    if (!IsNumberText(text) ||
        !(ReduceNumber(text) == ReduceNumber(std::string_view(shortest, end - shortest)))) {
        // The message quotes the original text so the unholdable value can be found in the source.
        throw EValueNotHeld("the decimal " + copy + ", which an SQLite number cannot hold exactly");
    }
    AppendSqliteReal(out, value);
}

// Codes in one call of SQLite's char(), well below its limit on arguments.
constexpr TTextChain kSqliteChain{"char(", 100, nullptr};

// Provides the SQLite forms of every value kind and name, plus the key-check, conflict and drop
// statements, for the generator to call through TTargetDialect.
class TSqliteDialect final : public TTargetDialect {
  public:
    // No identity clause nor key counter: a one-column INTEGER PRIMARY KEY is the row id, which
    // takes the number after the largest by itself.
    TTargetEngine Engine() const override { return TTargetEngine::Sqlite; }
    // Texts are written through AppendChainedText with the char( chain declared above, at most 100
    // codes per call.
    void AppendText(std::string& out, std::string_view text) const override {
        AppendChainedText(out, text, kSqliteChain);
    }
    // Reals share AppendSqliteReal with the decimal path, so a double comes out the same whichever
    // route reaches it.
    void AppendReal(std::string& out, double value) const override { AppendSqliteReal(out, value); }
    // Decimal texts become an integer or a real as AppendSqliteDecimal decides, and may throw
    // EValueNotHeld.
    void AppendDecimal(std::string& out, std::string_view text) const override {
        AppendSqliteDecimal(out, text);
    }
    // Booleans are written as the integers 1 and 0.
    void AppendBoolean(std::string& out, bool value) const override {
        out.push_back(value ? '1' : '0');
    }
    // Bytes are written as a hex literal through AppendHexLiteral.
    void AppendBlob(std::string& out, std::string_view bytes) const override {
        AppendHexLiteral(out, bytes);
    }
    // A keyword is quoted also where SQLite would take it as a name.
    std::string ColumnName(std::string_view name) const override {
        // A name is left bare only when IsPlainName accepts it and it is absent from
        // kSqliteKeywords. Anything else goes through QuotedName with double quotes.
        if (IsPlainName(name, true) && !IsKeywordOf(name, kSqliteKeywords)) {
            return std::string(name);
        }
        return QuotedName(name, '"');
    }
    void AppendConflictClause(std::string& out, const std::vector<std::string>& key,
                              const std::vector<std::string>& updated) const override {
        // Key and updated columns are passed unchanged to the shared ON CONFLICT writer.
        AppendOnConflictClause(out, key, updated);
    }
    // SQLite cannot add a key to a table: the keys go into CREATE TABLE, and the load switches
    // the checking off (a switch that only works outside a transaction, so at the head of every
    // part), as a dump of SQLite's own shell does. The check at the end fails on a row without
    // its parent and leaves the checking on.
    bool AddsKeysAfterRows() const override { return false; }
    std::string_view KeyChecksOff() const override { return "PRAGMA foreign_keys = OFF;"; }
    // Each statement ends with ";\r\n". The final switch-on is followed by one more "\r\n", which
    // leaves a blank line.
    void AppendKeyCheck(std::string& out, const std::vector<std::string>& tables) const override {
        constexpr std::string_view kEnd = ";\r\n";
        // With no tables there is nothing to count, so the checking is only switched back on.
        if (tables.empty()) {
            out.append("PRAGMA foreign_keys = ON").append(kEnd).append("\r\n");
            return;
        }
        // A table left over from an earlier run that stopped is dropped first, so the CREATE below
        // cannot fail on it.
        out.append("DROP TABLE IF EXISTS temp.kestrow_key_check").append(kEnd);
        // The CHECK requires every inserted count to be 0. The constraint's name is what an error
        // shows when a count is not 0.
        out.append(
               "CREATE TEMP TABLE kestrow_key_check(violations INTEGER "
               "CONSTRAINT \"foreign keys hold\" CHECK (violations = 0))")
            .append(kEnd);
        for (const std::string& table : tables) {
            out.append(
                "INSERT INTO temp.kestrow_key_check SELECT count(*) FROM "
                "pragma_foreign_key_check(");
            AppendText(out, table);
            out.append(")").append(kEnd);
        }
        // The temp table is dropped once every count has passed, before checking is switched back
        // on.
        out.append("DROP TABLE temp.kestrow_key_check").append(kEnd);
        out.append("PRAGMA foreign_keys = ON").append(kEnd).append("\r\n");
    }
    // One table a statement; the keys are not checked while they drop (KeyChecksOff).
    void AppendDropTables(std::string& out, const std::vector<std::string>& tables) const override {
        // Table names are appended as given, with no quoting here. Each table gets its own IF
        // EXISTS, so a missing table does not stop the others.
        for (const std::string& table : tables) {
            out.append("DROP TABLE IF EXISTS ").append(table).append(";\r\n");
        }
        // The trailing blank line separates this block from the next statements.
        out.append("\r\n");
    }
};

}  // namespace

// One dialect object is built on the first call; C++ initialises the local static once, even
// across threads. Every later call, including each registry lookup of "sqlite", returns that same
// object.
const TTargetDialect& SqliteDialect() {
    static const TSqliteDialect dialect;
    return dialect;
}

}  // namespace kestrow
