// Settings together with the patterns derived from them, built once and then only read. Datasets
// hand one of these to their fields.
#pragma once

#include <string>

#include "bound_datetime_pattern.h"
#include "datetime_text.h"
#include "format_settings.h"

namespace kestrow {

class TTextFormats {
  public:
    explicit TTextFormats(TFormatSettings settings = {})
        : settings_(std::move(settings)),
          shortDate_(settings_.ShortDatePattern),
          longTime_(kestrow::LongTimePattern(settings_)),
          boundShortDate_(shortDate_, settings_),
          boundLongTime_(longTime_, settings_),
          dateTimeLength_(boundShortDate_.MaxLength() + 1 + boundLongTime_.MaxLength() + 2 +
                          TBoundDateTimePattern::kSlack) {}

    const TFormatSettings& Settings() const { return settings_; }
    const std::string& LongTimePattern() const { return longTime_.Text(); }
    const TDateTimePattern& ShortDate() const { return shortDate_; }
    const TDateTimePattern& LongTime() const { return longTime_; }

    // Appends the short date of `value` when `showDate`, then (after a blank when both) its long
    // time when `showTime`, between two `quote` characters unless that is NUL. `parts` are the
    // value's calendar parts when the caller has them.
    void AppendDateTime(std::string& out, TDateTimeValue value, const TDateTimeParts* parts,
                        bool showDate, bool showTime, char quote = '\0') const;

  private:
    // AppendDateTime's text written from `out` on, which has room for dateTimeLength_; returns
    // the end.
    char* RenderDateTime(char* out, std::int32_t days, const TDateTimeParts& parts, bool showDate,
                         bool showTime, char quote) const;

    TFormatSettings settings_;
    TDateTimePattern shortDate_;
    TDateTimePattern longTime_;
    TBoundDateTimePattern boundShortDate_;
    TBoundDateTimePattern boundLongTime_;
    // The most characters of a date, a blank and a time between quotes, with the slack of
    // rendering.
    std::size_t dateTimeLength_;
};

}  // namespace kestrow
