// Small text helpers of the server: blanks, ASCII letter case.
#pragma once

#include <string>
#include <string_view>

namespace kestrow::appserver {

std::string_view TrimBlanks(std::string_view text);
std::string ToUpperAscii(std::string_view text);
std::string ToLowerAscii(std::string_view text);
bool EqualIgnoringCase(std::string_view a, std::string_view b);

}  // namespace kestrow::appserver
