#include "text_formats.h"

namespace kestrow {

[[gnu::always_inline]] inline char* TTextFormats::RenderDateTime(char* out, std::int32_t days,
                                                                 const TDateTimeParts& parts,
                                                                 bool showDate, bool showTime,
                                                                 char quote) const {
    if (quote != '\0') *out++ = quote;
    if (showDate) out = boundShortDate_.Render(out, parts, days);
    if (showDate && showTime) *out++ = ' ';
    if (showTime) out = boundLongTime_.Render(out, parts, days);
    if (quote != '\0') *out++ = quote;
    return out;
}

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
    const char* const end = RenderDateTime(buffer, value.days, *parts, showDate, showTime, quote);
    out.append(buffer, static_cast<std::size_t>(end - buffer));
}

}  // namespace kestrow
