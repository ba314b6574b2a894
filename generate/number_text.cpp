#include "number_text.h"

#include <charconv>
#include <cmath>

namespace kestrow {

namespace {

// Digits the general form of a floating value keeps at most.
constexpr int kFloatDigits = 15;
// Above this decimal exponent (digits before the point) the scientific form is written, and below
// kMinFixedExponent as well.
constexpr int kMaxFixedExponent = 15;
constexpr int kMinFixedExponent = -3;

void AppendUnsigned(std::string& out, std::uint64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

}  // namespace

void AppendIntegerText(std::string& out, std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void AppendFloatText(std::string& out, double value, std::string_view decimalSeparator) {
    if (std::isnan(value)) {
        out.append("NAN");
        return;
    }
    if (std::isinf(value)) {
        out.append(value < 0 ? "-INF" : "INF");
        return;
    }
    if (value == 0) {  // negative zero included
        out.push_back('0');
        return;
    }

    // A whole number of up to 15 digits is its own nearest decimal.
    if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
        AppendIntegerText(out, static_cast<std::int64_t>(value));
        return;
    }

    // "-d.ddddddddddddddde-ddd": correctly rounded to 15 significant digits.
    char buffer[32];
    const char* const end = std::to_chars(buffer, buffer + sizeof buffer, value,
                                          std::chars_format::scientific, kFloatDigits - 1)
                                .ptr;
    const char* p = buffer;
    const bool negative = *p == '-';
    if (negative) ++p;

    char digits[kFloatDigits];
    int count = 0;
    for (; *p != 'e'; ++p) {
        if (*p != '.') digits[count++] = *p;
    }
    ++p;  // past 'e'
    int exponent = 0;
    const bool negativeExponent = *p == '-';
    ++p;  // past the sign, which to_chars always writes
    std::from_chars(p, end, exponent);
    if (negativeExponent) exponent = -exponent;
    while (count > 1 && digits[count - 1] == '0') --count;

    // Digits before the decimal point: the value is 0.d1d2...dn times ten to the `pointPos`.
    const int pointPos = exponent + 1;
    if (negative) out.push_back('-');
    if (pointPos > kMaxFixedExponent || pointPos < kMinFixedExponent) {
        out.push_back(digits[0]);
        if (count > 1) {
            out.append(decimalSeparator);
            out.append(digits + 1, count - 1);
        }
        out.push_back('E');
        AppendIntegerText(out, exponent);
    } else if (pointPos <= 0) {
        out.push_back('0');
        out.append(decimalSeparator);
        out.append(static_cast<std::size_t>(-pointPos), '0');
        out.append(digits, count);
    } else if (count <= pointPos) {
        out.append(digits, count);
        out.append(static_cast<std::size_t>(pointPos - count), '0');
    } else {
        out.append(digits, pointPos);
        out.append(decimalSeparator);
        out.append(digits + pointPos, count - pointPos);
    }
}

void AppendBcdText(std::string& out, TBcdValue value, std::string_view decimalSeparator) {
    // The magnitude as unsigned, so that the most negative count needs no special case.
    const std::uint64_t magnitude = value.units < 0 ? 0 - static_cast<std::uint64_t>(value.units)
                                                    : static_cast<std::uint64_t>(value.units);
    if (value.units < 0) out.push_back('-');
    AppendUnsigned(out, magnitude / 10000);

    unsigned decimals = static_cast<unsigned>(magnitude % 10000);
    if (decimals == 0) return;
    char text[4];
    for (int i = 3; i >= 0; --i) {
        text[i] = static_cast<char>('0' + decimals % 10);
        decimals /= 10;
    }
    std::size_t length = 4;
    while (text[length - 1] == '0') --length;
    out.append(decimalSeparator);
    out.append(text, length);
}

}  // namespace kestrow
