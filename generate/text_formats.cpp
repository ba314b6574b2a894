#include "text_formats.h"

namespace kestrow {

void TTextFormats::AppendDateTime(std::string& out, TDateTimeValue value,
                                  const TDateTimeParts* parts, bool showDate, bool showTime,
                                  char quote) const {
    TDateTimeParts decoded;
    if (parts == nullptr) {
        // The calendar date is worked out only when a shown pattern needs it.
        decoded = DecodeDateTime(
            value, (showDate && shortDate_.ShowsDate()) || (showTime && longTime_.ShowsDate()));
        parts = &decoded;
    }
    // Written on the stack and appended in one go; settings with very long names take the heap.
    char local[256];
    std::string large;
    char* const buffer =
        dateTimeLength_ <= sizeof local ? local : (large.resize(dateTimeLength_), large.data());
    char* end = buffer;
    if (quote != '\0') *end++ = quote;
    if (showDate) end = boundShortDate_.Render(end, *parts, value.days);
    if (showDate && showTime) *end++ = ' ';
    if (showTime) end = boundLongTime_.Render(end, *parts, value.days);
    if (quote != '\0') *end++ = quote;
    out.append(buffer, end);
}

}  // namespace kestrow
