// The two-digit texts "00" to "99", for writing numbers two digits at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>

namespace kestrow {

inline constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// Writes the two digits of `value` (0..99) at `out`.
inline void PutDigitPair(char* out, unsigned value) {
    std::memcpy(out, &kDigitPairs[2 * static_cast<std::size_t>(value)], 2);
}

}  // namespace kestrow
