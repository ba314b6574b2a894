// Reading back the quoted literal of a text, as a script reader would: apostrophes and number
// signs doubled, "#" followed by the character 48 + c for a control character c.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrow::fuzz {

// The text of a literal; nothing when it is not a well-formed literal.
inline std::optional<std::string> UnquoteText(std::string_view literal) {
    if (literal.size() < 2 || literal.front() != '\'' || literal.back() != '\'') return {};
    literal = literal.substr(1, literal.size() - 2);
    std::string text;
    for (std::size_t i = 0; i < literal.size(); ++i) {
        const char c = literal[i];
        if (static_cast<unsigned char>(c) < 32) return {};
        if (c != '\'' && c != '#') {
            text.push_back(c);
            continue;
        }
        if (++i == literal.size()) return {};
        const char next = literal[i];
        if (next == c) {
            text.push_back(c);
        } else if (c == '#' && next >= '0' && next < '0' + 32) {
            text.push_back(static_cast<char>(next - '0'));
        } else {
            return {};
        }
    }
    return text;
}

}  // namespace kestrow::fuzz
