/*
 * Checks the literal writers of the SQLite and PostgreSQL target dialects for reals, texts, blobs,
 * column names and ISO date-times. Each written literal is read back, through the TSqliteEvaluator
 * or the fuzz PostgreSQL readers, and must give the exact bits or bytes that went in. Values a
 * dialect cannot hold must throw EValueNotHeld. Large generated sets drive the round trips: about
 * three million doubles built once per suite by TargetRealMany, plus hard texts and hard blobs,
 * all alongside a few exact expected spellings.
 */
#include "generate/target_literal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fuzz/target_literal_reading.h"
#include "generate/datetime_text.h"
#include "generate/dialect_registry.h"
#include "generate/utf8_text.h"
#include "target_dialects.h"

namespace kestrow {
namespace {

using namespace std::string_literals;
using fuzz::DoubleBits;
using fuzz::TSqliteEvaluator;

// Serves both as a test value and as the upward direction for nextafter.
constexpr double kInf = std::numeric_limits<double>::infinity();
using testing::kPostgres;
using testing::kSqlite;

// RealLiteral, TextLiteral and BlobLiteral each write into a fresh string, so the result is the
// literal alone.
std::string RealLiteral(double value, const TTargetDialect* dialect) {
    std::string out;
    dialect->AppendReal(out, value);
    return out;
}

std::string TextLiteral(std::string_view text, const TTargetDialect* dialect) {
    std::string out;
    dialect->AppendText(out, text);
    return out;
}

std::string BlobLiteral(std::string_view bytes, const TTargetDialect* dialect) {
    std::string out;
    dialect->AppendBlob(out, bytes);
    return out;
}

// Prints 17 significant digits and the hexadecimal form, so two doubles that differ only in the
// last bit still print differently.
std::string Described(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g (%a)", value, value);
    return text;
}

// Doubles of every kind: random bit patterns (every exponent), subnormals, short decimals of
// every size (the values scripts mostly hold, where the shortest text matters) and the
// neighbours of the powers of ten and two.
std::vector<double> TestDoubles() {
    // The fixed seed makes the set, and any failure, the same on every run.
    std::mt19937_64 random(20261216);
    // The fixed values sit on the edges: the largest finite double, the smallest normal and its
    // neighbour below, the smallest subnormal, 2^53 with a literal just past it, and values near
    // the normal boundary. Duplicates do no harm.
    std::vector<double> values = {0.0,
                                  1.0,
                                  -1.0,
                                  0.1,
                                  1.0 / 3,
                                  kInf,
                                  -kInf,
                                  std::numeric_limits<double>::max(),
                                  -std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::denorm_min(),
                                  -std::numeric_limits<double>::denorm_min(),
                                  std::nextafter(std::numeric_limits<double>::min(), 0.0),
                                  9007199254740992.0,
                                  9007199254740993.0,
                                  1e15,
                                  1e16,
                                  1e22,
                                  1e23,
                                  5e-324,
                                  2.2250738585072011e-308,
                                  2.2250738585072012e-308};
    // Copies the bits rather than casting a pointer, which gives a double with exactly that
    // pattern.
    const auto fromBits = [](std::uint64_t bits) {
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    };
    // Random 64-bit patterns reach every exponent, including infinities and NaNs; the NaNs are
    // removed at the end.
    for (int i = 0; i < 2'000'000; ++i) values.push_back(fromBits(random()));
    for (int i = 0; i < 500'000; ++i) {
        const std::uint64_t sign = random() & (std::uint64_t{1} << 63);
        // With the exponent bits zero, random() % (2^52 − 1) + 1 gives a mantissa from 1 to 2^52 −
        // 1, so every nonzero subnormal can appear, with a random sign.
        values.push_back(fromBits(sign | (random() % ((std::uint64_t{1} << 52) - 1) + 1)));
    }
    for (int i = 0; i < 500'000; ++i) {
        // These are decimals of 1 to 17 digits with a nonzero first digit and an exponent from
        // −340 to 309 (random() % 650 − 340). Those past the range turn into infinity or zero
        // through strtod, and a negated zero becomes −0, which is removed below.
        const int digits = 1 + static_cast<int>(random() % 17);
        std::string text = std::to_string(1 + random() % 9);
        for (int d = 1; d < digits; ++d) text += static_cast<char>('0' + random() % 10);
        text += "e" + std::to_string(static_cast<int>(random() % 650) - 340);
        values.push_back((random() & 1 ? -1 : 1) * std::strtod(text.c_str(), nullptr));
    }
    // Around each power of ten, each power of two and each power of two with triple the exponent
    // (−972 to 924), four neighbours on each side are added. The power itself is pushed again at
    // each step.
    for (int exponent = -324; exponent <= 308; ++exponent) {
        for (const double power :
             {std::pow(10.0, exponent), std::ldexp(1.0, exponent), std::ldexp(1.0, exponent * 3)}) {
            double below = power, above = power;
            for (int step = 0; step < 4; ++step) {
                below = std::nextafter(below, 0.0);
                above = std::nextafter(above, kInf);
                values.insert(values.end(), {power, below, above});
            }
        }
    }
    // NaN and −0 are dropped because SQLite refuses them, which
    // TargetReal.SqliteRefusesNanAndNegativeZero checks on its own; value == 0 together with
    // signbit catches only −0.
    std::erase_if(values, [](double value) {
        return std::isnan(value) || (value == 0 && std::signbit(value));
    });
    return values;
}

// The doubles made once for the tests that run them all.
class TargetRealMany : public ::testing::Test {
  protected:
    // Building the set once per suite spares each test from regenerating it, and the teardown
    // frees the memory.
    static void SetUpTestSuite() { values_ = TestDoubles(); }
    static void TearDownTestSuite() { values_ = {}; }
    static const std::vector<double>& Values() { return values_; }

  private:
    static inline std::vector<double> values_;
};

// Every double but NaN and -0 comes back from SQLite as a REAL with the same bits. The literals
// go to SQLite a few dozen to a statement.
TEST_F(TargetRealMany, SqliteReadsEveryDoubleBackBitForBit) {
    const std::vector<double>& values = Values();
    // Guards the generation itself: 3,000,000 random values plus a few tens of thousands of edge
    // values, less the NaNs and −0 removed.
    ASSERT_GT(values.size(), 3'000'000u);
    TSqliteEvaluator sqlite;
    // Literals go to SQLite in batches of 64, one Evaluate call per batch, instead of one
    // statement per value.
    constexpr std::size_t kBatch = 64;
    std::vector<std::string> literals;
    int failures = 0;
    // Stops after ten failures so that a broken writer does not flood the output.
    for (std::size_t start = 0; start < values.size() && failures < 10; start += kBatch) {
        const std::size_t end = std::min(values.size(), start + kBatch);
        literals.clear();
        for (std::size_t i = start; i < end; ++i) {
            literals.push_back(RealLiteral(values[i], kSqlite));
        }
        std::string error;
        // Evaluate returns one value per literal, in order, so the value for values[i] sits at i −
        // start.
        const auto back = sqlite.Evaluate(literals, error);
        ASSERT_TRUE(back.has_value()) << error;
        for (std::size_t i = start; i < end; ++i) {
            const fuzz::TSqliteValue& value = (*back)[i - start];
            const std::string& literal = literals[i - start];
            // The value must come back as a REAL with the same bits. A literal that SQLite reads
            // as an integer fails here even when its value is right.
            if (value.type != SQLITE_FLOAT || DoubleBits(value.real) != DoubleBits(values[i])) {
                ++failures;
                ADD_FAILURE() << Described(values[i]) << " written " << literal << " came back "
                              << (value.type == SQLITE_FLOAT ? Described(value.real)
                                                             : "not as a REAL");
            }
            // Each literal must also pass fuzz::RunnerSafe, and such failures count toward the
            // same limit of ten.
            if (!fuzz::RunnerSafe(literal)) {
                ++failures;
                ADD_FAILURE() << Described(values[i]) << " written " << literal;
            }
        }
    }
}

TEST(TargetReal, SqliteRefusesNanAndNegativeZero) {
    for (const double value : {std::numeric_limits<double>::quiet_NaN(),
                               -std::numeric_limits<double>::quiet_NaN(), -0.0}) {
        // The output already holds the start of a row, as it would in the middle of a statement
        // when the value is refused.
        std::string out = "(1, ";
        EXPECT_THROW(kSqlite->AppendReal(out, value), EValueNotHeld) << Described(value);
    }
    // A refusal must carry a reason that can be shown.
    try {
        std::string out;
        kSqlite->AppendReal(out, -0.0);
    } catch (const EValueNotHeld& e) {
        EXPECT_FALSE(e.Reason().empty());
    }
}

// PostgreSQL writes NaN, both infinities and −0 as quoted words or texts; plain zero stays a bare
// number.
TEST(TargetReal, PostgresWritesTheSpecialValuesQuoted) {
    const std::pair<double, const char*> cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), "'NaN'"},
        {kInf, "'Infinity'"},
        {-kInf, "'-Infinity'"},
        {-0.0, "'-0'"},
        {0.0, "0"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(RealLiteral(value, kPostgres), expected) << Described(value);
    }
}

// PostgreSQL reads a bare number correctly rounded, as strtod does.
TEST_F(TargetRealMany, PostgresNumbersReadBackBitForBit) {
    // Reads each literal back with fuzz::ReadPostgresReal and stops after ten failures.
    int failures = 0;
    for (const double value : Values()) {
        const std::string literal = RealLiteral(value, kPostgres);
        const auto back = fuzz::ReadPostgresReal(literal);
        if (!back || DoubleBits(*back) != DoubleBits(value)) {
            ADD_FAILURE() << Described(value) << " written " << literal;
            if (++failures == 10) break;
        }
    }
}

// Texts that are hard to write: quotes, what a script runner cuts at, every control character,
// bytes that are no UTF-8, and long runs of pieces.
std::vector<std::string> HardTexts() {
    // These texts include quotes, semicolons and line breaks, backslash and comment-like
    // sequences, NUL bytes, bytes that are not UTF-8, and spellings that look like other literal
    // forms.
    std::vector<std::string> texts = {
        "",
        "'",
        "''",
        "it's",
        ";",
        "a;b",
        ";;",
        "\r\n",
        "line one\r\nline two\n",
        "\t",
        "a\tb",
        "\0"s,
        "a\0b"s,
        "\0\0\0"s,
        "\x7f",
        "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80",
        "\x80\xff\xfe",
        "\xc3",
        "back\\slash\\",
        "\\x41",
        "-- not a comment",
        "/* nor this */",
        "say \"hi\"",
        "||",
        "chr(10)",
        "char(10)",
        "X'41'",
        "E'a\\n'",
        "$$dollar$$",
        "   ",
        "end;\r\n",
    };
    // All 32 control bytes appear in one run, from 0 to 31.
    std::string controls;
    for (int c = 0; c < 32; ++c) controls.push_back(static_cast<char>(c));
    texts.push_back(controls);
    std::string separated;
    // Each control byte also stands alone between x's, so none of them lies next to another.
    for (int c = 0; c < 32; ++c) separated += "x"s + static_cast<char>(c);
    texts.push_back(separated + "x");
    std::string lines;  // a memo of many short lines
    // There are 3000 CRLF lines, about 30 KB.
    for (int i = 0; i < 3000; ++i) lines += "line " + std::to_string(i) + "\r\n";
    texts.push_back(lines);
    std::string alternating;  // a piece for every byte
    // This makes 200,000 bytes that alternate between a letter and a LF, which stresses the
    // expression depth check in the PostgreSQL test.
    for (int i = 0; i < 100'000; ++i) alternating += "a\n";
    texts.push_back(alternating);
    texts.push_back(std::string(5000, '\n'));
    texts.push_back(std::string(5000, ';'));
    std::string everyByte;
    // Every byte value appears four times, 1024 bytes in all; the result is not UTF-8, so
    // PostgreSQL must refuse it.
    for (int round = 0; round < 4; ++round) {
        for (int c = 0; c < 256; ++c) everyByte.push_back(static_cast<char>(c));
    }
    texts.push_back(everyByte);
    return texts;
}

// Shows the first 60 bytes with each control byte as a backslash and its decimal code, then "..."
// when the text is longer, then the byte count; "a\tb" shows as "a\9b (3 bytes)".
std::string Shown(std::string_view text) {
    std::string shown;
    for (const char c : text.substr(0, 60)) {
        if (static_cast<unsigned char>(c) < 32) {
            shown += "\\" + std::to_string(static_cast<unsigned char>(c));
        } else {
            shown.push_back(c);
        }
    }
    return shown + (text.size() > 60 ? "..." : "") + " (" + std::to_string(text.size()) + " bytes)";
}

TEST(TargetText, SqliteReadsHardTextsBackByteForByte) {
    TSqliteEvaluator sqlite;
    for (const std::string& text : HardTexts()) {
        const std::string literal = TextLiteral(text, kSqlite);
        // Here RunnerSafe is given TAB as an allowed byte, since SQLite keeps a TAB inside the
        // quotes.
        EXPECT_TRUE(fuzz::RunnerSafe(literal, "\t")) << Shown(text) << ": " << Shown(literal);
        std::string error;
        const auto back = sqlite.Evaluate(literal, error);
        if (!back) {
            ADD_FAILURE() << Shown(text) << ": " << error;
            continue;
        }
        // The value must come back as TEXT, not BLOB, with the same bytes.
        EXPECT_EQ(back->type, SQLITE_TEXT) << Shown(text);
        EXPECT_EQ(back->bytes, text) << Shown(text) << ": " << Shown(literal);
    }
}

TEST(TargetText, PostgresHardTextsReadBackOrAreRefusedForNulOrBytesNotUtf8) {
    for (const std::string& text : HardTexts()) {
        std::string literal;
        // PostgreSQL cannot hold a NUL or non-UTF-8 bytes, so these must throw instead of being
        // written.
        if (text.find('\0') != std::string::npos || !IsUtf8(text)) {
            EXPECT_THROW(kPostgres->AppendText(literal, text), EValueNotHeld) << Shown(text);
            continue;
        }
        kPostgres->AppendText(literal, text);
        int depth = 0;
        // The reader also reports how deeply the literal nests its joined pieces.
        const auto back = fuzz::ReadPostgresText(literal, &depth);
        if (!back) {
            ADD_FAILURE() << Shown(text) << ": " << Shown(literal);
            continue;
        }
        EXPECT_EQ(*back, text) << Shown(text) << ": " << Shown(literal);
        // Deeper joins exhaust the server's stack (a 2 MB stack takes about 4000 pieces).
        EXPECT_LT(depth, fuzz::kMaxExpressionDepth) << Shown(text);
    }
}

TEST(TargetText, PostgresRefusesTextsThatAreNotUtf8AndSqliteKeepsThem) {
    // Bytes that are cut short or otherwise invalid as UTF-8 get the exact reason from PostgreSQL,
    // while SQLite keeps the same bytes unchanged.
    for (const std::string& text : {"caf\xe9"s, "\xc3"s, "ok\xed\xa0\x80"s, "a;\n\xff"s}) {
        try {
            TextLiteral(text, kPostgres);
            ADD_FAILURE() << Shown(text) << ": not refused";
        } catch (const EValueNotHeld& e) {
            EXPECT_EQ(e.Reason(),
                      "a text that is not valid UTF-8, which PostgreSQL texts cannot hold");
        }
        TSqliteEvaluator sqlite;
        std::string error;
        const auto back = sqlite.Evaluate(TextLiteral(text, kSqlite), error);
        ASSERT_TRUE(back.has_value()) << error;
        EXPECT_EQ(back->bytes, text);
    }
}

// Both dialects double a quote, leave a backslash as an ordinary byte and keep UTF-8 bytes as they
// are.
TEST(TargetText, PlainTextsAreQuotedAsTheyStand) {
    for (const TTargetDialect* dialect : {kSqlite, kPostgres}) {
        EXPECT_EQ(TextLiteral("", dialect), "''");
        EXPECT_EQ(TextLiteral("it's", dialect), "'it''s'");
        EXPECT_EQ(TextLiteral("back\\slash", dialect), "'back\\slash'");
        EXPECT_EQ(TextLiteral("caf\xc3\xa9", dialect), "'caf\xc3\xa9'");
    }
    // SQLite keeps a TAB inside the quotes.
    EXPECT_EQ(TextLiteral("a\tb", kSqlite), "'a\tb'");
}

// The blobs cover empty, NUL, quote, semicolon, CRLF, every byte value once and 100,000 bytes of
// 0xFF.
std::vector<std::string> HardBlobs() {
    std::string everyByte;
    for (int c = 0; c < 256; ++c) everyByte.push_back(static_cast<char>(c));
    return {"", "\0"s, "'", ";", "\r\n", everyByte, std::string(100'000, '\xff')};
}

TEST(TargetBlob, SqliteReadsHardBlobsBackByteForByte) {
    TSqliteEvaluator sqlite;
    for (const std::string& bytes : HardBlobs()) {
        const std::string literal = BlobLiteral(bytes, kSqlite);
        // RunnerSafe is used here without the TAB allowance, since a blob literal holds only hex
        // digits.
        EXPECT_TRUE(fuzz::RunnerSafe(literal)) << Shown(literal);
        std::string error;
        const auto back = sqlite.Evaluate(literal, error);
        ASSERT_TRUE(back.has_value()) << Shown(bytes) << ": " << error;
        // The value must come back as a BLOB, not TEXT.
        EXPECT_EQ(back->type, SQLITE_BLOB) << Shown(bytes);
        EXPECT_EQ(back->bytes, bytes) << Shown(bytes);
    }
}

TEST(TargetBlob, PostgresHardBlobsReadBack) {
    for (const std::string& bytes : HardBlobs()) {
        const std::string literal = BlobLiteral(bytes, kPostgres);
        EXPECT_EQ(fuzz::ReadPostgresBytea(literal), bytes) << Shown(literal);
    }
}

// SQLite writes X'…' and PostgreSQL writes '\x…', both with two lower-case hex digits per byte; an
// empty blob still gets the prefix.
TEST(TargetBlob, LowerCaseHexInEachForm) {
    EXPECT_EQ(BlobLiteral("", kSqlite), "X''");
    EXPECT_EQ(BlobLiteral("", kPostgres), "'\\x'");
    EXPECT_EQ(BlobLiteral("\0\xab\x10"s, kSqlite), "X'00ab10'");
    EXPECT_EQ(BlobLiteral("\0\xab\x10"s, kPostgres), "'\\x00ab10'");
}

// Column names: plain identifiers stand as they are; anything else, keywords included, is quoted
// so that the engine reads the name exactly.
TEST(TargetColumnName, NamesReadBackInEachEngine) {
    // The names cover letter case, leading digits, dollar signs, quotes, keywords in both cases,
    // non-ASCII bytes, punctuation and a leading space.
    const std::string names[] = {"id",    "Id",    "_x1",    "x$1",         "1x",    "Order Id",
                                 "a\"b",  "\"",    "select", "SELECT",      "order", "user",
                                 "table", "group", "from",   "caf\xc3\xa9", "a-b",   "a.b",
                                 "a;b",   " id",   "key",    "default"};
    TSqliteEvaluator sqlite;
    for (const std::string& name : names) {
        const std::string sqliteName = kSqlite->ColumnName(name);
        std::string error;
        // SQLite must report the written name as the exact original.
        EXPECT_EQ(sqlite.ColumnName(sqliteName, error), name) << sqliteName << ": " << error;
        const std::string pgName = kPostgres->ColumnName(name);
        EXPECT_EQ(fuzz::ReadPostgresName(pgName), name) << pgName;
    }
    // Plain names stay bare in both dialects. SQLite leaves Id bare, while PostgreSQL, which folds
    // unquoted names to lower case, must quote it to keep its case.
    const std::pair<std::string, const TTargetDialect*> plain[] = {
        {"id", kSqlite}, {"Id", kSqlite}, {"_x1", kSqlite}, {"id", kPostgres}, {"_x1", kPostgres}};
    for (const auto& [name, dialect] : plain) EXPECT_EQ(dialect->ColumnName(name), name);
    // PostgreSQL quotes each of these keywords.
    for (const char* keyword : {"select", "order", "user", "table", "group", "from", "default"}) {
        EXPECT_EQ(kPostgres->ColumnName(keyword), "\""s + keyword + "\"");
    }
    EXPECT_EQ(kPostgres->ColumnName("Id"), "\"Id\"");
    // Inside the quotes, SQLite doubles an inner double quote.
    EXPECT_EQ(kSqlite->ColumnName("a\"b"), "\"a\"\"b\"");
}

// Dates, times and date-times as ISO texts: each part two digits (the year four), the
// milliseconds only when there are any, after the existing text; a year the text cannot hold is
// refused.
TEST(TargetDateTime, IsoTextsOfEachKind) {
    struct Case {
        TFieldType type;
        TDateTimeValue value;
        const char* expected;
    };
    // A date drops any time part, as the 1899 case shows, and a time drops any date part, as the
    // 2001 case shows. Milliseconds take three digits (5 gives .005, 120 gives .120) and are left
    // out when zero. The year is padded to four digits, so year 1 is 0001.
    const Case cases[] = {
        {TFieldType::ftDate, {EncodeDate(2024, 2, 29), 0}, "'2024-02-29'"},
        {TFieldType::ftDate, {EncodeDate(1, 1, 1), 0}, "'0001-01-01'"},
        {TFieldType::ftDate, {EncodeDate(9999, 12, 31), 0}, "'9999-12-31'"},
        {TFieldType::ftDate, {EncodeDate(1899, 12, 29), EncodeTime(5, 6, 7)}, "'1899-12-29'"},
        {TFieldType::ftTime, {0, 0}, "'00:00:00'"},
        {TFieldType::ftTime, {0, EncodeTime(23, 59, 59, 999)}, "'23:59:59.999'"},
        {TFieldType::ftTime, {EncodeDate(2001, 5, 6), EncodeTime(7, 8, 9, 5)}, "'07:08:09.005'"},
        {TFieldType::ftDateTime, {EncodeDate(1999, 12, 31), EncodeTime(23, 59, 58, 7)},
         "'1999-12-31 23:59:58.007'"},
        {TFieldType::ftDateTime, {EncodeDate(9999, 12, 31), EncodeTime(23, 59, 59, 999)},
         "'9999-12-31 23:59:59.999'"},
        {TFieldType::ftDateTime, {EncodeDate(1970, 1, 1), EncodeTime(0, 0, 0, 120)},
         "'1970-01-01 00:00:00.120'"},
        {TFieldType::ftDateTime, {EncodeDate(1970, 1, 1), 0}, "'1970-01-01 00:00:00'"},
    };
    for (const Case& c : cases) {
        // The output starts with x= to show that the text is appended after what is already there.
        std::string out = "x=";
        AppendIsoDateTime(out, c.type, c.value);
        EXPECT_EQ(out, "x="s + c.expected);
    }
    // One day before 0001-01-01 and one day after 9999-12-31 both fall outside a four-digit year
    // and must throw.
    for (const std::int32_t days : {EncodeDate(1, 1, 1) - 1, EncodeDate(9999, 12, 31) + 1}) {
        std::string out;
        EXPECT_THROW(AppendIsoDateTime(out, TFieldType::ftDateTime, {days, 0}), EValueNotHeld)
            << days;
    }
}

}  // namespace
}  // namespace kestrow
