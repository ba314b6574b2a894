#include "locale_settings.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "errors.h"

namespace kestrow {

namespace {

// One piece of a strftime format: a conversion ("%d": conversion 'd') or literal text.
struct TFormatToken {
    char conversion = 0;  // 0 for literal text
    char flag = 0;        // '-', '_' or '0' when given
    std::string literal;
};

struct TFormatTokens {
    std::vector<TFormatToken> tokens;
    bool usesR = false;  // the format held %r
};

void AddLiteral(std::vector<TFormatToken>& tokens, std::string_view text) {
    if (tokens.empty() || tokens.back().conversion != 0) tokens.emplace_back();
    tokens.back().literal.append(text);
}

// Splits a strftime format into tokens, replacing the composite conversions by what they stand
// for (%r by `ampmFormat`). Returns false for a format it cannot read.
bool Tokenize(std::string_view format, std::string_view ampmFormat, int depth,
              TFormatTokens& result) {
    if (depth > 2) return false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            AddLiteral(result.tokens, format.substr(i, 1));
            continue;
        }
        if (++i == format.size()) return false;
        char flag = 0;
        if (format[i] == '-' || format[i] == '_' || format[i] == '0') {
            flag = format[i];
            if (++i == format.size()) return false;
        }
        // Alternative digits and era forms name the same field.
        if (format[i] == 'E' || format[i] == 'O') {
            if (++i == format.size()) return false;
        }
        const char c = format[i];
        std::string_view expansion;
        switch (c) {
            case '%':
                AddLiteral(result.tokens, "%");
                continue;
            case 'n':
                AddLiteral(result.tokens, "\n");
                continue;
            case 't':
                AddLiteral(result.tokens, "\t");
                continue;
            case 'D':
                expansion = "%m/%d/%y";
                break;
            case 'F':
                expansion = "%Y-%m-%d";
                break;
            case 'T':
                expansion = "%H:%M:%S";
                break;
            case 'R':
                expansion = "%H:%M";
                break;
            case 'r':
                result.usesR = true;
                expansion = ampmFormat;
                break;
            default:
                if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
                result.tokens.push_back({c, flag, {}});
                continue;
        }
        if (!Tokenize(expansion, ampmFormat, depth + 1, result)) return false;
    }
    return true;
}

// The date pattern letters for a strftime date conversion; empty when it has none.
std::string_view DatePatternFor(const TFormatToken& token) {
    const bool noPad = token.flag == '-' || token.flag == '_';
    switch (token.conversion) {
        case 'd':
            return noPad ? "d" : "dd";
        case 'e':
            return token.flag == '0' ? "dd" : "d";
        case 'm':
            return noPad ? "m" : "mm";
        case 'y':
            return "yy";
        case 'Y':
            return "yyyy";
        case 'b':
        case 'h':
            return "mmm";
        case 'B':
            return "mmmm";
        case 'a':
            return "ddd";
        case 'A':
            return "dddd";
        default:
            return {};
    }
}

// Literal text written into a pattern: letters, separators and quotes would otherwise be read as
// pattern elements, so they go inside apostrophes (an apostrophe itself inside double quotes).
void AppendPatternLiteral(std::string& pattern, std::string_view text) {
    bool quoted = false;
    for (const char c : text) {
        if (c == '\'') {
            if (quoted) pattern += '\'';
            quoted = false;
            pattern += "\"'\"";
            continue;
        }
        const bool special =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '/' || c == ':' || c == '"';
        if (special && !quoted) {
            pattern += '\'';
            quoted = true;
        }
        pattern += c;
    }
    if (quoted) pattern += '\'';
}

// Sets the short date pattern and the date separator from a D_FMT format.
void ApplyDateFormat(std::string_view format, TFormatSettings& settings) {
    TFormatTokens parsed;
    if (format.empty() || !Tokenize(format, {}, 0, parsed)) return;
    const auto& tokens = parsed.tokens;

    std::optional<std::string> separator;
    for (std::size_t i = 1; i + 1 < tokens.size() && !separator; ++i) {
        if (tokens[i].conversion == 0 && tokens[i - 1].conversion != 0 &&
            tokens[i + 1].conversion != 0) {
            separator = tokens[i].literal;
        }
    }

    std::string pattern;
    char lastLetter = 0;  // the letter that ends `pattern`, when it ends with an element
    bool dated = false;  // the pattern shows a day, a month or a year
    for (const TFormatToken& token : tokens) {
        if (token.conversion == 0) {
            if (separator && token.literal == *separator) {
                pattern += '/';
            } else {
                AppendPatternLiteral(pattern, token.literal);
            }
            lastLetter = 0;
            continue;
        }
        const std::string_view letters = DatePatternFor(token);
        if (letters.empty()) return;
        // Two conversions of the same letter in a row would read as one element.
        if (letters.front() == lastLetter) pattern += "''";
        pattern += letters;
        lastLetter = letters.front();
        // A weekday name alone tells no date from the same weekday of another week.
        dated = dated || (token.conversion != 'a' && token.conversion != 'A');
    }
    // A format of text alone, or of weekday names and text, would show many dates as the same
    // text: the default stays.
    if (!dated) return;
    settings.ShortDatePattern = std::move(pattern);
    if (separator) settings.DateSeparator = *separator;
}

bool IsHourConversion(char c) {
    return c == 'H' || c == 'I' || c == 'k' || c == 'l';
}
bool IsDesignatorConversion(char c) {
    return c == 'p' || c == 'P';
}

std::optional<std::size_t> FindConversion(const std::vector<TFormatToken>& tokens,
                                          bool (*matches)(char)) {
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].conversion != 0 && matches(tokens[i].conversion)) return i;
    }
    return std::nullopt;
}

// Sets the clock, the hour's leading zero, the time separator and the designator position from
// T_FMT and T_FMT_AMPM.
void ApplyTimeFormats(const TLanginfo& info, TFormatSettings& settings) {
    TFormatTokens time, ampm;
    const bool timeRead = Tokenize(info.timeFormat, info.timeFormatAmPm, 0, time);
    const bool ampmRead = Tokenize(info.timeFormatAmPm, {}, 0, ampm);
    if (!timeRead) time = {};

    const auto hour = FindConversion(time.tokens, IsHourConversion);
    const bool twelveHour =
        time.usesR || FindConversion(time.tokens, [](char c) {
                          return c == 'I' || c == 'l' || IsDesignatorConversion(c);
                      }).has_value();
    if (hour || twelveHour) settings.TwelveHourClock = twelveHour;
    if (hour) {
        const TFormatToken& token = time.tokens[*hour];
        const bool padded = token.conversion == 'H' || token.conversion == 'I';
        settings.HourLeadingZero = token.flag == 0 ? padded : token.flag == '0';
        const std::size_t next = *hour + 1;
        if (next + 1 < time.tokens.size() && time.tokens[next].conversion == 0 &&
            time.tokens[next + 1].conversion == 'M') {
            settings.TimeSeparator = time.tokens[next].literal;
        }
    }

    // The designator position comes from the 12-hour format: T_FMT when it shows the designator,
    // else T_FMT_AMPM.
    const bool timeHasDesignator = FindConversion(time.tokens, IsDesignatorConversion).has_value();
    const std::vector<TFormatToken>* twelve = timeHasDesignator ? &time.tokens : nullptr;
    if (!twelve && ampmRead) twelve = &ampm.tokens;
    if (twelve) {
        const auto designator = FindConversion(*twelve, IsDesignatorConversion);
        const auto twelveHourPos = FindConversion(*twelve, IsHourConversion);
        if (designator && twelveHourPos) {
            settings.DesignatorBeforeTime = *designator < *twelveHourPos;
        }
    }
}

template <std::size_t N>
void ApplyNames(const std::array<std::string, N>& names, std::array<std::string, N>& target) {
    for (std::size_t i = 0; i < N; ++i) {
        if (!names[i].empty()) target[i] = names[i];
    }
}

void ApplyIfGiven(const std::string& value, std::string& target) {
    if (!value.empty()) target = value;
}

struct TLocaleDeleter {
    void operator()(locale_t locale) const { freelocale(locale); }
};
using TLocaleHandle = std::unique_ptr<std::remove_pointer_t<locale_t>, TLocaleDeleter>;

// The locale name the C library uses for a category: LC_ALL, the category's variable, LANG; the
// first that is set and not empty.
std::string CategoryLocaleName(const char* categoryVariable) {
    for (const char* variable : {"LC_ALL", categoryVariable, "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

std::optional<TLanginfo> ReadUnlessC(const std::string& name) {
    const std::string_view view = name;
    if (view.empty() || view == "C" || view == "POSIX" || view.starts_with("C.")) return {};
    try {
        return ReadLanginfo(name);
    } catch (const EInvalidOp&) {
        return {};
    }
}

}  // namespace

TFormatSettings SettingsFromLanginfo(const TLanginfo& info) {
    TFormatSettings settings;
    ApplyIfGiven(info.radix, settings.DecimalSeparator);
    ApplyDateFormat(info.dateFormat, settings);
    ApplyTimeFormats(info, settings);
    ApplyIfGiven(info.am, settings.MorningDesignator);
    ApplyIfGiven(info.pm, settings.AfternoonDesignator);
    ApplyNames(info.shortMonths, settings.ShortMonthNames);
    ApplyNames(info.longMonths, settings.LongMonthNames);
    ApplyNames(info.shortDays, settings.ShortDayNames);
    ApplyNames(info.longDays, settings.LongDayNames);
    return settings;
}

TLanginfo ReadLanginfo(const std::string& localeName) {
    const TLocaleHandle locale(
        newlocale(LC_NUMERIC_MASK | LC_TIME_MASK, localeName.c_str(), locale_t{}));
    if (!locale) throw EInvalidOp("Locale '" + localeName + "' is not available");
    const auto item = [&](nl_item id) { return std::string(nl_langinfo_l(id, locale.get())); };

    TLanginfo info;
    info.radix = item(RADIXCHAR);
    info.dateFormat = item(D_FMT);
    info.timeFormat = item(T_FMT);
    info.timeFormatAmPm = item(T_FMT_AMPM);
    info.am = item(AM_STR);
    info.pm = item(PM_STR);
    for (int i = 0; i < 12; ++i) {
        info.shortMonths[i] = item(ABMON_1 + i);
        info.longMonths[i] = item(MON_1 + i);
    }
    for (int i = 0; i < 7; ++i) {
        info.shortDays[i] = item(ABDAY_1 + i);
        info.longDays[i] = item(DAY_1 + i);
    }
    return info;
}

TFormatSettings ReadUserFormatSettings() {
    TFormatSettings settings;
    if (const auto numeric = ReadUnlessC(CategoryLocaleName("LC_NUMERIC"))) {
        TLanginfo numbersOnly;
        numbersOnly.radix = numeric->radix;
        settings = SettingsFromLanginfo(numbersOnly);
    }
    if (auto time = ReadUnlessC(CategoryLocaleName("LC_TIME"))) {
        time->radix = settings.DecimalSeparator;
        settings = SettingsFromLanginfo(*time);
    }
    return settings;
}

}  // namespace kestrow
