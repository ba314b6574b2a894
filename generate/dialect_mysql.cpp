// MySQL and MariaDB as a target. A script loads the same whatever the server's settings:
// - no backslash in a literal (NO_BACKSLASH_ESCAPES changes what one means), no double-quoted
//   name (ANSI_QUOTES makes it a text) and no "||" (PIPES_AS_CONCAT makes it a join): texts are
//   joined with CONCAT() and names quoted with backticks;
// - a text that is not plain ASCII carries its character set (_utf8mb4'..'), so that the
//   connection's character set does not change its bytes;
// - the script starts by setting the session's time zone to UTC, so that a TIMESTAMP column gets
//   the instant the source gave.
// Bytes that a text literal may not hold as they are (control characters but TAB, ";" and the
// backslash) are written as hex (_utf8mb4 X'0a'). Neither server keeps NaN, an infinity or -0 in
// a DOUBLE column.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "target_literal.h"
#include "utf8_text.h"

namespace kestrow {

namespace {

// The reserved words of MariaDB and of MySQL 8, upper case and sorted; a column name that is one
// is quoted.
constexpr std::array<std::string_view, 281> kMysqlKeywords = {"ACCESSIBLE",
                                                              "ADD",
                                                              "ALL",
                                                              "ALTER",
                                                              "ANALYZE",
                                                              "AND",
                                                              "AS",
                                                              "ASC",
                                                              "ASENSITIVE",
                                                              "BEFORE",
                                                              "BETWEEN",
                                                              "BIGINT",
                                                              "BINARY",
                                                              "BLOB",
                                                              "BOTH",
                                                              "BY",
                                                              "CALL",
                                                              "CASCADE",
                                                              "CASE",
                                                              "CHANGE",
                                                              "CHAR",
                                                              "CHARACTER",
                                                              "CHECK",
                                                              "COLLATE",
                                                              "COLUMN",
                                                              "CONDITION",
                                                              "CONSTRAINT",
                                                              "CONTINUE",
                                                              "CONVERT",
                                                              "CREATE",
                                                              "CROSS",
                                                              "CUBE",
                                                              "CUME_DIST",
                                                              "CURRENT_DATE",
                                                              "CURRENT_ROLE",
                                                              "CURRENT_TIME",
                                                              "CURRENT_TIMESTAMP",
                                                              "CURRENT_USER",
                                                              "CURSOR",
                                                              "DATABASE",
                                                              "DATABASES",
                                                              "DAY_HOUR",
                                                              "DAY_MICROSECOND",
                                                              "DAY_MINUTE",
                                                              "DAY_SECOND",
                                                              "DEC",
                                                              "DECIMAL",
                                                              "DECLARE",
                                                              "DEFAULT",
                                                              "DELAYED",
                                                              "DELETE",
                                                              "DELETE_DOMAIN_ID",
                                                              "DENSE_RANK",
                                                              "DESC",
                                                              "DESCRIBE",
                                                              "DETERMINISTIC",
                                                              "DISTINCT",
                                                              "DISTINCTROW",
                                                              "DIV",
                                                              "DOUBLE",
                                                              "DO_DOMAIN_IDS",
                                                              "DROP",
                                                              "DUAL",
                                                              "EACH",
                                                              "ELSE",
                                                              "ELSEIF",
                                                              "EMPTY",
                                                              "ENCLOSED",
                                                              "ESCAPED",
                                                              "EXCEPT",
                                                              "EXISTS",
                                                              "EXIT",
                                                              "EXPLAIN",
                                                              "FALSE",
                                                              "FETCH",
                                                              "FIRST_VALUE",
                                                              "FLOAT",
                                                              "FLOAT4",
                                                              "FLOAT8",
                                                              "FOR",
                                                              "FORCE",
                                                              "FOREIGN",
                                                              "FROM",
                                                              "FULLTEXT",
                                                              "FUNCTION",
                                                              "GENERAL",
                                                              "GENERATED",
                                                              "GET",
                                                              "GRANT",
                                                              "GROUP",
                                                              "GROUPING",
                                                              "GROUPS",
                                                              "HAVING",
                                                              "HIGH_PRIORITY",
                                                              "HOUR_MICROSECOND",
                                                              "HOUR_MINUTE",
                                                              "HOUR_SECOND",
                                                              "IF",
                                                              "IGNORE",
                                                              "IGNORE_DOMAIN_IDS",
                                                              "IGNORE_SERVER_IDS",
                                                              "IN",
                                                              "INDEX",
                                                              "INFILE",
                                                              "INNER",
                                                              "INOUT",
                                                              "INSENSITIVE",
                                                              "INSERT",
                                                              "INT",
                                                              "INT1",
                                                              "INT2",
                                                              "INT3",
                                                              "INT4",
                                                              "INT8",
                                                              "INTEGER",
                                                              "INTERSECT",
                                                              "INTERVAL",
                                                              "INTO",
                                                              "IO_AFTER_GTIDS",
                                                              "IO_BEFORE_GTIDS",
                                                              "IS",
                                                              "ITERATE",
                                                              "JOIN",
                                                              "JSON_TABLE",
                                                              "KEY",
                                                              "KEYS",
                                                              "KILL",
                                                              "LAG",
                                                              "LAST_VALUE",
                                                              "LATERAL",
                                                              "LEAD",
                                                              "LEADING",
                                                              "LEAVE",
                                                              "LEFT",
                                                              "LIKE",
                                                              "LIMIT",
                                                              "LINEAR",
                                                              "LINES",
                                                              "LOAD",
                                                              "LOCALTIME",
                                                              "LOCALTIMESTAMP",
                                                              "LOCK",
                                                              "LONG",
                                                              "LONGBLOB",
                                                              "LONGTEXT",
                                                              "LOOP",
                                                              "LOW_PRIORITY",
                                                              "MASTER_BIND",
                                                              "MASTER_DEMOTE_TO_REPLICA",
                                                              "MASTER_DEMOTE_TO_SLAVE",
                                                              "MASTER_HEARTBEAT_PERIOD",
                                                              "MASTER_SSL_VERIFY_SERVER_CERT",
                                                              "MATCH",
                                                              "MAXVALUE",
                                                              "MEDIUMBLOB",
                                                              "MEDIUMINT",
                                                              "MEDIUMTEXT",
                                                              "MIDDLEINT",
                                                              "MINUTE_MICROSECOND",
                                                              "MINUTE_SECOND",
                                                              "MOD",
                                                              "MODIFIES",
                                                              "NATURAL",
                                                              "NOT",
                                                              "NO_WRITE_TO_BINLOG",
                                                              "NTH_VALUE",
                                                              "NTILE",
                                                              "NULL",
                                                              "NUMERIC",
                                                              "OF",
                                                              "OFFSET",
                                                              "ON",
                                                              "OPTIMIZE",
                                                              "OPTIMIZER_COSTS",
                                                              "OPTION",
                                                              "OPTIONALLY",
                                                              "OR",
                                                              "ORDER",
                                                              "OUT",
                                                              "OUTER",
                                                              "OUTFILE",
                                                              "OVER",
                                                              "PAGE_CHECKSUM",
                                                              "PARSE_VCOL_EXPR",
                                                              "PARTITION",
                                                              "PERCENT_RANK",
                                                              "PORTION",
                                                              "PRECISION",
                                                              "PRIMARY",
                                                              "PROCEDURE",
                                                              "PURGE",
                                                              "RANGE",
                                                              "RANK",
                                                              "READ",
                                                              "READS",
                                                              "READ_WRITE",
                                                              "REAL",
                                                              "RECURSIVE",
                                                              "REFERENCES",
                                                              "REF_SYSTEM_ID",
                                                              "REGEXP",
                                                              "RELEASE",
                                                              "RENAME",
                                                              "REPEAT",
                                                              "REPLACE",
                                                              "REQUIRE",
                                                              "RESIGNAL",
                                                              "RESTRICT",
                                                              "RETURN",
                                                              "RETURNING",
                                                              "REVOKE",
                                                              "RIGHT",
                                                              "RLIKE",
                                                              "ROW",
                                                              "ROWS",
                                                              "ROW_NUMBER",
                                                              "SCHEMA",
                                                              "SCHEMAS",
                                                              "SECOND_MICROSECOND",
                                                              "SELECT",
                                                              "SENSITIVE",
                                                              "SEPARATOR",
                                                              "SET",
                                                              "SHOW",
                                                              "SIGNAL",
                                                              "SLOW",
                                                              "SMALLINT",
                                                              "SPATIAL",
                                                              "SPECIFIC",
                                                              "SQL",
                                                              "SQLEXCEPTION",
                                                              "SQLSTATE",
                                                              "SQLWARNING",
                                                              "SQL_BIG_RESULT",
                                                              "SQL_CALC_FOUND_ROWS",
                                                              "SQL_SMALL_RESULT",
                                                              "SSL",
                                                              "STARTING",
                                                              "STATS_AUTO_RECALC",
                                                              "STATS_PERSISTENT",
                                                              "STATS_SAMPLE_PAGES",
                                                              "STORED",
                                                              "STRAIGHT_JOIN",
                                                              "SYSTEM",
                                                              "TABLE",
                                                              "TERMINATED",
                                                              "THEN",
                                                              "TINYBLOB",
                                                              "TINYINT",
                                                              "TINYTEXT",
                                                              "TO",
                                                              "TRAILING",
                                                              "TRIGGER",
                                                              "TRUE",
                                                              "UNDO",
                                                              "UNION",
                                                              "UNIQUE",
                                                              "UNLOCK",
                                                              "UNSIGNED",
                                                              "UPDATE",
                                                              "USAGE",
                                                              "USE",
                                                              "USING",
                                                              "UTC_DATE",
                                                              "UTC_TIME",
                                                              "UTC_TIMESTAMP",
                                                              "VALUES",
                                                              "VARBINARY",
                                                              "VARCHAR",
                                                              "VARCHARACTER",
                                                              "VARYING",
                                                              "VIRTUAL",
                                                              "WHEN",
                                                              "WHERE",
                                                              "WHILE",
                                                              "WINDOW",
                                                              "WITH",
                                                              "WRITE",
                                                              "XOR",
                                                              "YEAR_MONTH",
                                                              "ZEROFILL"};
// Checked at compile time: an entry added out of order stops the build instead of leaving the list
// unsorted.
static_assert(std::is_sorted(kMysqlKeywords.begin(), kMysqlKeywords.end()));

// Named in every EValueNotHeld message below; the messages treat it as plural, as in "keep as 0".
constexpr std::string_view kEngines = "MySQL and MariaDB";

// Bytes written as hex inside a text: control characters but TAB, ";" and "\".
constexpr std::array<bool, 256> kHexByte = [] {
    // Built at compile time by an immediately called lambda; every entry not set below stays
    // false, which includes DEL and every byte from 128 up.
    std::array<bool, 256> table{};
    // Each control byte 0 to 31 except TAB is marked, so a newline or a NUL leaves the quoted
    // text.
    for (int c = 0; c < 32; ++c) table[c] = c != '\t';
    // The only printable bytes marked. Since every marked byte is below 128, none can fall inside
    // a multibyte UTF-8 sequence, whose bytes are all 128 or above.
    table[';'] = table['\\'] = true;
    return table;
}();

bool IsHexByte(char c) {
    // The cast to unsigned char keeps bytes 128..255 from indexing below 0 where char is signed.
    return kHexByte[static_cast<unsigned char>(c)];
}

// One quoted run, apostrophes doubled.
void AppendQuoted(std::string& out, std::string_view run, bool introduced) {
    // The introducer is written right against the quote, as in _utf8mb4'..', only when the caller
    // asks for it.
    if (introduced) out.append("_utf8mb4");
    out.push_back('\'');
    // Each pass copies up to and including the next apostrophe and then adds one more, doubling
    // it. Example: "it's" copies "it'", adds "'", then copies "s", giving 'it''s'; an empty run
    // gives ''.
    for (std::size_t at = 0;;) {
        const std::size_t quote = run.find('\'', at);
        // With no apostrophe left, npos as the count takes the rest of the run.
        out.append(run.substr(at, quote == std::string_view::npos ? quote : quote + 1 - at));
        if (quote == std::string_view::npos) break;
        out.push_back('\'');
        at = quote + 1;
    }
    out.push_back('\'');
}

void AppendHexRun(std::string& out, std::string_view run) {
    // The blank separates the introducer from X'..'; the run's bytes go through AppendHexDigits
    // between X' and the closing quote.
    out.append("_utf8mb4 X'");
    AppendHexDigits(out, run);
    out.push_back('\'');
}

// Whether `text` is "YYYY-MM-DD", "[-]H..H:MM:SS[.ffffff]" or the two joined by a blank or "T".
bool IsDateTimeText(std::string_view text) {
    // digits(from, count) fails instead of reading past the end whenever from + count exceeds the
    // size.
    const auto digits = [&](std::size_t from, std::size_t count) {
        if (from + count > text.size()) return false;
        return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                           text.begin() + static_cast<std::ptrdiff_t>(from + count),
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    std::size_t at = 0;
    // Only the shape of the date is checked: digits at 0..3, 5..6 and 8..9 and dashes at 4 and 7;
    // month and day values are not bounded here.
    if (digits(0, 4) && text.size() >= 10 && text[4] == '-' && digits(5, 2) && text[7] == '-' &&
        digits(8, 2)) {
        // A bare date of exactly ten characters is accepted; anything longer must continue with a
        // blank or "T" and then a time.
        if (text.size() == 10) return true;
        if (text[10] != ' ' && text[10] != 'T') return false;
        at = 11;
    } else if (!text.empty() && text[0] == '-') {
        at = 1;
    }
    const std::size_t hours = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    // One to three hour digits, then ":MM:SS": "838:59:59" passes, while "1234:00:00" and ":00:00"
    // fail.
    if (at == hours || at - hours > 3 ||
        !(text.size() >= at + 6 && text[at] == ':' && digits(at + 1, 2) && text[at + 3] == ':' &&
          digits(at + 4, 2))) {
        return false;
    }
    at += 6;
    if (at == text.size()) return true;
    // at is below the size here, so fraction counts the characters after what must be a ".":
    // "12:00:00.5" gives 1, and seven or more digits fail.
    const std::size_t fraction = text.size() - at - 1;
    return text[at] == '.' && fraction >= 1 && fraction <= 6 && digits(at + 1, fraction);
}

// `text` without a zero offset of UTC at its end ("+00", "-00:00", "+0000", "Z").
std::string_view WithoutUtcOffset(std::string_view text) {
    // A trailing Z is removed whatever precedes it; IsDateTimeText then judges what is left.
    if (!text.empty() && text.back() == 'Z') return text.substr(0, text.size() - 1);
    // No candidate is the tail of another, their last three characters differing ("+00", "-00",
    // ":00", "000"), so at most one can match and the order does not matter.
    for (const std::string_view zero : {"+00", "-00", "+00:00", "-00:00", "+0000", "-0000"}) {
        // At least eight characters must stand before the offset, the length of "HH:MM:SS":
        // "12:00:00+00" becomes "12:00:00", while a ten-character "YYYY-MM-DD" never loses a tail
        // that looks like "-00".
        if (text.size() >= zero.size() + 8 && text.ends_with(zero)) {
            return text.substr(0, text.size() - zero.size());
        }
    }
    return text;
}

// The one dialect for these servers; MysqlDialect hands out a single instance, and each override
// returns or appends the text of one literal, name or statement.
class TMysqlDialect final : public TTargetDialect {
  public:
    // Reports which target engine this dialect serves, so callers can branch on it without knowing
    // the class.
    TTargetEngine Engine() const override { return TTargetEngine::Mysql; }
    // Plain ASCII as it stands; bytes that are not UTF-8 as hex, landing as they are in the
    // column's character set.
    void AppendText(std::string& out, std::string_view text) const override {
        // One pass learns both facts: whether every byte is below 128, and whether any byte must
        // go out as hex.
        bool ascii = true, hex = false;
        for (const char c : text) {
            ascii = ascii && static_cast<unsigned char>(c) < 128;
            hex = hex || IsHexByte(c);
        }
        // IsUtf8 is asked only when some byte is 128 or above, since pure ASCII is valid UTF-8
        // already; a text that fails goes out whole through AppendHexLiteral, with no CONCAT and
        // no introducer.
        if (!ascii && !IsUtf8(text)) {
            AppendHexLiteral(out, text);
            return;
        }
        // With no hex byte one literal suffices, carrying the introducer only when some byte is
        // 128 or above: "abc" gives 'abc' and the empty text gives ''.
        if (!hex) {
            AppendQuoted(out, text, !ascii);
            return;
        }
        // Runs of plain bytes quoted and runs of the others in hex, joined with CONCAT(), each
        // with the character set so that CONCAT() joins them as texts of one set.
        out.append("CONCAT(");
        // Each pass takes a maximal run of bytes of one kind: "a;b" gives CONCAT(_utf8mb4'a',
        // _utf8mb4 X'..', _utf8mb4'b'), with every run introduced even when the whole text is
        // ASCII. Runs are cut between bytes, which cannot split a UTF-8 sequence because every hex
        // byte is below 128.
        for (std::size_t start = 0; start < text.size();) {
            // This run's kind comes from its first byte; the next line extends the run while the
            // kind stays the same.
            const bool hex = IsHexByte(text[start]);
            std::size_t end = start + 1;
            while (end < text.size() && IsHexByte(text[end]) == hex) ++end;
            // Arguments after the first are separated by ", ".
            if (start > 0) out.append(", ");
            const std::string_view run = text.substr(start, end - start);
            if (hex) {
                AppendHexRun(out, run);
            } else {
                AppendQuoted(out, run, true);
            }
            start = end;
        }
        // A text made only of hex bytes yields CONCAT with a single argument.
        out.push_back(')');
    }
    // The shortest text in scientific form: a literal with an exponent is a double, read with
    // correct rounding, where one without is a decimal.
    void AppendReal(std::string& out, double value) const override {
        // Checked in the order NaN, infinity, -0; each throws EValueNotHeld naming the value, and
        // nothing is appended.
        if (std::isnan(value))
            throw EValueNotHeld("NaN, which " + std::string(kEngines) + " cannot hold");
        if (std::isinf(value)) {
            throw EValueNotHeld("an infinity, which " + std::string(kEngines) + " cannot hold");
        }
        // -0 compares equal to 0, so signbit tells them apart; +0 passes and is written as 0e+00.
        if (value == 0 && std::signbit(value)) {
            throw EValueNotHeld("-0, which " + std::string(kEngines) + " keep as 0");
        }
        // std::to_chars given only a format writes the shortest text that reads back to the same
        // double: 0.1 gives 1e-01 and 1500 gives 1.5e+03. 64 bytes exceed what any double needs in
        // this form, and the returned pointer marks where the text ends.
        char buffer[64];
        out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value,
                                         std::chars_format::scientific)
                               .ptr);
    }
    // Plain digits: a number with an exponent would be read as a double.
    void AppendDecimal(std::string& out, std::string_view text) const override {
        // IsNumberText decides what counts as a number; anything else throws with the text quoted
        // in the message.
        if (!IsNumberText(text)) {
            throw EValueNotHeld("the decimal " + std::string(text) + ", which " +
                                std::string(kEngines) + " cannot hold");
        }
        // Text without e or E is appended as it stands, keeping its digits and any point exactly.
        if (text.find_first_of("eE") == std::string_view::npos) {
            out.append(text);
            return;
        }
        // ReduceNumber splits the text into a sign, a string of digits and a power of ten, and the
        // branches below write the digits times ten to that power in plain form.
        const TDecimalNumber number = ReduceNumber(text);
        // Empty digits stand for zero, written as a bare 0 whatever the sign.
        if (number.digits.empty()) {
            out.push_back('0');
            return;
        }
        if (number.negative) out.push_back('-');
        const long size = static_cast<long>(number.digits.size());
        // Examples with digits "15": exponent 2 gives 1500; exponent -1 puts the point after one
        // digit, giving 1.5; exponent -2 falls to the last branch and gives 0.15.
        if (number.exponent >= 0) {
            out.append(number.digits).append(static_cast<std::size_t>(number.exponent), '0');
        } else if (-number.exponent < size) {
            // Here 0 < whole < size, so both sides of the point hold at least one digit.
            const auto whole = static_cast<std::size_t>(size + number.exponent);
            out.append(number.digits, 0, whole).push_back('.');
            out.append(number.digits, whole);
        } else {
            // Example: digits "15" with exponent -4 give "0.", then 4 - 2 = 2 zeros, then "15":
            // 0.0015.
            out.append("0.").append(static_cast<std::size_t>(-number.exponent - size), '0');
            out.append(number.digits);
        }
    }
    void AppendBoolean(std::string& out, bool value) const override {
        // Written as the words TRUE and FALSE, which the server reads as 1 and 0.
        out.append(value ? "TRUE" : "FALSE");
    }
    // X'..', never 0x..: an empty blob has no 0x form.
    void AppendBlob(std::string& out, std::string_view bytes) const override {
        AppendHexLiteral(out, bytes);
    }
    // A zero offset of UTC is left out, the session being in UTC; any other offset, a year
    // before 1 or past 9999 and the infinities have no literal.
    void AppendDateTimeText(std::string& out, std::string_view text) const override {
        // The offset is removed before the check, while the error names the original text:
        // "12:30:00Z" is written as '12:30:00', and "12:30:00+02:00" keeps its offset and throws.
        const std::string_view local = WithoutUtcOffset(text);
        if (!IsDateTimeText(local)) {
            throw EValueNotHeld("the date or time " + std::string(text) + ", which " +
                                std::string(kEngines) + " cannot hold");
        }
        // No escaping is needed: IsDateTimeText admits only digits, "-", ":", ".", a blank and
        // "T", so no apostrophe can reach the quotes.
        out.push_back('\'');
        out.append(local);
        out.push_back('\'');
    }
    // Upper case is plain: column names do not fold.
    std::string ColumnName(std::string_view name) const override {
        // A name IsPlainName accepts that is not found in kMysqlKeywords stands bare; any other is
        // quoted with backticks by QuotedName.
        if (IsPlainName(name, true) && !IsKeywordOf(name, kMysqlKeywords)) {
            return std::string(name);
        }
        return QuotedName(name, '`');
    }
    // The client reads a backslash inside backticks as an escape: a name ending in one would
    // run on past its quote.
    const char* ColumnNameFault(std::string_view name) const override {
        // Returns a phrase that completes an error message, or an empty text when the name is
        // acceptable; each is a string literal, so the pointer stays valid. The UTF-8 test comes
        // first, so a name failing both is reported as not UTF-8.
        if (!IsUtf8(name)) return "that is not UTF-8";
        // A backslash anywhere in the name is refused, not only at its end.
        if (name.find('\\') != std::string_view::npos) return "holding \"\\\"";
        return "";
    }
    std::string_view ScriptHead() const override { return "SET time_zone = '+00:00';"; }
    // AUTO_INCREMENT only on the first column of the primary key: the engine wants it first in
    // an index.
    std::string_view IdentityClause(const TColumnSchema& column) const override {
        // keyPosition 1 is the first column of the primary key; an identity column later in the
        // key, or outside it, gets no clause and so no counter.
        return column.identity != TIdentity::None && column.keyPosition == 1 ? " AUTO_INCREMENT"
                                                                             : "";
    }
    // Texts of any character, and keys that tell apart what differs only in case or trailing
    // blanks, as the other engines do.
    std::string_view TableOptions() const override {
        return " DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin";
    }
    // A counter set below the largest key stands past it instead.
    void AppendKeyCounter(std::string& out, std::string_view table,
                          const TColumnSchema& column) const override {
        // Tied to IdentityClause, so a counter is set only for a column given AUTO_INCREMENT; the
        // column name is not written because a table has at most one such counter. For table t the
        // output is ALTER TABLE t AUTO_INCREMENT = 1;.
        if (IdentityClause(column).empty()) return;
        out.append("ALTER TABLE ").append(table).append(" AUTO_INCREMENT = 1;");
    }
    std::string_view BeginStatement() const override { return "START TRANSACTION;"; }
    // MariaDB's own IF NOT EXISTS: a key dropped and added in one statement would clash with
    // itself.
    void AppendAddForeignKey(std::string& out, std::string_view table, std::string_view name,
                             std::string_view key, bool ifNotExists) const override {
        // name and key are appended exactly as given; the statement ends with a semicolon and a
        // blank line in CRLF line ends.
        out.append("ALTER TABLE ").append(table).append(" ADD CONSTRAINT ").append(name);
        out.append(ifNotExists ? " FOREIGN KEY IF NOT EXISTS " : " FOREIGN KEY ").append(key);
        out.append(";\r\n\r\n");
    }
    // The server refuses to drop a table that another one's key refers to, even when both go
    // in one statement: the checking is off for the drop, and back as it was after it.
    void AppendDropTables(std::string& out, const std::vector<std::string>& tables) const override {
        // The current setting is kept in the session variable @kestrow_key_checks before checks
        // are turned off, so the closing SET restores whatever it was, on or off, rather than
        // forcing it on.
        out.append("SET @kestrow_key_checks = @@foreign_key_checks, foreign_key_checks = 0;\r\n");
        // The base dialect writes the drops themselves between the two settings.
        TTargetDialect::AppendDropTables(out, tables);
        // Ends with a blank line, so the next statement stands apart.
        out.append("SET foreign_key_checks = @kestrow_key_checks;\r\n\r\n");
    }
    // ON DUPLICATE KEY UPDATE, which a duplicate of any unique key of the table sets off. A row
    // that is left sets its first key column to itself: INSERT IGNORE would also turn a real
    // error, a truncated value say, into a warning.
    void AppendConflictClause(std::string& out, const std::vector<std::string>& key,
                              const std::vector<std::string>& updated) const override {
        // Starts on a new line after the inserted values; updated names the columns to overwrite
        // on a duplicate.
        out.append(" \r\nON DUPLICATE KEY UPDATE ");
        // With nothing to update, the first key column is assigned to itself, which changes no
        // data; key must then hold at least one name, since front() is read. Example: key {id}
        // gives "id = id".
        if (updated.empty()) {
            out.append(key.front()).append(" = ").append(key.front());
            return;
        }
        // Each updated column takes VALUES(column), the value the insert tried to write: {a, b}
        // gives "a = VALUES(a), b = VALUES(b)".
        for (std::size_t i = 0; i < updated.size(); ++i) {
            if (i > 0) out.append(", ");
            out.append(updated[i]).append(" = VALUES(").append(updated[i]).push_back(')');
        }
    }
};

}  // namespace

const TTargetDialect& MysqlDialect() {
    // Constructed on the first call, with the same object returned on every later call, so callers
    // may keep the reference.
    static const TMysqlDialect dialect;
    return dialect;
}

}  // namespace kestrow
