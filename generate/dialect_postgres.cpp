// PostgreSQL as a target: texts are UTF-8 without NUL, numeric keeps every digit, doubles have
// their NaN, infinities and -0, and unquoted names fold to lower case.
#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "target_literal.h"
#include "utf8_text.h"

namespace kestrow {

namespace {

// PostgreSQL's keywords that cannot stand as a column name (reserved, and those that may name
// only types and functions), upper case and sorted.
constexpr std::array<std::string_view, 100> kPostgresKeywords = {"ALL",
                                                                 "ANALYSE",
                                                                 "ANALYZE",
                                                                 "AND",
                                                                 "ANY",
                                                                 "ARRAY",
                                                                 "AS",
                                                                 "ASC",
                                                                 "ASYMMETRIC",
                                                                 "AUTHORIZATION",
                                                                 "BINARY",
                                                                 "BOTH",
                                                                 "CASE",
                                                                 "CAST",
                                                                 "CHECK",
                                                                 "COLLATE",
                                                                 "COLLATION",
                                                                 "COLUMN",
                                                                 "CONCURRENTLY",
                                                                 "CONSTRAINT",
                                                                 "CREATE",
                                                                 "CROSS",
                                                                 "CURRENT_CATALOG",
                                                                 "CURRENT_DATE",
                                                                 "CURRENT_ROLE",
                                                                 "CURRENT_SCHEMA",
                                                                 "CURRENT_TIME",
                                                                 "CURRENT_TIMESTAMP",
                                                                 "CURRENT_USER",
                                                                 "DEFAULT",
                                                                 "DEFERRABLE",
                                                                 "DESC",
                                                                 "DISTINCT",
                                                                 "DO",
                                                                 "ELSE",
                                                                 "END",
                                                                 "EXCEPT",
                                                                 "FALSE",
                                                                 "FETCH",
                                                                 "FOR",
                                                                 "FOREIGN",
                                                                 "FREEZE",
                                                                 "FROM",
                                                                 "FULL",
                                                                 "GRANT",
                                                                 "GROUP",
                                                                 "HAVING",
                                                                 "ILIKE",
                                                                 "IN",
                                                                 "INITIALLY",
                                                                 "INNER",
                                                                 "INTERSECT",
                                                                 "INTO",
                                                                 "IS",
                                                                 "ISNULL",
                                                                 "JOIN",
                                                                 "LATERAL",
                                                                 "LEADING",
                                                                 "LEFT",
                                                                 "LIKE",
                                                                 "LIMIT",
                                                                 "LOCALTIME",
                                                                 "LOCALTIMESTAMP",
                                                                 "NATURAL",
                                                                 "NOT",
                                                                 "NOTNULL",
                                                                 "NULL",
                                                                 "OFFSET",
                                                                 "ON",
                                                                 "ONLY",
                                                                 "OR",
                                                                 "ORDER",
                                                                 "OUTER",
                                                                 "OVERLAPS",
                                                                 "PLACING",
                                                                 "PRIMARY",
                                                                 "REFERENCES",
                                                                 "RETURNING",
                                                                 "RIGHT",
                                                                 "SELECT",
                                                                 "SESSION_USER",
                                                                 "SIMILAR",
                                                                 "SOME",
                                                                 "SYMMETRIC",
                                                                 "TABLE",
                                                                 "TABLESAMPLE",
                                                                 "THEN",
                                                                 "TO",
                                                                 "TRAILING",
                                                                 "TRUE",
                                                                 "UNION",
                                                                 "UNIQUE",
                                                                 "USER",
                                                                 "USING",
                                                                 "VARIADIC",
                                                                 "VERBOSE",
                                                                 "WHEN",
                                                                 "WHERE",
                                                                 "WINDOW",
                                                                 "WITH"};

// chr() takes one code.
constexpr TTextChain kChain{"chr(", 1,
                            "a text holding a NUL character, which PostgreSQL texts cannot hold"};

// Implements TTargetDialect for PostgreSQL by writing each kind of value as literal SQL text into
// a caller's string, and by spelling column names, conflict clauses, identity clauses and sequence
// resets; it holds no state, so one shared instance serves every caller.
class TPostgresDialect final : public TTargetDialect {
  public:
    TTargetEngine Engine() const override { return TTargetEngine::Postgres; }
    // Validates the encoding before anything is written, so a rejected text leaves out unchanged;
    // the NUL case is left to AppendChainedText with kChain, whose message names it.
    void AppendText(std::string& out, std::string_view text) const override {
        if (!IsUtf8(text)) {
            throw EValueNotHeld(
                "a text that is not valid UTF-8, which PostgreSQL texts cannot hold");
        }
        AppendChainedText(out, text, kChain);
    }
    // 'NaN', 'Infinity', '-Infinity' and '-0' as quoted texts.
    void AppendReal(std::string& out, double value) const override {
        // NaN is tested first because every comparison with NaN is false, so it would otherwise
        // reach to_chars; infinities come next so the zero test below only sees finite values.
        if (std::isnan(value)) {
            out.append("'NaN'");
        } else if (std::isinf(value)) {
            // The sign alone picks the spelling: +inf gives 'Infinity' and -inf gives '-Infinity'.
            out.append(value > 0 ? "'Infinity'" : "'-Infinity'");
        } else if (value == 0 && std::signbit(value)) {
            // A bare -0 is the number zero before it becomes a double.
            out.append("'-0'");
        } else {
            // With no format given, to_chars writes the shortest text that reads back to the same
            // double, e.g. 0.1 as "0.1" and 1e300 as "1e+300", far under 64 characters; positive
            // zero lands here and comes out as "0".
            char buffer[64];
            out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
        }
    }
    // Digits that IsNumberText accepts are written bare, so no precision is lost to a double;
    // everything else goes through AppendText and is therefore also checked for UTF-8.
    void AppendDecimal(std::string& out, std::string_view text) const override {
        if (IsNumberText(text)) {
            out.append(text);
        } else {
            // NaN and the infinities of numeric, and anything unforeseen, as a quoted text.
            AppendText(out, text);
        }
    }
    // Bare TRUE and FALSE keywords, not quoted texts.
    void AppendBoolean(std::string& out, bool value) const override {
        out.append(value ? "TRUE" : "FALSE");
    }
    // Writes the bytes in bytea's hex form, a quoted text starting with \x and then two hex digits
    // per byte; empty input gives '\x', an empty bytea.
    void AppendBlob(std::string& out, std::string_view bytes) const override {
        // The C++ escape yields a single backslash, so the SQL text reads '\x.
        out.append("'\\x");
        AppendHexDigits(out, bytes);
        out.push_back('\'');
    }
    // Plain names in lower case only, as PostgreSQL folds unquoted names.
    std::string ColumnName(std::string_view name) const override {
        // A name is left bare only if it passes IsPlainName and is not one of kPostgresKeywords; a
        // name such as ORDER, which is listed there, goes to the quoted branch even when it is
        // otherwise plain.
        if (IsPlainName(name, false) && !IsKeywordOf(name, kPostgresKeywords)) {
            return std::string(name);
        }
        // Double quotes are PostgreSQL's quoted identifiers; with them the spelling, case
        // included, is kept exactly.
        return QuotedName(name, '"');
    }
    // Yields an empty text for a name that is valid UTF-8 and, otherwise, a phrase describing the
    // name.
    const char* ColumnNameFault(std::string_view name) const override {
        return IsUtf8(name) ? "" : "that is not UTF-8";
    }
    void AppendConflictClause(std::string& out, const std::vector<std::string>& key,
                              const std::vector<std::string>& updated) const override {
        // Delegates to AppendOnConflictClause with the conflict key columns and the columns to
        // update.
        AppendOnConflictClause(out, key, updated);
    }
    // The clause starts with a space so that it can follow the column type directly; any identity
    // value other than the two handled cases adds nothing.
    std::string_view IdentityClause(const TColumnSchema& column) const override {
        switch (column.identity) {
            case TIdentity::ByDefault:
                return " GENERATED BY DEFAULT AS IDENTITY";
            case TIdentity::Always:
                return " GENERATED ALWAYS AS IDENTITY";
            default:
                return "";
        }
    }
    // The text ends in CRLF, so whatever the caller appends after it starts on a new line.
    std::string_view OverridingClause() const override { return "OVERRIDING SYSTEM VALUE\r\n"; }
    // The sequence of the column to the largest key, so that nextval gives the one after it; an
    // empty table leaves it at its start. pg_get_serial_sequence reads the table as a name in SQL
    // and the column as it is spelt.
    void AppendKeyCounter(std::string& out, std::string_view table,
                          const TColumnSchema& column) const override {
        // name is the SQL spelling, which may be quoted, used inside max(); the raw column.name is
        // what pg_get_serial_sequence gets below.
        const std::string name = ColumnName(column.name);
        // For table t and column id the output reads: SELECT setval(pg_get_serial_sequence(<t as
        // text>, <id as text>), max(id)) FROM t HAVING max(id) IS NOT NULL; setval with two
        // arguments marks the value as used, so with max 41 the next nextval gives 42.
        out.append("SELECT setval(pg_get_serial_sequence(");
        // The table goes in twice: once as a text literal that pg_get_serial_sequence parses as a
        // name, and once bare after FROM, so table must already be valid SQL for a table name.
        AppendText(out, table);
        out.append(", ");
        AppendText(out, column.name);
        out.append("), max(").append(name).append(")) FROM ").append(table);
        // Without GROUP BY the whole table is one group; on an empty table max is NULL, HAVING
        // drops that single row and setval is never called, leaving the sequence at its start.
        out.append(" HAVING max(").append(name).append(") IS NOT NULL;");
    }
};

}  // namespace

const TTargetDialect& PostgresDialect() {
    // A function-local static is built on the first call, and C++ makes that first build safe
    // under concurrent calls; the returned reference stays valid until the program ends.
    static const TPostgresDialect dialect;
    return dialect;
}

}  // namespace kestrow
