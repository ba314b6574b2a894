/*
 * Tests the PostgreSQL type layer in four groups. The first maps a type oid and modifier to a
 * field type and size. The second parses the server's text output into TFieldData, where refusals
 * quote the value and the field. The third writes parameters as text with their type oids, and the
 * fourth decodes COPY text-format fields. Shown and ReadShown turn a read value or its error into
 * one comparable string, so each table-driven case compares a single string. A round-trip test
 * feeds PgParamText's output back through ReadPgText, and two buffer tests check that reading
 * reuses the caller's storage instead of allocating.
 */
#include "sources/engine/postgres/pg_types.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include "generate/datetime_text.h"
#include "generate/errors.h"
#include "generate/field_convert.h"

namespace kestrow {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;
using enum TFieldType;

// Infinity in both signs is used as a float parameter and must survive a round trip.
constexpr double kInf = std::numeric_limits<double>::infinity();
// The int64 limits serve as the extreme BCD values and integer parameters, where negation or
// printing could overflow.
constexpr std::int64_t kMinInt64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMaxInt64 = std::numeric_limits<std::int64_t>::max();

// A read value as text: integers and truth values in decimal, BCD with its four decimals,
// reals in their shortest form, dates and times as "YYYY-MM-DD HH:MM:SS.mmm" (the part the type
// has), bytes as they are.
std::string Shown(TFieldType type, const TFieldData& data) {
    // 64 bytes hold both the shortest form of any double and the full date-time text.
    char text[64];
    switch (ValueKindOf(type)) {
        case TValueKind::Integer: {
            // Every integer kind except BCD prints as plain decimal, so a truth value reads as 1
            // or 0.
            if (type != ftBCD) return std::to_string(data.integer);
            // BCD stores the value times 10,000. The magnitude is taken in unsigned arithmetic so
            // kMinInt64 negates without overflow: 0 - 2^63 as uint64 is 2^63. For example, -5000
            // gives magnitude 5000 and prints "-0.5000".
            const std::uint64_t magnitude = data.integer < 0
                                                ? 0 - static_cast<std::uint64_t>(data.integer)
                                                : static_cast<std::uint64_t>(data.integer);
            // The whole part is magnitude / 10,000 and the four decimals are the remainder,
            // zero-padded. For example, 1234568 prints as "123.4568" and 420000 as "42.0000".
            std::snprintf(text, sizeof text, "%s%llu.%04llu", data.integer < 0 ? "-" : "",
                          static_cast<unsigned long long>(magnitude / 10'000),
                          static_cast<unsigned long long>(magnitude % 10'000));
            return text;
        }
        case TValueKind::Real:
            // to_chars with no format gives the shortest text that reads back to the same double.
            // Infinities come out as "inf" and "-inf" and NaN as "nan", which is what the float
            // cases expect.
            return std::string(text, std::to_chars(text, text + sizeof text, data.real).ptr);
        case TValueKind::DateTime: {
            const TCivilDate date = DecodeDate(data.dateTime.days);
            const TTimeOfDay time = DecodeTime(data.dateTime.msecs);
            std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", date.year,
                          date.month, date.day, time.hour, time.minute, time.second, time.msec);
            // A date whose time part is zero keeps only the first 10 characters, "YYYY-MM-DD". A
            // date with a nonzero time prints in full.
            if (type == ftDate && data.dateTime.msecs == 0) return std::string(text, 10);
            // A time on day 0 skips the 11 characters "YYYY-MM-DD " and leaves "HH:MM:SS.mmm".
            if (type == ftTime && data.dateTime.days == 0) return text + 11;
            return text;
        }
        case TValueKind::Bytes:
            break;
    }
    // Bytes values are copied out of the view as they stand, with no escaping.
    return std::string(data.bytes);
}

// The value read, or the message of the error.
std::string ReadShown(TFieldType type, std::string_view text) {
    // The scratch string only receives decoded bytea and is thrown away with the call.
    std::string scratch;
    TFieldData data;
    try {
        // "Amount" is the field name that refusal messages quote, matching the expected texts in
        // the cases.
        ReadPgText(text, type, "Amount", scratch, data);
    } catch (const EDatabaseError& error) {
        // The "error: " prefix lets refusals and read values be compared as the same kind of
        // string.
        return "error: " + error.Message();
    }
    return Shown(type, data);
}

// Time defaults to midnight, so At(y, m, d) is a pure date value.
TDateTimeValue At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                  int msec = 0) {
    return {EncodeDate(year, month, day), EncodeTime(hour, minute, second, msec)};
}

// Day 0 marks a pure time, which is what Shown relies on to print only the time part.
TDateTimeValue TimeOfDay(int hour, int minute, int second, int msec = 0) {
    return {0, EncodeTime(hour, minute, second, msec)};
}

// ---- Column types

TEST(PgColumnType, MapsEachTypeOidWithItsModifier) {
    struct TCase {
        std::uint32_t oid;
        int modifier;
        TFieldType type;
        int size = 0;
    };
    // For char and varchar the modifier is the length plus 4, so 5 gives size 1, 24 gives 20 and
    // 8196 gives 8192. 8197, which is 8193 characters, becomes a memo, as does any length of -1. A
    // numeric modifier, (precision << 16 | scale) + 4, leaves the type as BCD with no size.
    // Arrays, uuid, json, inet and unknown oids such as point all read as memo.
    const TCase cases[] = {
        {16, -1, ftBoolean},      {17, -1, ftBlob},
        {19, -1, ftMemo},  // name
        {20, -1, ftLargeint},     {21, -1, ftSmallint},
        {23, -1, ftInteger},      {25, -1, ftMemo},  // text
        {114, -1, ftMemo},                           // json
        {142, -1, ftMemo},                           // xml
        {700, -1, ftFloat},       {701, -1, ftFloat},
        {790, -1, ftCurrency},    {869, -1, ftMemo},   // inet
        {1042, 5, ftString, 1},                        // char(1)
        {1042, 14, ftString, 10}, {1042, -1, ftMemo},  // bpchar without length
        {1043, 24, ftString, 20}, {1043, 8196, ftString, 8192},
        {1043, 8197, ftMemo},     {1043, -1, ftMemo},
        {1082, -1, ftDate},       {1083, -1, ftTime},
        {1083, 3, ftTime},  // time(3)
        {1114, -1, ftDateTime},   {1114, 0, ftDateTime},
        {1184, 6, ftDateTime},    {1266, -1, ftTime},
        {1700, -1, ftBCD},        {1700, (12 << 16 | 4) + 4, ftBCD},  // numeric(12,4)
        {2950, -1, ftMemo},                                           // uuid
        {3802, -1, ftMemo},                                           // jsonb
        {1007, -1, ftMemo},                                           // int4[]
        {1015, 24, ftMemo},                                           // varchar(20)[]
        {600, -1, ftMemo},                                            // point
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.oid) + " " + std::to_string(c.modifier));
        const TColumnInfo column = PgColumnType(c.oid, c.modifier);
        EXPECT_EQ(FieldTypeName(column.type), FieldTypeName(c.type));
        EXPECT_EQ(column.size, c.size);
        // The mapping fills only the type and size, never the column name.
        EXPECT_TRUE(column.name.empty());
    }
}

// ---- Reading the server's texts

TEST(ReadPgText, ReadsTheServersTextFormsOrRefusesWithTheValueAndField) {
    struct TCase {
        TFieldType type;
        std::string_view text;
        std::string_view expected;  // "!": refused
    };
    // Integers must match exactly, with no spaces or fraction. Money drops "$" and commas and is
    // held as a double, so the largest money value prints as "92233720368547760". BCD rounds half
    // away from zero: "1.23455" gives 1.2346, "922337203685477.58074" rounds down to the maximum,
    // and "...58075" would round above it and is refused. Dates must fall in years 1 to 9999 with
    // no BC suffix. A time offset must be +HH, +HH:MM or +HH:MM:SS, and bytea must be in hex with
    // an even number of digits.
    const TCase cases[] = {
        {ftBoolean, "t", "1"},
        {ftBoolean, "f", "0"},
        {ftBoolean, "true", "!"},
        {ftBoolean, "", "!"},
        {ftSmallint, "-32768", "-32768"},
        {ftSmallint, "32767", "32767"},
        {ftSmallint, "32768", "!"},
        {ftSmallint, "1.5", "!"},
        {ftInteger, "-2147483648", "-2147483648"},
        {ftInteger, "2147483648", "!"},
        {ftInteger, " 1", "!"},
        {ftLargeint, "-9223372036854775808", "-9223372036854775808"},
        {ftLargeint, "9223372036854775808", "!"},
        {ftLargeint, "", "!"},
        {ftFloat, "1.5", "1.5"},
        {ftFloat, "-1e+20", "-1e+20"},
        {ftFloat, "3.4028235e+38", "3.4028235e+38"},
        {ftFloat, "5e-324", "5e-324"},
        {ftFloat, "Infinity", "inf"},
        {ftFloat, "-Infinity", "-inf"},
        {ftFloat, "NaN", "nan"},
        {ftFloat, "1.5x", "!"},
        {ftFloat, "", "!"},
        // money as lc_monetary 'C' writes it
        {ftCurrency, "$1,234.56", "1234.56"},
        {ftCurrency, "-$1,234.56", "-1234.56"},
        {ftCurrency, "$0.00", "0"},
        {ftCurrency, "$92,233,720,368,547,758.07", "92233720368547760"},
        {ftCurrency, "12.34", "12.34"},
        {ftCurrency, "$", "!"},
        {ftCurrency, "$1.2.3", "!"},
        {ftCurrency, "$1e5", "!"},
        {ftCurrency, "1,234.56$", "!"},
        {ftCurrency, "($5.00)", "!"},
        // numeric: four decimals, rounded half away from zero
        {ftBCD, "123.456789", "123.4568"},
        {ftBCD, "-0.5", "-0.5000"},
        {ftBCD, "42", "42.0000"},
        {ftBCD, "1.23455", "1.2346"},
        {ftBCD, "-1.23455", "-1.2346"},
        {ftBCD, "0.00005", "0.0001"},
        {ftBCD, "0.00004999", "0.0000"},
        {ftBCD, "922337203685477.5807", "922337203685477.5807"},
        {ftBCD, "922337203685477.58074", "922337203685477.5807"},
        {ftBCD, "-922337203685477.5808", "-922337203685477.5808"},
        {ftBCD, "922337203685477.5808", "!"},
        {ftBCD, "922337203685477.58075", "!"},
        {ftBCD, "NaN", "!"},
        {ftBCD, "Infinity", "!"},
        {ftBCD, "-Infinity", "!"},
        {ftDate, "2024-01-31", "2024-01-31"},
        {ftDate, "0001-01-01", "0001-01-01"},
        {ftDate, "9999-12-31", "9999-12-31"},
        {ftDate, "infinity", "!"},
        {ftDate, "-infinity", "!"},
        {ftDate, "0044-03-15 BC", "!"},
        {ftDate, "10000-01-01", "!"},
        {ftDate, "2023-02-29", "!"},
        // time and timetz: microseconds cut to milliseconds, offsets dropped
        {ftTime, "14:05:09", "14:05:09.000"},
        {ftTime, "14:05:09.123456", "14:05:09.123"},
        {ftTime, "23:59:59.999999", "23:59:59.999"},
        {ftTime, "14:05:09+02", "14:05:09.000"},
        {ftTime, "14:05:09.5-03:30", "14:05:09.500"},
        {ftTime, "00:00:00+00:09:21", "00:00:00.000"},
        {ftTime, "24:00:00", "!"},  // the server's end of day: no time of day holds it
        {ftTime, "14:05:09+2", "!"},
        {ftTime, "14:05:09+02:3", "!"},
        {ftTime, "14:05:09 +02", "!"},
        {ftDateTime, "2024-01-31 14:05:09", "2024-01-31 14:05:09.000"},
        {ftDateTime, "2024-01-31 14:05:09.123999", "2024-01-31 14:05:09.123"},
        {ftDateTime, "2024-01-31 14:05:09+00", "2024-01-31 14:05:09.000"},
        {ftDateTime, "2024-01-31 14:05:09.5+05:30", "2024-01-31 14:05:09.500"},
        {ftDateTime, "1899-12-30 00:00:00-08", "1899-12-30 00:00:00.000"},
        {ftDateTime, "infinity", "!"},
        {ftDateTime, "-infinity", "!"},
        {ftDateTime, "0044-03-15 14:05:09 BC", "!"},
        {ftDateTime, "0044-03-15 14:05:09+00 BC", "!"},
        {ftDateTime, "10000-01-01 00:00:00", "!"},
        {ftDateTime, "2024-01-31", "!"},
        {ftBlob, "\\x0102ff", "\x01\x02\xff"},
        {ftBlob, "\\xABcd", "\xab\xcd"},
        {ftBlob, "\\x", ""},
        {ftBlob, "\\x00", "\0"sv},
        {ftBlob, "\\x010", "!"},
        {ftBlob, "\\x0g", "!"},
        {ftBlob, "0102", "!"},
        {ftBlob, "\\001", "!"},  // bytea_output 'escape'
        {ftMemo, "h\xC3\xA9llo", "h\xC3\xA9llo"},
        {ftMemo, "\\x01", "\\x01"},
        {ftString, "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(FieldTypeName(c.type));
        SCOPED_TRACE(c.text);
        // Every refused text here is shorter than forty characters, so the message quotes it
        // whole.
        const std::string expected =
            c.expected == "!"
                ? "error: Invalid value '" + std::string(c.text) + "' for field 'Amount'"
                : std::string(c.expected);
        EXPECT_EQ(ReadShown(c.type, c.text), expected);
    }
}

TEST(ReadPgText, QuotesAtMostFortyCharactersOfARefusedValueWithoutSplittingOne) {
    std::string accented;
    // 45 two-byte characters make 90 bytes. The quote keeps 40 characters, which is 80 bytes, so
    // it counts characters and never cuts a UTF-8 sequence in half.
    for (int i = 0; i < 45; ++i) accented += "\xC3\xA9";
    EXPECT_EQ(ReadShown(ftInteger, accented),
              "error: Invalid value '" + accented.substr(0, 80) + "' for field 'Amount'");
    // 41 digits overflow int64, and the quote stops at the fortieth.
    const std::string digits(41, '7');
    EXPECT_EQ(ReadShown(ftLargeint, digits),
              "error: Invalid value '" + digits.substr(0, 40) + "' for field 'Amount'");
}

// Text stays in the caller's buffer; bytea goes to the scratch string, reusing its capacity.
TEST(ReadPgText, PointsTextIntoTheValueAndBytesIntoTheScratch) {
    std::string scratch;
    // The reservation is large enough that the later blobs fit without reallocation. buffer
    // records where that storage lives.
    scratch.reserve(64);
    const char* const buffer = scratch.data();
    TFieldData data;
    const std::string_view text = "some text";
    ReadPgText(text, ftMemo, "Note", scratch, data);
    // A memo read points into the caller's input without copying it, so the input must outlive the
    // value.
    EXPECT_EQ(data.bytes.data(), text.data());
    EXPECT_EQ(data.bytes.size(), text.size());

    ReadPgText("\\x616263", ftBlob, "Picture", scratch, data);
    EXPECT_EQ(data.bytes, "abc");
    // A blob is decoded into scratch, and the value points into scratch's buffer.
    EXPECT_EQ(data.bytes.data(), buffer);
    ReadPgText("\\x7a", ftBlob, "Picture", scratch, data);
    EXPECT_EQ(data.bytes, "z");
    // The second, shorter blob reuses the same buffer instead of reallocating it.
    EXPECT_EQ(scratch.data(), buffer);
}

// ---- Parameter texts

TEST(PgParamText, WritesEachTypeWithItsTypeOid) {
    struct TCase {
        TFieldType type;
        TFieldValue value;
        std::string_view text;
        std::uint32_t oid;
    };
    // ftWord and ftAutoInc go out as int4 (23). A boolean also accepts an int64, where any nonzero
    // value is true. Money and text are sent with oid 0, leaving the type to the server, and money
    // is never written with an exponent. BCD drops trailing zeros, so 125000 becomes "12.5" and
    // 70000 becomes "7". A date drops its time part. Milliseconds appear only when nonzero: 7 ms
    // gives ".007", while midnight on 9999-12-31 has no fraction.
    const TCase cases[] = {
        {ftSmallint, std::int64_t{-5}, "-5", 21},
        {ftInteger, std::int64_t{2147483647}, "2147483647", 23},
        {ftWord, std::int64_t{65535}, "65535", 23},
        {ftAutoInc, std::int64_t{7}, "7", 23},
        {ftLargeint, kMinInt64, "-9223372036854775808", 20},
        {ftBoolean, true, "t", 16},
        {ftBoolean, false, "f", 16},
        {ftBoolean, std::int64_t{2}, "t", 16},
        {ftBoolean, std::int64_t{0}, "f", 16},
        {ftFloat, 1.5, "1.5", 701},
        {ftFloat, 0.1, "0.1", 701},
        {ftFloat, -1e20, "-1e+20", 701},
        {ftFloat, kInf, "Infinity", 701},
        {ftFloat, -kInf, "-Infinity", 701},
        {ftFloat, std::numeric_limits<double>::quiet_NaN(), "NaN", 701},
        {ftFloat, std::int64_t{3}, "3", 701},
        {ftCurrency, 1234.56, "1234.56", 0},
        {ftCurrency, -0.01, "-0.01", 0},
        {ftCurrency, 1e20, "100000000000000000000", 0},  // money takes no exponent
        {ftBCD, TBcdValue{125'000}, "12.5", 1700},
        {ftBCD, TBcdValue{-1}, "-0.0001", 1700},
        {ftBCD, TBcdValue{70'000}, "7", 1700},
        {ftBCD, TBcdValue{0}, "0", 1700},
        {ftBCD, TBcdValue{kMaxInt64}, "922337203685477.5807", 1700},
        {ftBCD, TBcdValue{kMinInt64}, "-922337203685477.5808", 1700},
        {ftBCD, std::int64_t{42}, "42", 1700},
        {ftDate, At(2024, 1, 31), "2024-01-31", 1082},
        {ftDate, At(2024, 1, 31, 14, 5), "2024-01-31", 1082},  // the time is not sent
        {ftDate, At(1, 1, 1), "0001-01-01", 1082},
        {ftTime, TimeOfDay(14, 5, 9), "14:05:09", 1083},
        {ftTime, TimeOfDay(14, 5, 9, 7), "14:05:09.007", 1083},
        {ftDateTime, At(2024, 1, 31, 14, 5, 9, 120), "2024-01-31 14:05:09.120", 1114},
        {ftDateTime, At(9999, 12, 31), "9999-12-31 00:00:00", 1114},
        {ftBlob, "\x01\x02\xff"s, "\\x0102ff", 17},
        {ftBlob, ""s, "\\x", 17},
        {ftGraphic, "\0"s, "\\x00", 17},
        {ftString, "abc"s, "abc", 0},
        {ftMemo, "h\xC3\xA9llo\\x"s, "h\xC3\xA9llo\\x", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(FieldTypeName(c.type));
        SCOPED_TRACE(c.text);
        const TPgParam param = PgParamText(c.type, c.value);
        EXPECT_EQ(param.text, c.text);
        EXPECT_EQ(param.typeOid, c.oid);
        // Any value that is given is sent as non-null.
        EXPECT_FALSE(param.isNull);
    }
}

TEST(PgParamText, SendsNullWithTheTypeOidAValueWouldHave) {
    // A default-constructed TFieldValue is null. The type oid is kept, so the server still sees 23
    // for an integer and 0, an unspecified type, for text.
    const TPgParam integer = PgParamText(ftInteger, TFieldValue{});
    EXPECT_TRUE(integer.isNull);
    EXPECT_EQ(integer.typeOid, 23u);
    const TPgParam text = PgParamText(ftString, TFieldValue{});
    EXPECT_TRUE(text.isNull);
    EXPECT_EQ(text.typeOid, 0u);
}

TEST(PgParamText, RefusesAValueOfTheWrongKindOrOutsideTheType) {
    struct TCase {
        TFieldType type;
        TFieldValue value;
    };
    // The cases are values of the wrong kind, dates outside years 1 to 9999, and times outside [0,
    // 86,400,000) milliseconds.
    const TCase cases[] = {
        {ftInteger, 1.5},
        {ftLargeint, "12"s},
        {ftBoolean, "t"s},
        {ftFloat, TBcdValue{1}},
        {ftCurrency, true},
        {ftBCD, 1.5},
        {ftDate, std::int64_t{1}},
        {ftDateTime, "2024-01-31"s},
        {ftMemo, std::int64_t{1}},
        {ftBlob, 1.5},
        {ftDate, TDateTimeValue{EncodeDate(1, 1, 1) - 1, 0}},  // BC
        {ftDateTime, TDateTimeValue{EncodeDate(9999, 12, 31) + 1, 0}},
        {ftTime, TDateTimeValue{0, 86'400'000}},
        {ftTime, TDateTimeValue{0, -1}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(FieldTypeName(c.type));
        try {
            PgParamText(c.type, c.value);
            ADD_FAILURE() << "accepted";
        } catch (const EDatabaseError& error) {
            // The message names only the field type, never the value.
            EXPECT_EQ(error.Message(),
                      "Invalid value for a field of type " + std::string(FieldTypeName(c.type)));
        }
    }
}

TEST(PgParamText, ReadsBackAsTheSameValue) {
    struct TCase {
        TFieldType type;
        TFieldValue value;
    };
    // The cases cover the extremes: the int64 limits as BCD, the smallest subnormal double 5e-324,
    // years 1 and 9999, a leap day, and quotes, tabs and backslashes in text, which is sent
    // unescaped.
    const TCase cases[] = {
        {ftSmallint, std::int64_t{-32768}},
        {ftInteger, std::int64_t{-2147483647 - 1}},
        {ftWord, std::int64_t{65535}},
        {ftAutoInc, std::int64_t{1}},
        {ftLargeint, kMaxInt64},
        {ftBoolean, true},
        {ftBoolean, false},
        {ftFloat, 0.1},
        {ftFloat, -1.7976931348623157e308},
        {ftFloat, 5e-324},
        {ftFloat, kInf},
        {ftFloat, -kInf},
        {ftCurrency, -1234.56},
        {ftCurrency, 92233720368547.75},
        {ftBCD, TBcdValue{-1}},
        {ftBCD, TBcdValue{123'456}},
        {ftBCD, TBcdValue{kMinInt64}},
        {ftBCD, TBcdValue{kMaxInt64}},
        {ftDate, At(1, 1, 1)},
        {ftDate, At(2024, 2, 29)},
        {ftTime, TimeOfDay(23, 59, 59, 999)},
        {ftTime, TimeOfDay(0, 0, 0)},
        {ftDateTime, At(1899, 12, 30)},
        {ftDateTime, At(9999, 12, 31, 23, 59, 59, 1)},
        {ftBlob, "\0\x01\xfe\xff"s},
        {ftBlob, ""s},
        {ftString, "it's \"quoted\"\t\\"s},
        {ftMemo, "line\nbreak \xC3\xA9"s},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(FieldTypeName(c.type));
        const TPgParam param = PgParamText(c.type, c.value);
        SCOPED_TRACE(param.text);
        std::string scratch;
        TFieldData data;
        // The parameter text is read as if the server had sent it, so any value ReadPgText would
        // refuse fails here.
        ReadPgText(param.text, c.type, "Value", scratch, data);
        // Comparing the rebuilt value with the original checks that writer and reader agree. For
        // example, 0.1 survives because it is written in its shortest round-trip form.
        EXPECT_EQ(ValueFromData(c.type, data), c.value);
    }
}

// ---- COPY text format

TEST(DecodeCopyField, DecodesNullAndBackslashEscapes) {
    struct TCase {
        std::string_view field;
        std::string_view decoded;
        bool isNull = false;
    };
    // "\N" alone means null, while "\\N" is the text \N. An octal escape takes at most three
    // digits and a hex escape at most two. "\x" with no hex digit yields "x", any other escaped
    // character stands for itself, and a trailing lone backslash is kept.
    const TCase cases[] = {
        {"\\N", "", true},
        {"\\\\N", "\\N"},  // the text \N, not null
        {"N", "N"},
        {"", ""},
        {"plain h\xC3\xA9", "plain h\xC3\xA9"},
        {"a\\tb", "a\tb"},
        {"\\b\\f\\n\\r\\t\\v", "\b\f\n\r\t\v"},
        {"\\\\", "\\"},
        {"\\101\\0", "A\0"sv},
        {"\\1010", "A0"},  // three octal digits at most
        {"\\7", "\x07"},
        {"\\377", "\xff"},
        {"\\x41\\x4", "A\x04"},
        {"\\x414", "A4"},  // two hex digits at most
        {"\\xFf", "\xff"},
        {"\\xg", "xg"},
        {"\\x", "x"},
        {"\\q\\.\\8", "q.8"},
        {"a\\", "a\\"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.field);
        // Seeding "left over" shows that each decode replaces the string's content instead of
        // appending to it.
        std::string decoded = "left over";
        // The return value is false exactly for null. The decoded text is not checked in that
        // case.
        EXPECT_EQ(DecodeCopyField(c.field, decoded), !c.isNull);
        if (!c.isNull) {
            EXPECT_EQ(decoded, c.decoded);
        }
    }
}

TEST(DecodeCopyField, ReusesTheCapacityOfTheDecodedString) {
    std::string decoded;
    // Both decoded results fit within 32 bytes, so the buffer's address must not change across the
    // calls.
    decoded.reserve(32);
    const char* const buffer = decoded.data();
    ASSERT_TRUE(DecodeCopyField("one\\ttwo\\nthree", decoded));
    EXPECT_EQ(decoded, "one\ttwo\nthree");
    ASSERT_TRUE(DecodeCopyField("\\x41", decoded));
    EXPECT_EQ(decoded, "A");
    EXPECT_EQ(decoded.data(), buffer);
}

}  // namespace
}  // namespace kestrow
