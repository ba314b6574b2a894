// How the grid's cell editor shows and reads dates and times. The grid shows a date in the
// locale's short date form, whose two-digit year hides the century (2099-12-31 and 1999-12-31
// both show as 12/31/99). The editor shows the same form with the year in four digits and the
// month as a number, so that reading back what it showed gives the value it had.
//
// Reading takes the numbers of the text: day, month and year in the order of the short date
// pattern, then hours, minutes and seconds, with the morning or afternoon designator where the
// clock has them; any other characters between the numbers separate them. The year must be
// written with at least three digits: a year of one or two digits is refused with a message, as
// its century would be a guess. What the editor does not show is kept from the value the field
// held: the time of day of a date field, the date of a time field, and the milliseconds of a time
// typed as it was shown.
#pragma once

#include <QString>
#include <array>
#include <string>
#include <string_view>

#include "generate/field_type.h"
#include "generate/field_value.h"
#include "generate/format_settings.h"
#include "generate/text_formats.h"

namespace kestrow {

// Throws EDatabaseError "'%s' is not a valid value" for a text typed into a cell.
[[noreturn]] void ThrowInvalidCellValue(const QString& text);

// The short date pattern with its year widened to four digits and month names turned into month
// numbers; a part the pattern leaves out is added at its end after the date separator. Quoted
// text stays as it is.
std::string EditingDatePattern(std::string_view shortDatePattern);

class TCellDateText {
  public:
    explicit TCellDateText(const TFormatSettings& settings);

    // The locale settings the editing form was made from.
    const TFormatSettings& Settings() const { return settings_; }
    const std::string& DatePattern() const { return formats_.ShortDate().Text(); }

    // The editor's text of a value of a date, time or date-and-time field: the date when the type
    // has one, then the time of day where the grid shows one too.
    std::string Text(TFieldType type, TDateTimeValue value) const;

    // The value typed as `text` into a field of `type`; `old` is the value the field held, or
    // null. Throws EDatabaseError naming the text when it is not a valid value.
    TDateTimeValue Read(const QString& text, TFieldType type, const TDateTimeValue* old) const;

  private:
    TFormatSettings settings_;
    TTextFormats formats_;
    std::array<char, 3> order_{};  // 'd', 'm' and 'y' in the order the pattern shows them
};

}  // namespace kestrow
