/*
 * Trims blanks and changes or compares letter case for ASCII letters only; every other byte,
 * non-ASCII included, passes through unchanged.
 */
#include "appserver/text_util.h"

#include <algorithm>

namespace kestrow::appserver {

std::string_view TrimBlanks(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r";
    const auto first = text.find_first_not_of(kBlanks);
    // An empty or all-blank text gives an empty view. Any other result is a view into the caller's
    // text.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

std::string ToUpperAscii(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return result;
}

std::string ToLowerAscii(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    // Differing sizes return false before either text is copied.
    return a.size() == b.size() && ToUpperAscii(a) == ToUpperAscii(b);
}

}  // namespace kestrow::appserver
