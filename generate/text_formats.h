// Settings together with the patterns derived from them, built once and then only read. Datasets
// hand one of these to their fields.
#pragma once

#include "datetime_text.h"
#include "format_settings.h"

namespace kestrow {

class TTextFormats {
  public:
    explicit TTextFormats(TFormatSettings settings = {})
        : settings_(std::move(settings)),
          shortDate_(settings_.ShortDatePattern),
          longTime_(kestrow::LongTimePattern(settings_)) {}

    const TFormatSettings& Settings() const { return settings_; }
    const std::string& LongTimePattern() const { return longTime_.Text(); }
    const TDateTimePattern& ShortDate() const { return shortDate_; }
    const TDateTimePattern& LongTime() const { return longTime_; }

  private:
    TFormatSettings settings_;
    TDateTimePattern shortDate_;
    TDateTimePattern longTime_;
};

}  // namespace kestrow
