// The UTF-8 check that a PostgreSQL script's texts and names pass: PostgreSQL refuses the whole
// script at the first sequence it does not take.
#include "generate/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrow {
namespace {

using namespace std::string_literals;

// The answer for a text with no bad byte: the whole of it is UTF-8.
constexpr std::size_t kWhole = std::string_view::npos;

struct TUtf8Case {
    const char* name;
    std::string text;
    std::size_t firstBad;
};

TEST(Utf8Text, FindsTheFirstByteThatIsNotUtf8) {
    const std::string ascii = "0123456789abcdef";  // two words of the eight-byte scan
    // firstBad is the offset of the byte that starts the bad sequence, not of the byte where it
    // fails: the cut-short three-byte sequence before x reports 0, and in the last case 2 + 4 + 16
    // bytes of good text put the lone lead byte at 22.
    const TUtf8Case cases[] = {
        {"empty", "", kWhole},
        {"ASCII with NUL and controls", "a\0\x01\x7f"s + ascii, kWhole},
        {"two bytes", "caf\xc3\xa9", kWhole},
        {"three bytes", "\xe6\x97\xa5\xef\xbf\xbf", kWhole},
        {"four bytes, up to U+10FFFF", "\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf", kWhole},
        {"the lowest of each length", "\xc2\x80\xe0\xa0\x80\xf0\x90\x80\x80", kWhole},
        {"a lone continuation byte", ascii + "\x80", 16},
        {"Latin-1", "caf\xe9", 3},
        {"overlong two bytes", "\xc0\xaf", 0},
        {"overlong two bytes (C1)", "\xc1\xbf", 0},
        {"overlong three bytes", "\xe0\x9f\xbf", 0},
        {"overlong four bytes", "\xf0\x8f\xbf\xbf", 0},
        {"a surrogate half", "ab\xed\xa0\x80", 2},
        {"past U+10FFFF", "\xf4\x90\x80\x80", 0},
        {"F5 and up", "\xf5\x80\x80\x80", 0},
        {"FF", "x\xff", 1},
        {"cut short at the end", ascii + "\xe6\x97", 16},
        {"cut short by ASCII", "\xe6\x97x", 0},
        {"cut short by a new sequence", "\xc3\xc3\xa9", 0},
        {"bad after good", "\xc3\xa9\xf0\x9f\x98\x80" + ascii + "\xc3", 22},
    };
    for (const TUtf8Case& c : cases) {
        EXPECT_EQ(FirstNonUtf8Byte(c.text), c.firstBad) << c.name;
        // IsUtf8 must be true exactly when FirstNonUtf8Byte reports kWhole.
        EXPECT_EQ(IsUtf8(c.text), c.firstBad == kWhole) << c.name;
    }
}

}  // namespace
}  // namespace kestrow
