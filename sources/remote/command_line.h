// The argument list of a registered activation command: blanks separate arguments, double quotes
// group one (a \" inside quotes is a quote). No other shell syntax means anything.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrow {

std::vector<std::string> SplitCommandLine(std::string_view text);

}  // namespace kestrow
