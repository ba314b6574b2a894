// Reading values from the text forms that database engines give them in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrow {

// `count` decimal digits of `text` at `pos`.
bool ReadDigits(std::string_view text, std::size_t pos, std::size_t count, int& value);

// "YYYY-MM-DD" as days since 30 December 1899; false for anything else or a day that does not
// exist.
bool ParseDatePart(std::string_view text, std::int32_t& days);

// "HH:MM[:SS[.f]]" with one to nine digits of a second as milliseconds since midnight; digits
// after the milliseconds are dropped (rounded down).
bool ParseTimePart(std::string_view text, std::int32_t& msecs);

// Ten-thousandths of a decimal number text (sign, digits with an optional point, optional
// exponent), rounded half away from zero on the decimal digits themselves; false for anything
// else or a value outside the signed 64-bit range.
bool ParseDecimalUnits(std::string_view text, std::int64_t& units);

// Throws EDatabaseError "Invalid value '%s' for field '%s'" with the value cut after 40
// characters (never inside one).
[[noreturn]] void ThrowInvalidValue(std::string_view value, const std::string& fieldName);

}  // namespace kestrow
