// The mysql dialect: literals that MySQL and MariaDB read back exactly whatever the server's
// sql_mode (no backslash, no double quote around a name, no "||"), time zone and connection
// character set, and the script's head and transaction statements.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "generate/column_name_check.h"
#include "generate/datetime_text.h"
#include "generate/dialect_registry.h"
#include "generate/memory_dataset.h"
#include "generate/target_literal.h"
#include "test_support.h"

namespace kestrow {
namespace {

using namespace std::string_literals;

// The result is dereferenced without a check, so "mysql" must be registered.
const TTargetDialect& Mysql() {
    return *FindTargetDialect("mysql");
}

// The writer appends to an empty string, and the result is exactly what it wrote.
template <typename Write>
std::string Written(Write write) {
    std::string out;
    write(out);
    return out;
}

std::string Text(std::string_view text) {
    return Written([&](std::string& out) { Mysql().AppendText(out, text); });
}

// Only lower-case hex digits are accepted; anything else gives -1, so an upper-case hex literal
// fails to read back.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads a text literal back as the server would: '..' (apostrophes doubled), X'..', either with
// _utf8mb4 before it, or CONCAT() of those. Nothing else is taken: no backslash escape, no
// double quote, no "||".
class TLiteralReader {
  public:
    // Keeps a view of the literal, which must outlive the reader.
    explicit TLiteralReader(std::string_view literal) : text_(literal) {}

    // Accepts one piece, or "CONCAT(" with pieces separated by exactly ", " and then ")". Nothing
    // may follow, so trailing text gives nullopt. For example, "CONCAT(_utf8mb4'a', _utf8mb4
    // X'0a')" reads as "a\n".
    std::optional<std::string> Read() {
        std::string bytes;
        if (Take("CONCAT(")) {
            do {
                if (!Piece(bytes)) return std::nullopt;
            } while (Take(", "));
            if (!Take(")")) return std::nullopt;
        } else if (!Piece(bytes)) {
            return std::nullopt;
        }
        if (at_ != text_.size()) return std::nullopt;
        return bytes;
    }

  private:
    // The cursor moves only when the whole word matches at it; on a mismatch it is left where it
    // was.
    bool Take(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }
    bool Piece(std::string& bytes) {
        // After the introducer, a hex literal needs a space ("_utf8mb4 X'") while a quoted one
        // follows directly ("_utf8mb4'").
        const bool introduced = Take("_utf8mb4");
        if (Take(introduced ? " X'" : "X'")) {
            // Pairs of hex digits are read up to the closing quote. An odd count leaves the cursor
            // on a lone digit, where Take("'") fails.
            for (; at_ + 1 < text_.size() && text_[at_] != '\''; at_ += 2) {
                const int high = HexValue(text_[at_]), low = HexValue(text_[at_ + 1]);
                if (high < 0 || low < 0) return false;
                bytes.push_back(static_cast<char>(high * 16 + low));
            }
            return Take("'");
        }
        if (!Take("'")) return false;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            // A doubled quote stands for one apostrophe and reading goes on; a single quote ends
            // the piece.
            if (c == '\'') {
                if (!Take("'")) return true;
            } else if (c == '\\') {
                return false;
            }
            bytes.push_back(c);
        }
        // The text ran out with no closing quote.
        return false;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// The cases show four forms. Plain ASCII goes in quotes with apostrophes doubled, and a tab stays
// raw. UTF-8 text gets _utf8mb4. Backslash, semicolon, CR, LF and NUL become hex pieces inside
// CONCAT, with neighbouring bytes of these kinds joined into one piece ("a;\r\nb"). Bytes that are
// not UTF-8 become a single bare X'' literal.
TEST(MysqlDialect, TextsAreWrittenSoThatNoServerSettingChangesThem) {
    const struct {
        std::string text, literal;
    } cases[] = {
        {"", "''"},
        {"it's", "'it''s'"},
        {"a\tb", "'a\tb'"},
        {"-- not /* a */ comment \"x\" `y` a||b", "'-- not /* a */ comment \"x\" `y` a||b'"},
        // Not ASCII: the character set travels with the text.
        {"caf\xc3\xa9 \xf0\x9f\x98\x80", "_utf8mb4'caf\xc3\xa9 \xf0\x9f\x98\x80'"},
        // A backslash means an escape or itself, as the sql_mode says: never written raw.
        {"C:\\dir\\", "CONCAT(_utf8mb4'C:', _utf8mb4 X'5c', _utf8mb4'dir', _utf8mb4 X'5c')"},
        {"a;\r\nb", "CONCAT(_utf8mb4'a', _utf8mb4 X'3b0d0a', _utf8mb4'b')"},
        {"\0"s, "CONCAT(_utf8mb4 X'00')"},
        {"x\n/\ny",
         "CONCAT(_utf8mb4'x', _utf8mb4 X'0a', _utf8mb4'/', _utf8mb4 X'0a', _utf8mb4'y')"},
        // Bytes that are not UTF-8 land as they are, in the column's character set.
        {"caf\xe9", "X'636166e9'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text(c.text), c.literal) << c.text;
    }
}

// Any bytes: the literal holds no byte a script runner cuts at and no backslash, and reads back
// as the bytes.
TEST(MysqlDialect, AnyTextReadsBackAndHoldsNoRunnerOrModeSensitiveByte) {
    // A fixed seed makes each failure repeat; the alphabet mixes plain letters with every byte the
    // writer treats specially.
    std::mt19937 random(20261217);
    const std::string alphabet = "ab'\\;\n\r\t\0/-*\"`|\xc3\xa9\xe9"s;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int size = static_cast<int>(random() % 12);
        for (int i = 0; i < size; ++i) text.push_back(alphabet[random() % alphabet.size()]);
        const std::string literal = Text(text);
        SCOPED_TRACE(literal);
        for (const char c : literal) {
            const auto byte = static_cast<unsigned char>(c);
            // No backslash, semicolon, or control byte other than tab may appear; bytes of 128 and
            // above pass.
            ASSERT_TRUE(c != '\\' && c != ';' && (byte >= 32 || c == '\t'));
        }
        const auto back = TLiteralReader(literal).Read();
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, text);
    }
}

// Doubles in scientific form, read as doubles with correct rounding (as strtod does); what a
// DOUBLE column cannot keep stops the run.
TEST(MysqlDialect, DoublesAreWrittenBitForBit) {
    // The shortest digits that read back, always in e-notation with a signed exponent of at least
    // two digits, so the server reads a double rather than a decimal; zero is "0e+00".
    const std::pair<double, const char*> written[] = {
        {1.0, "1e+00"},     {0.1, "1e-01"},
        {-1.5, "-1.5e+00"}, {123456789012345678.0, "1.2345678901234568e+17"},
        {5e-324, "5e-324"}, {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {0.0, "0e+00"},
    };
    for (const auto& [value, literal] : written) {
        EXPECT_EQ(Written([value = value](std::string& out) { Mysql().AppendReal(out, value); }),
                  literal);
    }
    std::mt19937_64 random(20261217);
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t bits = random();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        // Non-finite values and zeros are skipped: they are refused below.
        if (!std::isfinite(value) || value == 0) continue;
        const std::string literal =
            Written([&](std::string& out) { Mysql().AppendReal(out, value); });
        ASSERT_NE(literal.find('e'), std::string::npos) << literal;
        const double back = std::strtod(literal.c_str(), nullptr);
        // Bits are compared with memcmp, so the round trip must be exact, not just equal.
        ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << literal;
    }
    // NaN, both infinities and -0.0 must throw EValueNotHeld with exactly these reasons.
    const std::pair<double, const char*> refused[] = {
        {std::numeric_limits<double>::quiet_NaN(), "NaN, which MySQL and MariaDB cannot hold"},
        {std::numeric_limits<double>::infinity(),
         "an infinity, which MySQL and MariaDB cannot hold"},
        {-std::numeric_limits<double>::infinity(),
         "an infinity, which MySQL and MariaDB cannot hold"},
        {-0.0, "-0, which MySQL and MariaDB keep as 0"},
    };
    for (const auto& [value, reason] : refused) {
        std::string out;
        try {
            Mysql().AppendReal(out, value);
            ADD_FAILURE() << reason << ": not refused";
        } catch (const EValueNotHeld& error) {
            EXPECT_EQ(error.Reason(), reason);
        }
    }
}

// Decimals keep every digit and never carry an exponent (which would make them doubles).
TEST(MysqlDialect, DecimalsAreWrittenAsPlainDigits) {
    // Exponent forms are expanded to plain digits ("-1.2e3" to "-1200"), a leading "+" is dropped,
    // "0e5" becomes "0", and trailing zeros such as "123.4500" are kept.
    const std::pair<const char*, const char*> cases[] = {
        {"123.4500", "123.4500"},
        {"-0.000000000000000000000000000001", "-0.000000000000000000000000000001"},
        {"18446744073709551615", "18446744073709551615"},
        {"-1.2e3", "-1200"},
        {"12345e-2", "123.45"},
        {"1.5E-3", "0.0015"},
        {"+7e0", "7"},
        {"0e5", "0"},
    };
    for (const auto& [text, literal] : cases) {
        EXPECT_EQ(Written([text = text](std::string& out) { Mysql().AppendDecimal(out, text); }),
                  literal)
            << text;
    }
    for (const char* text : {"NaN", "Infinity", "-Infinity"}) {
        std::string out;
        EXPECT_THROW(Mysql().AppendDecimal(out, text), EValueNotHeld) << text;
    }
}

// The source engine's text of a date or a time, to the microsecond; a zero UTC offset is left out
// (the script runs in UTC), anything the servers cannot read stops the run.
TEST(MysqlDialect, DateAndTimeTextsKeepTheirMicroseconds) {
    // A zero offset, written "+00" or "-00:00", is dropped, and fractions are kept as given
    // ("23:59:59.5" is not padded). Other offsets, BC dates, infinity, five-digit years and seven
    // fractional digits are refused with the reason shown.
    const std::pair<const char*, const char*> written[] = {
        {"2024-02-29", "'2024-02-29'"},
        {"2024-01-01 12:00:00.123456+00", "'2024-01-01 12:00:00.123456'"},
        {"0001-01-01 00:00:00.000001", "'0001-01-01 00:00:00.000001'"},
        {"9999-12-31 23:59:59.999999-00:00", "'9999-12-31 23:59:59.999999'"},
        {"23:59:59.5", "'23:59:59.5'"},
        {"-838:59:59.000000", "'-838:59:59.000000'"},
        {"12:00:00+00", "'12:00:00'"},
    };
    for (const auto& [text, literal] : written) {
        EXPECT_EQ(
            Written([text = text](std::string& out) { Mysql().AppendDateTimeText(out, text); }),
            literal);
    }
    for (const char* text : {"12:00:00+01", "2024-01-01 12:00:00+05:30", "infinity",
                             "0044-03-15 BC", "10000-01-01", "2024-01-01 12:00:00.1234567"}) {
        std::string out;
        try {
            Mysql().AppendDateTimeText(out, text);
            ADD_FAILURE() << text << ": not refused";
        } catch (const EValueNotHeld& error) {
            EXPECT_EQ(error.Reason(),
                      "the date or time "s + text + ", which MySQL and MariaDB cannot hold");
        }
    }
}

TEST(MysqlDialect, FieldValuesOfEachKind) {
    TMemoryDataSet data;
    data.DefineField("b", TFieldType::ftBlob);
    data.DefineField("e", TFieldType::ftBlob);
    data.DefineField("t", TFieldType::ftBoolean);
    data.DefineField("f", TFieldType::ftBoolean);
    data.DefineField("d", TFieldType::ftDateTime);
    data.DefineField("n", TFieldType::ftString, 10);
    data.DefineField("i", TFieldType::ftLargeint);
    // The fourth EncodeTime argument, 7, renders as ".007". The empty TFieldValue is written as
    // NULL.
    data.AppendRecord({"\0\xab"s, ""s, true, false,
                       TDateTimeValue{EncodeDate(1999, 12, 31), EncodeTime(23, 59, 58, 7)},
                       TFieldValue{}, std::numeric_limits<std::int64_t>::min()});
    data.Open();
    const char* expected[] = {"X'00ab'",
                              "X''",
                              "TRUE",
                              "FALSE",
                              "'1999-12-31 23:59:58.007'",
                              "NULL",
                              "-9223372036854775808"};
    // expected[i] follows the order in which the fields were defined.
    for (int i = 0; i < data.FieldCount(); ++i) {
        EXPECT_EQ(Written([&](std::string& out) {
                      AppendTargetFieldLiteral(out, data.Fields(i), Mysql());
                  }),
                  expected[i])
            << data.Fields(i).FieldName();
    }
}

TEST(MysqlDialect, NamesAreQuotedWithBackticksWhenNotPlain) {
    // Names that start with a letter or underscore and hold only letters, digits and underscores
    // stay bare, except reserved words, whose check ignores case ("Rank"). Anything else goes in
    // backticks, with inner backticks doubled.
    const std::pair<const char*, const char*> cases[] = {
        {"id", "id"},       {"Id", "Id"},
        {"_x1", "_x1"},     {"order", "`order`"},
        {"Rank", "`Rank`"}, {"window", "`window`"},
        {"a b", "`a b`"},   {"1a", "`1a`"},
        {"a`b", "`a``b`"},  {"caf\xc3\xa9", "`caf\xc3\xa9`"},
        {"a\"b", "`a\"b`"},
    };
    for (const auto& [name, written] : cases) EXPECT_EQ(Mysql().ColumnName(name), written);

    // A backslash or bytes that are not UTF-8 are refused with EInvalidOp; the message writes the
    // bad byte as "\xE9".
    const std::pair<const char*, const char*> refused[] = {
        {"a\\b", "Field 'a\\b': a script cannot carry a column name holding \"\\\"."},
        {"caf\xe9", "Field 'caf\\xE9': a script cannot carry a column name that is not UTF-8."},
    };
    for (const auto& [name, message] : refused) {
        try {
            CheckColumnNameCarried(name, &Mysql());
            ADD_FAILURE() << name << ": not refused";
        } catch (const EInvalidOp& error) {
            EXPECT_EQ(error.Message(), message);
        }
    }
}

TEST(MysqlDialect, RegisteredAsMysqlAndMariadb) {
    // "mariadb" returns the very same dialect object as "mysql".
    EXPECT_EQ(FindTargetDialect("mariadb"), &Mysql());
    EXPECT_EQ(TargetDialectNames("classic"), "classic, sqlite, postgres, mysql or mariadb");
}

// The script sets the session's time zone first; transactions open with START TRANSACTION; a
// value the servers cannot hold ends the output at its last complete point, the head kept.
TEST(MysqlDialect, ScriptHeadTransactionsAndStops) {
    // The head is written once before anything else; every statement ends with CRLF and a blank
    // line.
    const std::string head = "SET time_zone = '+00:00';\r\n\r\n";
    const std::string lead = "INSERT INTO T \r\n(id, `key`)\r\nVALUES \r\n";
    // The key column is a float, so each row's second value takes the double form "ie+00"; "key"
    // is backticked in the column list.
    const auto row = [](int i) {
        return "(" + std::to_string(i) + ", " + std::to_string(i) + "e+00)";
    };
    const auto statement = [&](int from, int to) {
        std::string text = lead;
        for (int i = from; i <= to; ++i) text += (i > from ? ",\r\n" : "") + row(i);
        return text + ";\r\n\r\n";
    };
    const std::string begin = "START TRANSACTION;\r\n\r\n", commit = "COMMIT;\r\n\r\n";
    // The cases show rows per statement, a transaction flag and statements per transaction
    // ("blocks": three, then the rest in a final transaction). nanAt 0 means no NaN is written.
    const struct {
        const char* name;
        TScriptShape shape;
        int nanAt;
        std::string expected;
    } cases[] = {
        {"statements", {&Mysql(), 2, false, 0}, 0, head + statement(1, 2) + statement(3, 4)},
        {"blocks",
         {&Mysql(), 1, true, 3},
         0,
         head + begin + statement(1, 1) + statement(2, 2) + statement(3, 3) + commit + begin +
             statement(4, 4) + commit},
        {"stop in a statement", {&Mysql(), 2, false, 0}, 4, head + statement(1, 2)},
        {"stop in the first transaction", {&Mysql(), 3, true, 0}, 1, head},
    };
    // One file serves all cases; the expected text holds only the current case, so each run must
    // replace what the previous one wrote.
    testing::TempDir dir;
    const std::string file = dir.File("out.sql");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryDataSet data;
        data.DefineField("id", TFieldType::ftInteger);
        data.DefineField("key", TFieldType::ftFloat);
        for (int i = 1; i <= 4; ++i) {
            data.AppendRecord({std::int64_t{i},
                               i == c.nanAt ? std::numeric_limits<double>::quiet_NaN() : i * 1.0});
        }
        data.Open();
        TGenerateRequest request{"T", file, {{"id", true}, {"key", true}}, TOrigin::FirstRecord};
        request.shape = c.shape;
        TGenerateHost host;
        if (c.nanAt == 0) {
            // The count returned is the number of records written.
            EXPECT_EQ(GenerateInserts(data, request, host), 4);
        } else {
            try {
                GenerateInserts(data, request, host);
                ADD_FAILURE() << "no error";
            } catch (const EValueNotHeld& error) {
                // The message gives the 1-based record number, matching nanAt, and the field name.
                EXPECT_EQ(error.Message(), "Record " + std::to_string(c.nanAt) +
                                               ", field key: NaN, which MySQL and MariaDB "
                                               "cannot hold.");
            }
        }
        // After a stop, the file keeps only complete statements: a NaN at record 4 keeps the
        // statement for rows 1 and 2, and a NaN inside the first transaction leaves only the head.
        EXPECT_EQ(testing::ReadBytes(file), c.expected);
    }
}

}  // namespace
}  // namespace kestrow
