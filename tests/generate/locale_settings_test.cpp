/*
 * Checks how a locale's report (radix, strftime-style date and time formats, designators, month
 * and day names) becomes TFormatSettings, and how those settings render dates and times.
 * SettingsFromLanginfo turns a TLanginfo into settings, TTextFormats wraps them and derives the
 * long time pattern, and FormatDateTime renders with both. ReadLanginfo reads a named locale, or
 * the environment when given an empty name, and ReadUserFormatSettings reads the user's locale
 * into settings. An empty, partial or unreadable report must leave every default it does not
 * replace in place. A fixture saves and restores the locale variables around the tests that change
 * them.
 */
#include "generate/locale_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "generate/datetime_text.h"
#include "generate/errors.h"
#include "generate/text_formats.h"

namespace kestrow {
namespace {

// A fixed date with a zero time part, shared by every date rendering below so each expected string
// is compared against the same day.
const TDateTimeValue kMarch5th1970{25632, 0};  // Thursday

// Only the time part is set, so time patterns render it without depending on any date.
TDateTimeValue TimeOfDay(int hour, int minute, int second) {
    return TDateTimeValue{0, EncodeTime(hour, minute, second)};
}

// The long time pattern is built from three flags: "hh" rather than "h" for a leading zero, and
// "AMPM" after or before the time when the clock is twelve-hour.
TEST(LongTimePattern, PiecesFollowTheClockSettings) {
    struct TCase {
        bool twelveHour, leadingZero, designatorBefore;
        const char* expected;
    };
    const TCase cases[] = {
        {true, false, false, "h:mm:ss AMPM"}, {true, true, false, "hh:mm:ss AMPM"},
        {true, false, true, "AMPM h:mm:ss"},  {true, true, true, "AMPM hh:mm:ss"},
        {false, false, false, "h:mm:ss"},     {false, true, false, "hh:mm:ss"},
        {false, true, true, "hh:mm:ss"},
    };
    for (const TCase& c : cases) {
        TFormatSettings settings;
        settings.TwelveHourClock = c.twelveHour;
        settings.HourLeadingZero = c.leadingZero;
        settings.DesignatorBeforeTime = c.designatorBefore;
        EXPECT_EQ(LongTimePattern(settings), c.expected);
    }
    // The default flags are twelve-hour, no leading zero and designator after the time.
    EXPECT_EQ(TTextFormats().LongTimePattern(), "h:mm:ss AMPM");
}

TEST(LocaleSettings, DefaultsRenderAsExpected) {
    const TTextFormats formats;
    const TFormatSettings& settings = formats.Settings();
    EXPECT_EQ(FormatDateTime(settings.ShortDatePattern, kMarch5th1970, settings), "3/5/70");
    EXPECT_EQ(FormatDateTime(formats.LongTimePattern(), TimeOfDay(14, 5, 9), settings),
              "2:05:09 pm");
}

TEST(LocaleSettings, EmptyReportKeepsEveryDefault) {
    // An empty report must change nothing, so the result equals a default-constructed value field
    // by field.
    EXPECT_EQ(SettingsFromLanginfo(TLanginfo{}), TFormatSettings{});
}

TLanginfo EnglishUs() {
    TLanginfo info;
    info.radix = ".";
    info.dateFormat = "%m/%d/%Y";
    // "%r" names no fields itself, so its clock settings come from timeFormatAmPm: "%I" gives
    // twelve-hour with a leading zero, and "%p" after it gives the designator after the time.
    info.timeFormat = "%r";
    info.timeFormatAmPm = "%I:%M:%S %p";
    info.am = "AM";
    info.pm = "PM";
    return info;
}

TEST(LocaleSettings, EnglishUs) {
    const TTextFormats formats(SettingsFromLanginfo(EnglishUs()));
    const TFormatSettings& s = formats.Settings();
    // The pattern always uses "/" as the place of the separator, while DateSeparator holds the
    // real text, which rendering puts back: "03/05/1970" here, "05.03.1970" for German.
    EXPECT_EQ(s.ShortDatePattern, "mm/dd/yyyy");
    EXPECT_EQ(s.DateSeparator, "/");
    EXPECT_TRUE(s.TwelveHourClock);
    EXPECT_TRUE(s.HourLeadingZero);
    EXPECT_FALSE(s.DesignatorBeforeTime);
    EXPECT_EQ(formats.LongTimePattern(), "hh:mm:ss AMPM");
    EXPECT_EQ(FormatDateTime(s.ShortDatePattern, kMarch5th1970, s), "03/05/1970");
    EXPECT_EQ(FormatDateTime(formats.LongTimePattern(), TimeOfDay(14, 5, 9), s), "02:05:09 PM");
    // The report gives no month names, so the defaults stay.
    EXPECT_EQ(s.ShortMonthNames, TFormatSettings{}.ShortMonthNames);
}

TEST(LocaleSettings, German) {
    TLanginfo info;
    info.radix = ",";
    info.dateFormat = "%d.%m.%Y";
    // "%T" means a twenty-four-hour clock with leading zeros, and the report gives no designators,
    // so those stay at their defaults.
    info.timeFormat = "%T";
    info.longMonths = {"Januar", "Februar", "M\xC3\xA4rz", "April",   "Mai",      "Juni",
                       "Juli",   "August",  "September",   "Oktober", "November", "Dezember"};
    info.shortDays = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
    const TTextFormats formats(SettingsFromLanginfo(info));
    const TFormatSettings& s = formats.Settings();
    EXPECT_EQ(s.DecimalSeparator, ",");
    EXPECT_EQ(s.ShortDatePattern, "dd/mm/yyyy");
    EXPECT_EQ(s.DateSeparator, ".");
    EXPECT_FALSE(s.TwelveHourClock);
    EXPECT_EQ(formats.LongTimePattern(), "hh:mm:ss");
    EXPECT_EQ(s.MorningDesignator, "am");  // the locale has none
    EXPECT_EQ(FormatDateTime(s.ShortDatePattern, kMarch5th1970, s), "05.03.1970");
    EXPECT_EQ(FormatDateTime(formats.LongTimePattern(), TimeOfDay(9, 5, 9), s), "09:05:09");
    EXPECT_EQ(FormatDateTime("ddd, d. mmmm", kMarch5th1970, s), "Do, 5. M\xC3\xA4rz");
    EXPECT_EQ(s.LongDayNames, TFormatSettings{}.LongDayNames);
}

TEST(LocaleSettings, JapaneseDesignatorBeforeTheHour) {
    TLanginfo info;
    info.dateFormat = "%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5";        // %Y年%m月%d日
    info.timeFormat = "%H\xE6\x99\x82%M\xE5\x88\x86%S\xE7\xA7\x92";        // %H時%M分%S秒
    info.timeFormatAmPm = "%p%I\xE6\x99\x82%M\xE5\x88\x86%S\xE7\xA7\x92";  // %p%I時%M分%S秒
    info.am = "\xE5\x8D\x88\xE5\x89\x8D";                                  // 午前
    info.pm = "\xE5\x8D\x88\xE5\xBE\x8C";                                  // 午後
    // The time format is twenty-four-hour, yet DesignatorBeforeTime is still taken from the am/pm
    // format, where "%p" comes first.
    TFormatSettings s = SettingsFromLanginfo(info);
    EXPECT_FALSE(s.TwelveHourClock);
    EXPECT_TRUE(s.HourLeadingZero);
    EXPECT_TRUE(s.DesignatorBeforeTime);
    EXPECT_EQ(s.TimeSeparator, "\xE6\x99\x82");
    EXPECT_EQ(s.DateSeparator, "\xE5\xB9\xB4");
    // Only the text after the year becomes DateSeparator, yet the other literals still render in
    // their places.
    EXPECT_EQ(FormatDateTime(s.ShortDatePattern, kMarch5th1970, s),
              "1970\xE5\xB9\xB4"
              "03\xE6\x9C\x88"
              "05\xE6\x97\xA5");

    // With "%r" the twelve-hour form becomes the long time. The rendering shows one TimeSeparator
    // between every pair of fields, a space after the designator, and no text after the seconds.
    info.timeFormat = "%r";
    s = SettingsFromLanginfo(info);
    EXPECT_TRUE(s.TwelveHourClock);
    EXPECT_EQ(LongTimePattern(s), "AMPM hh:mm:ss");
    EXPECT_EQ(FormatDateTime(LongTimePattern(s), TimeOfDay(14, 5, 9), s),
              "\xE5\x8D\x88\xE5\xBE\x8C 02\xE6\x99\x82"
              "05\xE6\x99\x82"
              "09");
}

// Date formats: the pattern, the separator and 5 March 1970 rendered with them.
TEST(LocaleSettings, DateFormats) {
    struct TCase {
        const char* format;
        const char* pattern;  // nullptr: not checked
        const char* separator;
        const char* rendered;
    };
    // The separator is the literal between the first two conversions, and only that whole literal
    // becomes "/" in the pattern: "%b %d, %Y" gives "mmm/dd, yyyy". Any other text is kept, and
    // bare letters are quoted ("'AD'").
    const TCase cases[] = {
        {"%D", "mm/dd/yy", "/", "03/05/70"},
        {"%F", "yyyy/mm/dd", "-", "1970-03-05"},
        {"%e.%m.%y", "d/mm/yy", ".", "5.03.70"},
        {"%-d.%-m.%Y", "d/m/yyyy", ".", "5.3.1970"},
        {"%Ey/%Om/%Od", "yy/mm/dd", "/", "70/03/05"},
        {"%b %d, %Y", "mmm/dd, yyyy", " ", "Mar 05, 1970"},
        {"%A, %B %e, %Y", "dddd/mmmm d/yyyy", ", ", "Thursday, March 5, 1970"},
        {"%a %h", "ddd/mmm", " ", "Thu Mar"},
        // A literal letter, colon or quote stays text.
        {"%d-%m-%Y AD", "dd/mm/yyyy 'AD'", "-", "05-03-1970 AD"},
        {"%d de %B de %Y", "dd/mmmm/yyyy", " de ", "05 de March de 1970"},
        {"(%d:%m) 'y\"", nullptr, ":", "(05:03) 'y\""},
        {"%d/%m %Y/x", nullptr, "/", "05/03 1970/x"},
        {"%d%%%m", nullptr, "%", "05%03"},
        // Conversions of the same letter side by side stay apart.
        {"%d%a", nullptr, "/", "05Thu"},
        {"%Y%m%d", "yyyymmdd", "/", "19700305"},
        // Not understood: the defaults stay.
        {"%d.%j", "m/d/yy", "/", "3/5/70"},
        {"%d.%m.%", "m/d/yy", "/", "3/5/70"},
        {"%^a %d", "m/d/yy", "/", "3/5/70"},
        {"", "m/d/yy", "/", "3/5/70"},
        {"date", "m/d/yy", "/", "3/5/70"},
        {"%%", "m/d/yy", "/", "3/5/70"},
        // Weekday names alone tell no date apart from the same weekday of another week.
        {"%A", "m/d/yy", "/", "3/5/70"},
        {"%a, %A", "m/d/yy", "/", "3/5/70"},
    };
    // SCOPED_TRACE labels each failure with the format that caused it.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.format);
        TLanginfo info;
        info.dateFormat = c.format;
        const TFormatSettings s = SettingsFromLanginfo(info);
        // Cases whose pattern holds quoted or odd text leave it unchecked; the separator and the
        // rendering are always compared.
        if (c.pattern) {
            EXPECT_EQ(s.ShortDatePattern, c.pattern);
        }
        EXPECT_EQ(s.DateSeparator, c.separator);
        EXPECT_EQ(FormatDateTime(s.ShortDatePattern, kMarch5th1970, s), c.rendered);
    }
}

// Time formats: the clock settings and 9:05:09 and 21:05:09 rendered with the long time pattern.
TEST(LocaleSettings, TimeFormats) {
    struct TCase {
        const char* timeFormat;
        const char* ampmFormat;
        const char* morning;
        const char* evening;
    };
    // Cases: "%r" takes its form from the am/pm format, and with an empty am/pm format the
    // defaults stay. "%I" without "%p" takes the designator's place from the am/pm format.
    // "%H%M%S" with no literal keeps the default ":". "%-H:%M" still shows seconds, since the long
    // time pattern always holds them. "%0k" gives the leading zero.
    const TCase cases[] = {
        {"%r", "%I:%M:%S %p", "09:05:09 AM", "09:05:09 PM"},
        {"%I:%M:%S %p", "", "09:05:09 AM", "09:05:09 PM"},
        {"%l:%M:%S %p", "", "9:05:09 AM", "9:05:09 PM"},
        {"%p %I:%M:%S", "", "AM 09:05:09", "PM 09:05:09"},
        {"%I:%M:%S", "%p %I:%M:%S", "AM 09:05:09", "PM 09:05:09"},
        {"%I.%M.%S", "", "09.05.09 AM", "09.05.09 PM"},
        {"%H:%M:%S", "%I:%M:%S %p", "09:05:09", "21:05:09"},
        {"%T", "", "09:05:09", "21:05:09"},
        {"%R", "", "09:05:09", "21:05:09"},
        {"%k:%M:%S", "", "9:05:09", "21:05:09"},
        {"%-H:%M", "", "9:05:09", "21:05:09"},
        {"%0k:%M", "", "09:05:09", "21:05:09"},
        {"%H.%M.%S", "", "09.05.09", "21.05.09"},
        {"%H%M%S", "", "09:05:09", "21:05:09"},
        // Nothing about the clock: the defaults stay.
        {"", "", "9:05:09 AM", "9:05:09 PM"},
        {"%X", "", "9:05:09 AM", "9:05:09 PM"},
        {"%r", "", "9:05:09 AM", "9:05:09 PM"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.timeFormat << " | " << c.ampmFormat);
        TLanginfo info;
        info.timeFormat = c.timeFormat;
        info.timeFormatAmPm = c.ampmFormat;
        // Upper-case designators set here make twelve-hour renderings show "AM"/"PM", unlike the
        // lower-case defaults.
        info.am = "AM";
        info.pm = "PM";
        const TTextFormats formats(SettingsFromLanginfo(info));
        EXPECT_EQ(FormatDateTime(formats.LongTimePattern(), TimeOfDay(9, 5, 9), formats.Settings()),
                  c.morning);
        EXPECT_EQ(
            FormatDateTime(formats.LongTimePattern(), TimeOfDay(21, 5, 9), formats.Settings()),
            c.evening);
    }
}

TEST(LocaleSettings, NamesAndDesignatorsReplaceOnlyWhatIsGiven) {
    TLanginfo info;
    info.pm = "p.m.";
    info.shortMonths[0] = "jan.";
    info.longDays[0] = "domingo";
    // Each given entry replaces only its own slot; comparing whole settings proves nothing else
    // moved.
    const TFormatSettings s = SettingsFromLanginfo(info);
    TFormatSettings expected;
    expected.AfternoonDesignator = "p.m.";
    expected.ShortMonthNames[0] = "jan.";
    expected.LongDayNames[0] = "domingo";
    EXPECT_EQ(s, expected);
}

TEST(LocaleSettings, ReadsTheCLocale) {
    // The values checked are those the POSIX C locale defines.
    const TLanginfo info = ReadLanginfo("C");
    EXPECT_EQ(info.radix, ".");
    EXPECT_EQ(info.dateFormat, "%m/%d/%y");
    EXPECT_EQ(info.timeFormat, "%H:%M:%S");
    EXPECT_EQ(info.timeFormatAmPm, "%I:%M:%S %p");
    EXPECT_EQ(info.am, "AM");
    EXPECT_EQ(info.shortMonths[11], "Dec");
    EXPECT_EQ(info.longMonths[0], "January");
    EXPECT_EQ(info.shortDays[0], "Sun");
    EXPECT_EQ(info.longDays[6], "Saturday");
}

TEST(LocaleSettings, UnknownLocaleIsRefused) {
    // An unknown locale name throws EInvalidOp rather than falling back to defaults.
    EXPECT_THROW(ReadLanginfo("xx_NOWHERE.UTF-8"), EInvalidOp);
}

// Sets locale variables for one test and puts the previous values back.
class LocaleEnvironmentTest : public ::testing::Test {
  protected:
    // Each variable's value, or its absence, is saved in kNames order and the variable is unset,
    // so every test starts with no locale variables. TearDown relies on saved_[i] matching
    // kNames[i].
    void SetUp() override {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    // A variable that was unset before the test is unset again, so no value the test set is left
    // behind.
    void TearDown() override {
        for (std::size_t i = 0; i < std::size(kNames); ++i) {
            if (saved_[i]) {
                setenv(kNames[i], saved_[i]->c_str(), 1);
            } else {
                unsetenv(kNames[i]);
            }
        }
    }

    static constexpr const char* kNames[] = {"LC_ALL", "LC_NUMERIC", "LC_TIME", "LANG"};
    std::vector<std::optional<std::string>> saved_;
};

TEST_F(LocaleEnvironmentTest, CLocaleAndUnknownLocalesKeepTheDefaults) {
    // Each environment covers C and POSIX aliases, unknown names, or an empty LC_ALL with LANG
    // set. Every one must give exactly the defaults, so ReadUserFormatSettings does not throw on
    // an unknown locale, unlike ReadLanginfo.
    const std::vector<std::pair<const char*, const char*>> environments[] = {
        {},
        {{"LC_ALL", "C"}},
        {{"LC_ALL", "POSIX"}},
        {{"LC_ALL", "C.UTF-8"}},
        {{"LANG", "C.utf8"}},
        {{"LANG", "xx_NOWHERE.UTF-8"}},
        {{"LC_NUMERIC", "xx_NOWHERE"}, {"LC_TIME", "C"}},
        {{"LC_ALL", ""}, {"LANG", "POSIX"}},
    };
    for (const auto& environment : environments) {
        // All four variables are cleared before each environment so that values from the previous
        // one cannot affect it.
        for (const char* name : kNames) unsetenv(name);
        for (const auto& [name, value] : environment) setenv(name, value, 1);
        const TTextFormats formats(ReadUserFormatSettings());
        EXPECT_EQ(formats.Settings(), TFormatSettings{});
        EXPECT_EQ(
            FormatDateTime(formats.Settings().ShortDatePattern, kMarch5th1970, formats.Settings()),
            "3/5/70");
        EXPECT_EQ(
            FormatDateTime(formats.LongTimePattern(), TimeOfDay(14, 5, 9), formats.Settings()),
            "2:05:09 pm");
    }
}

TEST_F(LocaleEnvironmentTest, UserLocaleComesFromTheEnvironment) {
    setenv("LANG", "C", 1);
    // An empty name reads the locale from the environment, here LANG=C.
    EXPECT_EQ(ReadLanginfo("").dateFormat, "%m/%d/%y");
    // LC_ALL, set after LANG, takes over, and its unknown value makes the read throw.
    setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);
    EXPECT_THROW(ReadLanginfo(""), EInvalidOp);
}

}  // namespace
}  // namespace kestrow
