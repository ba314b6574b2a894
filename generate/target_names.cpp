/*
 * Helpers for writing names in a target dialect: a keyword test that upper-cases a copy and
 * searches a sorted list, a test for names that may stand unquoted, and quoting with the quote
 * character doubled inside.
 */
#include <algorithm>
#include <string>

#include "target_literal.h"

namespace kestrow {

bool IsKeywordOf(std::string_view name, std::span<const std::string_view> keywords) {
    std::string upper(name);
    // Only ASCII a to z are raised, so any other byte stays as it is and a name holding one cannot
    // match an ASCII keyword.
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return std::binary_search(keywords.begin(), keywords.end(), std::string_view(upper));
}

bool IsPlainName(std::string_view name, bool upperCasePlain) {
    // An empty name is never plain, so it always goes to quoting.
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    return std::all_of(name.begin(), name.end(), [upperCasePlain](char c) {
        const bool upper = c >= 'A' && c <= 'Z';
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
               (upper && upperCasePlain);
    });
}

std::string QuotedName(std::string_view name, char quote) {
    std::string quoted(1, quote);
    for (const char c : name) {
        if (c == quote) quoted.push_back(quote);
        quoted.push_back(c);
    }
    quoted.push_back(quote);
    return quoted;
}

}  // namespace kestrow
