/*
 * Checks the date and time numbering and the pattern formatter. Dates are whole day counts with
 * day 0 on 30 December 1899 and negative numbers before it, from 1 January 1 to 31 December 9999.
 * Times are milliseconds since midnight. EncodeDate and EncodeTime throw EInvalidOp with fixed
 * messages for values out of range. FormatDateTime renders a TDateTimeValue built from both
 * numbers through a pattern and TFormatSettings, and AppendDateTimeText adds the same text to an
 * existing string.
 */
#include "generate/datetime_text.h"

#include <gtest/gtest.h>

#include <string>

#include "generate/errors.h"

namespace kestrow {
namespace {

// A calendar date with its day number and weekday, checked in both directions.
struct TDateCase {
    int year, month, day;
    std::int32_t days;
    int weekday;  // 0 = Sunday
};

TEST(DateNumbers, KnownDays) {
    // The cases sit around day 0, at 1 March 1900 (61, 1900 having no 29 February), 1 January 1970
    // (25569) and both ends of the range; 1899-12-31 is day 1, a Sunday, and 1899-12-29 is day -1.
    const TDateCase cases[] = {
        {1899, 12, 30, 0, 6},    {1899, 12, 31, 1, 0},       {1899, 12, 29, -1, 5},
        {1900, 3, 1, 61, 4},     {1970, 1, 1, 25569, 4},     {1970, 3, 5, 25632, 4},
        {2000, 2, 29, 36585, 2}, {1850, 7, 4, -18076, 4},    {1600, 2, 29, -109512, 2},
        {1, 1, 1, -693593, 1},   {9999, 12, 31, 2958465, 5},
    };
    for (const TDateCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
        EXPECT_EQ(EncodeDate(c.year, c.month, c.day), c.days);
        const TCivilDate date = DecodeDate(c.days);
        EXPECT_EQ(date.year, c.year);
        EXPECT_EQ(date.month, c.month);
        EXPECT_EQ(date.day, c.day);
        EXPECT_EQ(DayOfWeek(c.days), c.weekday);
    }
}

// Walks every day from 1 January 1 to 31 December 9999 and checks that consecutive day numbers
// are consecutive calendar days, with the Gregorian leap years.
TEST(DateNumbers, EveryDayOfTheRangeFollowsTheCalendar) {
    // The walk covers 2958465 + 693593 + 1 = 3652059 days. The expected date is stepped on its own
    // by month lengths with the Gregorian leap rule, so DecodeDate must agree at every step.
    const auto isLeap = [](int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); };
    TCivilDate expected{1, 1, 1};
    const std::int32_t last = EncodeDate(9999, 12, 31);
    for (std::int32_t days = EncodeDate(1, 1, 1); days <= last; ++days) {
        const TCivilDate date = DecodeDate(days);
        // ASSERT stops at the first wrong day instead of reporting every later one.
        ASSERT_TRUE(date.year == expected.year && date.month == expected.month &&
                    date.day == expected.day)
            << "day " << days << ": " << date.year << "-" << date.month << "-" << date.day;
        // Each decoded date must also encode back to the same number.
        ASSERT_EQ(EncodeDate(date.year, date.month, date.day), days);
        const int monthLength = expected.month == 2 ? (isLeap(expected.year) ? 29 : 28)
                                : (expected.month == 4 || expected.month == 6 ||
                                   expected.month == 9 || expected.month == 11)
                                    ? 30
                                    : 31;
        if (++expected.day > monthLength) {
            expected.day = 1;
            if (++expected.month > 12) {
                expected.month = 1;
                ++expected.year;
            }
        }
    }
    // Stepping past 31 December 9999 rolls over to year 10000, which shows the loop reached the
    // last day.
    EXPECT_EQ(expected.year, 10000);
}

TEST(DateNumbers, RejectsDaysThatDoNotExist) {
    // Years 0, -1 and 10000 are out of range. 2023-02-29 and 1900-02-29 fail because neither year
    // is a leap year, and 2023-04-31 fails because April has 30 days.
    const int cases[][3] = {{0, 1, 1},     {10000, 1, 1}, {2023, 0, 1},  {2023, 13, 1},
                            {2023, 1, 0},  {2023, 1, 32}, {2023, 4, 31}, {2023, 2, 29},
                            {1900, 2, 29}, {-1, 1, 1}};
    for (const auto& c : cases) {
        try {
            EncodeDate(c[0], c[1], c[2]);
            ADD_FAILURE() << c[0] << "-" << c[1] << "-" << c[2] << " accepted";
        } catch (const EInvalidOp& e) {
            EXPECT_EQ(e.Message(), "Invalid argument to date encode");
        }
    }
}

// EncodeTime counts milliseconds: 14:05:09 is 14·3600000 + 5·60000 + 9·1000 = 50709000.
// 23:59:59.999 gives 86399999, the last value of a day.
TEST(TimeNumbers, EncodeAndDecode) {
    EXPECT_EQ(EncodeTime(0, 0, 0), 0);
    EXPECT_EQ(EncodeTime(14, 5, 9), 50709000);
    EXPECT_EQ(EncodeTime(23, 59, 59, 999), 86399999);
    const TTimeOfDay time = DecodeTime(EncodeTime(13, 4, 5, 678));
    EXPECT_EQ(time.hour, 13);
    EXPECT_EQ(time.minute, 4);
    EXPECT_EQ(time.second, 5);
    EXPECT_EQ(time.msec, 678);
}

TEST(TimeNumbers, RejectsValuesOutOfRange) {
    const int cases[][4] = {{24, 0, 0, 0}, {-1, 0, 0, 0},   {0, 60, 0, 0}, {0, -1, 0, 0},
                            {0, 0, 60, 0}, {0, 0, 0, 1000}, {0, 0, 0, -1}};
    // The inner handler checks the message and rethrows, so EXPECT_THROW still sees the
    // EInvalidOp.
    for (const auto& c : cases) {
        EXPECT_THROW(
            {
                try {
                    EncodeTime(c[0], c[1], c[2], c[3]);
                } catch (const EInvalidOp& e) {
                    EXPECT_EQ(e.Message(), "Invalid argument to time encode");
                    throw;
                }
            },
            EInvalidOp);
    }
}

struct TPatternCase {
    const char* pattern;
    int year, month, day, hour, minute, second;
    const char* expected;
};

// Lets gtest name each parameter case by its pattern and expected text.
void PrintTo(const TPatternCase& c, std::ostream* os) {
    *os << c.pattern << " gives " << c.expected;
}

class DateTimePatternTest : public ::testing::TestWithParam<TPatternCase> {};

TEST_P(DateTimePatternTest, RendersWithDefaultSettings) {
    const TPatternCase& c = GetParam();
    const TDateTimeValue value{EncodeDate(c.year, c.month, c.day),
                               EncodeTime(c.hour, c.minute, c.second, 999)};
    EXPECT_EQ(FormatDateTime(c.pattern, value, TFormatSettings{}), c.expected);
}

// With AMPM the hour runs 12, 1..11, so 0 prints 12 am and 12 prints 12 pm. m right after an hour
// element is minutes, even across spaces, quoted text or '-', but after AMPM it is the month again
// ("h AMPM m" gives 3). Three h print two digits, five d or m print the long name, an unclosed
// quote copies to the end, and an empty pattern gives empty text.
INSTANTIATE_TEST_SUITE_P(
    Patterns, DateTimePatternTest,
    ::testing::Values(
        // The default short date and long time patterns.
        TPatternCase{"m/d/yy", 1970, 3, 5, 0, 0, 0, "3/5/70"},
        TPatternCase{"m/d/yy", 1899, 12, 30, 0, 0, 0, "12/30/99"},
        TPatternCase{"m/d/yy", 1850, 7, 4, 0, 0, 0, "7/4/50"},
        TPatternCase{"m/d/yy", 2005, 1, 9, 0, 0, 0, "1/9/05"},
        TPatternCase{"h:mm:ss AMPM", 1970, 3, 5, 14, 5, 9, "2:05:09 pm"},
        TPatternCase{"h:mm:ss AMPM", 1970, 3, 5, 0, 0, 0, "12:00:00 am"},
        TPatternCase{"h:mm:ss AMPM", 1970, 3, 5, 12, 0, 0, "12:00:00 pm"},
        TPatternCase{"h:mm:ss AMPM", 1970, 3, 5, 11, 59, 59, "11:59:59 am"},
        TPatternCase{"h:mm:ss AMPM", 1970, 3, 5, 23, 59, 59, "11:59:59 pm"},
        TPatternCase{"AMPM hh:mm:ss", 1970, 3, 5, 9, 5, 9, "am 09:05:09"},
        // Without a designator the hour counts from 0 to 23.
        TPatternCase{"hh:nn:ss", 1970, 3, 5, 14, 5, 9, "14:05:09"},
        TPatternCase{"h:n:s", 1970, 3, 5, 0, 5, 3, "0:5:3"},
        TPatternCase{"hhh:nnn:sss", 1970, 3, 5, 7, 5, 3, "07:05:03"},
        // Years: one or two letters give two digits, three or more four.
        TPatternCase{"yyyy-mm-dd", 1, 1, 1, 0, 0, 0, "0001-01-01"},
        TPatternCase{"yyyy-mm-dd", 9999, 12, 31, 0, 0, 0, "9999-12-31"},
        TPatternCase{"y|yy|yyy|yyyyy", 2001, 1, 1, 0, 0, 0, "01|01|2001|2001"},
        TPatternCase{"yy", 2000, 1, 1, 0, 0, 0, "00"},
        // Names, and letters in either case.
        TPatternCase{"dddd, mmmm d, yyyy", 1970, 3, 5, 0, 0, 0, "Thursday, March 5, 1970"},
        TPatternCase{"ddd dd mmm", 1970, 3, 5, 0, 0, 0, "Thu 05 Mar"},
        TPatternCase{"ddddd mmmmm", 1970, 3, 5, 0, 0, 0, "Thursday March"},
        TPatternCase{"M/D/YY HH:NN AmPm", 1970, 3, 5, 14, 5, 9, "3/5/70 02:05 pm"},
        TPatternCase{"Dd/mM", 1970, 3, 5, 0, 0, 0, "05/03"},
        // m is the minute right after an hour, the month otherwise.
        TPatternCase{"hh:mm", 1970, 3, 5, 14, 5, 9, "14:05"},
        TPatternCase{"h m", 1970, 3, 5, 14, 5, 9, "14 5"},
        TPatternCase{"mm/dd hh:mm", 1970, 3, 5, 14, 5, 9, "03/05 14:05"},
        TPatternCase{"hh dd mm", 1970, 3, 5, 14, 5, 9, "14 05 03"},
        TPatternCase{"hh 'x' - mm", 1970, 3, 5, 14, 5, 9, "14 x - 05"},
        TPatternCase{"hh mmm", 1970, 3, 5, 14, 5, 9, "14 Mar"},
        TPatternCase{"h AMPM m", 1970, 3, 5, 14, 5, 9, "2 pm 3"},
        // Quoted text and other characters are copied.
        TPatternCase{"'Today is' dddd", 1970, 3, 5, 0, 0, 0, "Today is Thursday"},
        TPatternCase{"\"d\"d 'h:m/s' h", 1970, 3, 5, 14, 5, 9, "d5 h:m/s 14"},
        TPatternCase{"\"it's\" d", 1970, 3, 5, 0, 0, 0, "it's 5"},
        TPatternCase{"'AMPM' h", 1970, 3, 5, 14, 0, 0, "AMPM 14"},
        TPatternCase{"d 'open", 1970, 3, 5, 0, 0, 0, "5 open"},
        // Text after an element, short and long, in one piece or several.
        TPatternCase{"d 'abcdefgh' m", 1970, 3, 5, 0, 0, 0, "5 abcdefgh 3"},
        TPatternCase{"d'123456789'm'12345678'y", 1970, 3, 5, 0, 0, 0, "512345678931234567870"},
        TPatternCase{"d'1234'\"5678\"m", 1970, 3, 5, 0, 0, 0,
                     "512345678"
                     "3"},
        TPatternCase{"'x'd", 1970, 3, 5, 0, 0, 0, "x5"},
        TPatternCase{"[d] a.m. #", 1970, 3, 5, 0, 0, 0, "[5] a.3. #"},
        TPatternCase{"yyyy\xE5\xB9\xB4m\xE6\x9C\x88", 1970, 3, 5, 0, 0, 0,
                     "1970\xE5\xB9\xB4"
                     "3\xE6\x9C\x88"},
        TPatternCase{"", 1970, 3, 5, 0, 0, 0, ""}));

// '/' prints DateSeparator and ':' prints TimeSeparator, which may be several bytes.
// ShortDayNames[4] is used for Thursday, matching DayOfWeek's 0 for Sunday. LongMonthNames[2] is
// used for March, so months count from 0 in that array.
TEST(DateTimePattern, UsesTheSettings) {
    TFormatSettings settings;
    settings.DateSeparator = ".";
    settings.TimeSeparator = "\xE6\x99\x82";  // multi-byte
    settings.MorningDesignator = "AM";
    settings.AfternoonDesignator = "PM";
    settings.ShortDayNames[4] = "Do";
    settings.LongMonthNames[2] = "M\xC3\xA4rz";
    const TDateTimeValue value{EncodeDate(1970, 3, 5), EncodeTime(14, 5, 9)};
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy ddd mmmm", value, settings), "05.03.1970 Do M\xC3\xA4rz");
    EXPECT_EQ(FormatDateTime("AMPM h:mm:ss", value, settings),
              "PM 2\xE6\x99\x82"
              "05\xE6\x99\x82"
              "09");
}

// The text is appended after "x=", which stays, and {} supplies the default settings.
TEST(DateTimePattern, AppendsToWhatIsThere) {
    std::string out = "x=";
    AppendDateTimeText(out, "m/d/yy", TDateTimeValue{EncodeDate(1970, 3, 5), 0}, {});
    EXPECT_EQ(out, "x=3/5/70");
}

}  // namespace
}  // namespace kestrow
