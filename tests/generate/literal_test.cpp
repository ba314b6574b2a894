/*
 * Tests how values are rendered as script text: QuoteText and AppendQuotedText for quoted strings,
 * and FieldLiteral and AppendFieldLiteral for a field's current value. QuoteText wraps a text in
 * single quotes and doubles each single quote and each '#'. It writes control bytes such as zero,
 * tab, CR, LF and 0x1f as '#' followed by the byte plus 48, while space, 0x7f and bytes above 127
 * pass through. Field literals are checked by putting one value in a one-field TMemoryDataSet. The
 * cases cover each type, nulls, refused types, decimal and date settings, and float special
 * values.
 */
#include "generate/literal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "generate/datetime_text.h"
#include "generate/errors.h"
#include "generate/field_type.h"
#include "generate/memory_dataset.h"

namespace kestrow {
namespace {

using namespace std::string_literals;

struct QuoteCase {
    std::string text;
    std::string quoted;
};

void PrintTo(const QuoteCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.text);
}

class QuoteTextTest : public ::testing::TestWithParam<QuoteCase> {};

// Both forms are checked, and the appending one must keep what the string already held.
TEST_P(QuoteTextTest, QuotesEveryByteAsTheTableSays) {
    EXPECT_EQ(QuoteText(GetParam().text), GetParam().quoted);
    std::string appended = "x";
    AppendQuotedText(appended, GetParam().text);
    EXPECT_EQ(appended, "x" + GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuoteTextTest,
    ::testing::Values(QuoteCase{"", ""}, QuoteCase{"it's", "'it''s'"}, QuoteCase{"a#b", "'a##b'"},
                      QuoteCase{"a\tb", "'a#9b'"}, QuoteCase{"one\r\ntwo", "'one#=#:two'"},
                      QuoteCase{"\0"s, "'#0'"}, QuoteCase{"\x1f", "'#O'"},
                      QuoteCase{"say \"hi\"", "'say \"hi\"'"},
                      QuoteCase{"caf\xc3\xa9 \x80\xff", "'caf\xc3\xa9 \x80\xff'"},
                      QuoteCase{"   ", "'   '"}, QuoteCase{"''", "''''''"},
                      QuoteCase{"\x7f", "'\x7f'"}));

// Texts are looked through eight bytes at a time: every byte value, at every place of a word and
// in the bytes after the last whole word, must be quoted as when it stands alone.
TEST(QuoteText, EveryByteAtEveryPlaceOfAWord) {
    for (int byte = 0; byte < 256; ++byte) {
        const std::string alone = QuoteText(std::string(1, static_cast<char>(byte)));
        const std::string inside = alone.substr(1, alone.size() - 2);
        // Length 8 is one whole word, 17 is two words and a one-byte tail, and 21 is two words and
        // a five-byte tail.
        for (const std::size_t length : {std::size_t{8}, std::size_t{17}, std::size_t{21}}) {
            for (std::size_t at = 0; at < length; ++at) {
                std::string text(length, 'a');
                text[at] = static_cast<char>(byte);
                // The lone byte's quoted form, stripped of its quotes, must appear unchanged
                // wherever the byte sits.
                const std::string expected =
                    "'" + std::string(at, 'a') + inside + std::string(length - at - 1, 'a') + "'";
                ASSERT_EQ(QuoteText(text), expected) << byte << " at " << at << " of " << length;
            }
        }
    }
}

TEST(QuoteText, LongTextWithEveryByteValue) {
    std::string text;
    for (int repeat = 0; repeat < 40; ++repeat) {
        for (int c = 0; c < 256; ++c) text.push_back(static_cast<char>(c));
    }
    const std::string quoted = QuoteText(text);
    // Decode it back: the escapes are unambiguous.
    ASSERT_EQ(quoted.front(), '\'');
    ASSERT_EQ(quoted.back(), '\'');
    std::string decoded;
    for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
        if (quoted[i] == '\'' || quoted[i] == '#') {
            const char next = quoted[++i];
            // A quote or '#' starts a pair: when doubled it stands for itself, otherwise the next
            // character minus 48 is the byte.
            decoded.push_back(next == quoted[i - 1] ? next : static_cast<char>(next - 48));
        } else {
            decoded.push_back(quoted[i]);
        }
    }
    EXPECT_EQ(decoded, text);
    // Each byte takes at most two characters, plus the two outer quotes.
    EXPECT_LE(quoted.size(), 2 * text.size() + 2);
}

TEST(QuoteText, TenMegabytesOfText) {
    std::string text(10'000'000, 'a');
    for (std::size_t i = 0; i < text.size(); i += 1000) text[i] = '\'';
    const std::string quoted = QuoteText(text);
    // One quote per 1000 bytes gives 10,000 quotes; each is doubled, and the two outer quotes are
    // added.
    EXPECT_EQ(quoted.size(), text.size() + 10'000 + 2);
}

// A one-record dataset with one field of the given type holding `value`.
class OneField {
  public:
    OneField(TFieldType type, const TFieldValue& value, const std::string& name = "F") {
        dataSet.DefineField(name, type);
        dataSet.AppendRecord({value});
        dataSet.Open();
    }
    // Reads the only record, where Open left the cursor.
    std::string Literal() const { return FieldLiteral(dataSet.Fields(0)); }

    TMemoryDataSet dataSet{"mdTest"};
};

struct LiteralCase {
    TFieldType type;
    TFieldValue value;
    std::string literal;
};

void PrintTo(const LiteralCase& c, std::ostream* os) {
    *os << FieldTypeName(c.type) << ' ' << c.literal;
}

class FieldLiteralTest : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(FieldLiteralTest, RendersTheValue) {
    OneField one(GetParam().type, GetParam().value);
    EXPECT_EQ(one.Literal(), GetParam().literal);
    std::string appended = "(";
    AppendFieldLiteral(appended, one.dataSet.Fields(0));
    EXPECT_EQ(appended, "(" + GetParam().literal);
}

using enum TFieldType;
const std::int32_t k1970_03_05 = 25'632;  // days since 30 December 1899

// An empty string renders as two double quotes, while a null renders as Null. BCD values hold
// ten-thousandths, so 125000 gives 12.5 and -1 gives -0.0001. Booleans and dates go in double
// quotes. A date-time whose time is under one second, such as 500 ms, prints as the date alone.
INSTANTIATE_TEST_SUITE_P(
    Types, FieldLiteralTest,
    ::testing::Values(
        LiteralCase{ftString, "it's"s, "'it''s'"}, LiteralCase{ftString, ""s, "\"\""},
        LiteralCase{ftString, "   "s, "'   '"}, LiteralCase{ftString, "ab\0cd"s, "'ab#0cd'"},
        LiteralCase{ftString, "\0cd"s, "'#0cd'"}, LiteralCase{ftMemo, "ab\0cd"s, "'ab#0cd'"},
        LiteralCase{ftMemo, "x\ty"s, "'x#9y'"}, LiteralCase{ftMemo, ""s, "\"\""},
        LiteralCase{ftSmallint, std::int64_t{-32768}, "-32768"},
        LiteralCase{ftInteger, std::int64_t{2147483647}, "2147483647"},
        LiteralCase{ftWord, std::int64_t{65535}, "65535"},
        LiteralCase{ftAutoInc, std::int64_t{7}, "7"},
        LiteralCase{ftLargeint, std::int64_t{-9223372036854775807 - 1}, "-9223372036854775808"},
        LiteralCase{ftLargeint, std::int64_t{9223372036854775807}, "9223372036854775807"},
        LiteralCase{ftFloat, 0.1, "0.1"}, LiteralCase{ftFloat, 2500.5, "2500.5"},
        LiteralCase{ftCurrency, 1e15, "1E15"}, LiteralCase{ftFloat, 1e-5, "1E-5"},
        LiteralCase{ftBCD, TBcdValue{125'000}, "12.5"},
        LiteralCase{ftBCD, TBcdValue{-1}, "-0.0001"}, LiteralCase{ftBoolean, true, "\"T\""},
        LiteralCase{ftBoolean, false, "\"F\""},
        LiteralCase{ftDate, TDateTimeValue{k1970_03_05, 0}, "\"3/5/70\""},
        LiteralCase{ftTime, TDateTimeValue{0, (14 * 3600 + 5 * 60 + 9) * 1000}, "\"2:05:09 pm\""},
        LiteralCase{ftDateTime, TDateTimeValue{k1970_03_05, 0}, "\"3/5/70\""},
        LiteralCase{ftDateTime, TDateTimeValue{k1970_03_05, 500}, "\"3/5/70\""},
        LiteralCase{ftDateTime, TDateTimeValue{k1970_03_05, 1000}, "\"3/5/70 12:00:01 am\""},
        LiteralCase{ftDateTime, TDateTimeValue{k1970_03_05, 12 * 3600 * 1000},
                    "\"3/5/70 12:00:00 pm\""}));

TEST(FieldLiteral, NullIsNullForEveryType) {
    // Every ordinal below kFieldTypeCount is covered, refused types included, because a null gives
    // Null before any type is refused.
    for (int ordinal = 0; ordinal < kFieldTypeCount; ++ordinal) {
        const auto type = static_cast<TFieldType>(ordinal);
        OneField one(type, TFieldValue{});
        EXPECT_EQ(one.Literal(), "Null") << FieldTypeName(type);
    }
}

TEST(FieldLiteral, RefusedTypesHoldingAValueFailNamingTheField) {
    const TFieldType refused[] = {ftUnknown,   ftBytes,      ftVarBytes, ftBlob,        ftGraphic,
                                  ftFmtMemo,   ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor,
                                  ftFixedChar, ftWideString, ftADT,      ftArray,       ftReference,
                                  ftDataSet,   ftOraBlob,    ftOraClob,  ftVariant,     ftInterface,
                                  ftIDispatch, ftGuid};
    for (TFieldType type : refused) {
        // Each refused type holds a text value, so the check is reached and the message names the
        // field.
        OneField one(type, "x"s, "PHOTO");
        try {
            one.Literal();
            ADD_FAILURE() << FieldTypeName(type) << " was not refused";
        } catch (const EInvalidOp& error) {
            EXPECT_STREQ(error.what(), "Field: PHOTO. Data type not suported");
        }
    }
}

TEST(FieldLiteral, CommaAsDecimalSeparatorGoesIntoTheScriptUnchanged) {
    OneField one(ftFloat, 2.5);
    TFormatSettings settings;
    settings.DecimalSeparator = ",";
    // The settings' separator is used as is, even though it puts a comma inside the values list.
    one.dataSet.SetTextFormats(std::make_shared<TTextFormats>(settings));
    EXPECT_EQ(one.Literal(), "2,5");
}

TEST(FieldLiteral, DateAndTimeTextsFollowTheSettings) {
    OneField one(ftDateTime, TDateTimeValue{k1970_03_05, (14 * 3600 + 5 * 60 + 9) * 1000});
    TFormatSettings settings;
    settings.DateSeparator = ".";
    settings.ShortDatePattern = "dd/mm/yyyy";
    settings.TwelveHourClock = false;
    settings.HourLeadingZero = true;
    // 24-hour clock with a leading zero, and day-first dates with '.' as the separator.
    one.dataSet.SetTextFormats(std::make_shared<TTextFormats>(settings));
    EXPECT_EQ(one.Literal(), "\"05.03.1970 14:05:09\"");
}

TEST(FieldLiteral, FloatSpecialValues) {
    EXPECT_EQ(OneField(ftFloat, std::numeric_limits<double>::infinity()).Literal(), "INF");
    EXPECT_EQ(OneField(ftFloat, -std::numeric_limits<double>::infinity()).Literal(), "-INF");
    // Non-finite floats come out as bare words.
    EXPECT_EQ(OneField(ftFloat, std::nan("")).Literal(), "NAN");
}

}  // namespace
}  // namespace kestrow
