#include "utf8_text.h"

#include <cstdint>
#include <cstring>

namespace kestrow {

namespace {

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed sequence at `at` (two to four bytes), or 0.
std::size_t SequenceLength(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t left = text.size() - at;
    const auto next = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    if (lead >= 0xC2 && lead <= 0xDF) {
        return left >= 2 && IsContinuation(next(1)) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (left < 3 || !IsContinuation(next(1)) || !IsContinuation(next(2))) return 0;
        // E0 needs A0 and up (shorter forms are overlong), ED stops before A0 (surrogates).
        if (lead == 0xE0 && next(1) < 0xA0) return 0;
        if (lead == 0xED && next(1) >= 0xA0) return 0;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4 || !IsContinuation(next(1)) || !IsContinuation(next(2)) ||
            !IsContinuation(next(3))) {
            return 0;
        }
        // F0 needs 90 and up (overlong below), F4 stops before 90 (past U+10FFFF).
        if (lead == 0xF0 && next(1) < 0x90) return 0;
        if (lead == 0xF4 && next(1) >= 0x90) return 0;
        return 4;
    }
    return 0;  // a continuation byte alone, C0, C1, F5 and up
}

}  // namespace

std::size_t FirstNonUtf8Byte(std::string_view text) {
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    std::size_t at = 0;
    while (at < text.size()) {
        // Plain ASCII eight bytes at a time.
        if (at + 8 <= text.size()) {
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + at, sizeof word);
            if ((word & kHighs) == 0) {
                at += 8;
                continue;
            }
        }
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        const std::size_t length = SequenceLength(text, at);
        if (length == 0) return at;
        at += length;
    }
    return std::string_view::npos;
}

}  // namespace kestrow
