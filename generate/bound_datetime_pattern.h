// A date/time pattern bound to one set of settings, for rendering many values fast.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "datetime_text.h"
#include "field_value.h"
#include "format_settings.h"

namespace kestrow {

// The pattern's separators and quoted text, joined where they follow each other, and the names
// and designators of the settings, all kept as pieces of one text: rendering copies pieces and
// fills in the numbers.
class TBoundDateTimePattern {
  public:
    // Bytes past the text Render may write over (it copies short pieces eight bytes at a time).
    static constexpr std::size_t kSlack = 8;

    TBoundDateTimePattern(const TDateTimePattern& pattern, const TFormatSettings& settings);

    // The most characters Render writes (leaving out the slack).
    std::size_t MaxLength() const { return maxLength_; }
    // Writes the text of the value whose parts are `parts` and whose day number is `days` from
    // `out` on, which must have room for MaxLength() + kSlack characters; returns the end.
    char* Render(char* out, const TDateTimeParts& parts, std::int32_t days) const;

  private:
    using Op = TDateTimePattern::Op;
    // Where a piece stands in pieces_.
    struct Piece {
        std::uint32_t start = 0, length = 0;
    };
    // One element, with the short text that follows it (a separator, a blank) carried along.
    struct Step {
        Op op = Op::kText;
        bool leadingZero = false;
        std::uint8_t trailLength = 0;
        char trail[kSlack] = {};  // copied whole, then trailLength of it kept
        Piece text;               // kText: text too long to be a trail, or before any element
    };

    Piece AddPiece(std::string_view text);
    char* Put(char* out, Piece piece) const;

    std::string pieces_;
    std::vector<Step> steps_;
    std::array<Piece, 2> designators_{};  // morning, afternoon
    std::array<Piece, 7> shortDayNames_{}, longDayNames_{};
    std::array<Piece, 12> shortMonthNames_{}, longMonthNames_{};
    bool twelveHour_ = false;
    std::size_t maxLength_ = 0;
};

}  // namespace kestrow
