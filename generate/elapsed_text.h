// The busy display's text for the time a piece of work took.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrow {

// "Time: %d min %.2f sec" for `milliseconds`: the whole minutes, then the seconds left over with
// two decimals and `decimalSeparator`. Minutes are never folded into hours.
std::string ElapsedText(std::int64_t milliseconds, std::string_view decimalSeparator = ".");

}  // namespace kestrow
