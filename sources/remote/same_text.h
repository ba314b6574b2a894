// Comparison of names with letter case ignored (ASCII), as the registry and host names compare.
#pragma once

#include <algorithm>
#include <cctype>
#include <string_view>

namespace kestrow {

inline bool SameText(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace kestrow
