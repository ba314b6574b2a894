// The locale settings reader (what the C library reports, turned into settings) and the
// application server's configuration reader. Settings read from any report keep a usable value
// for every item; a configuration either is refused naming the file or gives classes and
// providers whose texts are single lines without NUL bytes.
#include <set>

#include "appserver/config.h"
#include "fuzz/fuzz_support.h"
#include "generate/datetime_text.h"
#include "generate/locale_settings.h"
#include "generate/text_formats.h"

using namespace kestrow;
using namespace kestrow::fuzz;

namespace {

void CheckLocaleSettings(TFuzzInput& input) {
    TLanginfo info;
    const auto next = [&] { return std::string(input.Until('\x01')); };
    info.radix = next();
    info.dateFormat = next();
    info.timeFormat = next();
    info.timeFormatAmPm = next();
    info.am = next();
    info.pm = next();
    for (auto& name : info.shortMonths) name = next();
    for (auto& name : info.longMonths) name = next();
    for (auto& name : info.shortDays) name = next();
    for (auto& name : info.longDays) name = next();

    const TFormatSettings settings = SettingsFromLanginfo(info);
    Check(!settings.DecimalSeparator.empty(), "a decimal separator");
    // A date format that writes no date (only text, or nothing) leaves every date the same text.
    Check(TDateTimePattern(settings.ShortDatePattern).ShowsDate(),
          "the short date pattern shows the date", settings.ShortDatePattern);
    Check(info.radix.empty() || settings.DecimalSeparator == info.radix ||
              settings.DecimalSeparator == ".",
          "the radix as reported, or the default", settings.DecimalSeparator);
    for (const auto* names : {&settings.ShortMonthNames, &settings.LongMonthNames}) {
        for (const std::string& name : *names) Check(!name.empty(), "every month has a name");
    }
    for (const auto* names : {&settings.ShortDayNames, &settings.LongDayNames}) {
        for (const std::string& name : *names) Check(!name.empty(), "every day has a name");
    }
    // The settings work for every value the program writes.
    const TTextFormats formats(settings);
    for (const std::int32_t days : {-693'593, 0, 36'525, 2'958'465}) {
        FormatDateTime(settings.ShortDatePattern, {days, 86'399'999}, settings);
        FormatDateTime(LongTimePattern(settings), {days, 43'200'000}, settings);
    }
}

void CheckNoBreaks(const std::string& text) {
    Check(text.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos,
          "configuration texts are single lines without NUL bytes", text);
}

void CheckServerConfig(std::string_view text) {
    appserver::TServerConfig config;
    try {
        config = appserver::ParseServerConfig(std::string(text), "/fuzz/server.conf");
    } catch (const appserver::EConfigError& error) {
        Check(std::string(error.what()).find("/fuzz/server.conf") != std::string::npos,
              "a refusal names the file", error.what());
        return;
    }
    Check(!config.classes.empty(), "a configuration serves a class");
    CheckNoBreaks(config.aliases.string());
    std::set<std::string> ids;
    for (const appserver::TClassConfig& cls : config.classes) {
        CheckNoBreaks(cls.progId);
        Check(appserver::IsUuid(cls.classId), "a class identifier is a UUID", cls.classId);
        Check(config.FindClass(cls.classId, {}) == &cls, "a class is found by its identifier",
              cls.classId);
        CheckNoBreaks(cls.caFile.string());
        for (const appserver::TProviderConfig& provider : cls.providers) {
            for (const std::string* item : {&provider.name, &provider.alias, &provider.table,
                                            &provider.sql}) {
                CheckNoBreaks(*item);
            }
            Check(cls.FindProvider(provider.name) != nullptr, "a provider is found by its name");
        }
        for (const appserver::TUserConfig& user : cls.users) {
            CheckNoBreaks(user.name);
            CheckNoBreaks(user.passwordHash);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFuzzInput input(data, size);
    if (input.Byte() & 1) {
        CheckServerConfig(input.Rest());
    } else {
        CheckLocaleSettings(input);
    }
    return 0;
}
