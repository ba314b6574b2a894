// Text forms of numbers as the fields give them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "field_value.h"

namespace kestrow {

// Decimal digits, "-" before a negative value; no plus sign, no leading zeros, no grouping.
void AppendIntegerText(std::string& out, std::int64_t value);

// The general form of a floating value: the nearest decimal with at most 15 significant digits,
// trailing zeros dropped; fixed form for decimal exponents from -3 to 15, scientific ("1E15",
// "1.5E-5") outside; "INF", "-INF", "NAN".
void AppendFloatText(std::string& out, double value, std::string_view decimalSeparator);

// The decimal nearest to a finite, non-zero value with at most 15 significant digits: the value
// is 0.d1d2...dn times ten to the power exponent + 1, written "d1.d2...dn E exponent"; trailing
// zeros are dropped.
struct TDecimalDigits {
    char digits[17];
    int count = 0;
    int exponent = 0;
};
void NearestDecimal(double value, TDecimalDigits& decimal);
// The same worked out directly from the value's exact binary expansion (slower).
void NearestDecimalExact(double value, TDecimalDigits& decimal);

// The fixed-point form of a four-decimal value: "12.5", "3", "0.0001", "-7.25".
void AppendBcdText(std::string& out, TBcdValue value, std::string_view decimalSeparator);

}  // namespace kestrow
