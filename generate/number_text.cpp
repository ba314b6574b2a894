#include "number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "digit_pairs.h"

namespace kestrow {

namespace {

// Digits the general form of a floating value keeps at most.
constexpr int kFloatDigits = 15;
// Above this decimal exponent (digits before the point) the scientific form is written, and below
// kMinFixedExponent as well.
constexpr int kMaxFixedExponent = 15;
constexpr int kMinFixedExponent = -3;

// The text of a number put together on the stack, with the place of its decimal point kept, and
// appended in one go with the separator in that place.
struct TPointedText {
    char text[64];
    char* end = text;
    char* point = nullptr;

    void Put(char c) { *end++ = c; }
    void Put(const char* chars, int count) {
        std::memcpy(end, chars, static_cast<std::size_t>(count));
        end += count;
    }
    void PutZeros(int count) {
        std::memset(end, '0', static_cast<std::size_t>(count));
        end += count;
    }
    void PutPoint() {
        point = end;
        *end++ = '.';
    }
    void AppendTo(std::string& out, std::string_view separator) {
        if (point == nullptr || separator.size() == 1) {
            if (point != nullptr) *point = separator[0];
            out.append(text, end);
            return;
        }
        out.append(text, point);
        out.append(separator);
        out.append(point + 1, end);
    }
};

}  // namespace

// Reads the digits and the exponent of to_chars' scientific form ("-d.ddde-ddd", "de+dd").
namespace {

void ReadScientific(const char* p, const char* end, TDecimalDigits& decimal) {
    if (*p == '-') ++p;
    // "d" or "d.ddd", then "e", the exponent's sign and its digits.
    const auto* e =
        static_cast<const char*>(std::memchr(p, 'e', static_cast<std::size_t>(end - p)));
    decimal.digits[0] = p[0];
    decimal.count = 1;
    if (e - p > 2) {
        const auto fraction = static_cast<std::size_t>(e - p - 2);
        std::memcpy(decimal.digits + 1, p + 2, fraction);
        decimal.count += static_cast<int>(fraction);
    }
    int exponent = 0;
    for (const char* digit = e + 2; digit < end; ++digit) exponent = exponent * 10 + (*digit - '0');
    decimal.exponent = e[1] == '-' ? -exponent : exponent;
    while (decimal.count > 1 && decimal.digits[decimal.count - 1] == '0') --decimal.count;
}

}  // namespace

void NearestDecimalExact(double value, TDecimalDigits& decimal) {
    char buffer[40];
    const char* const end = std::to_chars(buffer, buffer + sizeof buffer, value,
                                          std::chars_format::scientific, kFloatDigits - 1)
                                .ptr;
    ReadScientific(buffer, end, decimal);
}

namespace {

constexpr std::uint64_t kPowersOfTen[20] = {1ULL,
                                            10ULL,
                                            100ULL,
                                            1'000ULL,
                                            10'000ULL,
                                            100'000ULL,
                                            1'000'000ULL,
                                            10'000'000ULL,
                                            100'000'000ULL,
                                            1'000'000'000ULL,
                                            10'000'000'000ULL,
                                            100'000'000'000ULL,
                                            1'000'000'000'000ULL,
                                            10'000'000'000'000ULL,
                                            100'000'000'000'000ULL,
                                            1'000'000'000'000'000ULL,
                                            10'000'000'000'000'000ULL,
                                            100'000'000'000'000'000ULL,
                                            1'000'000'000'000'000'000ULL,
                                            10'000'000'000'000'000'000ULL};

// Values from 1e-4 up to 1e15 are m * 2^-s with a 53-bit m and 0 < s < 128, so m * 10^k for the
// k that brings the value to 15 digits before the point fits in 128 bits: the 15 digits, and
// whether the rest is below, at or above a half, come out of integer arithmetic exactly. Returns
// false, leaving the work to the general way, outside that range and for an exact half.
bool NearestDecimalScaled(double value, TDecimalDigits& decimal) {
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 1e-4 && magnitude < 1e15)) return false;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &magnitude, sizeof bits);
    const int binaryExponent = static_cast<int>(bits >> 52) - 1023;
    const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 52;
    const int shift = 52 - binaryExponent;  // value = mantissa / 2^shift, 1 <= shift <= 66
    // A first guess of the decimal exponent, never above the true one (floor of e * log10 2).
    int exponent = (binaryExponent * 78913) >> 18;
    constexpr std::uint64_t kLow = 100'000'000'000'000ULL;  // 10^14
    unsigned __int128 scaled = 0;
    std::uint64_t whole = 0;
    for (;;) {
        const int k = 14 - exponent;
        if (k < 0 || k > 19) return false;
        scaled = static_cast<unsigned __int128>(mantissa) * kPowersOfTen[k];
        whole = static_cast<std::uint64_t>(scaled >> shift);
        if (whole >= 10 * kLow) {
            ++exponent;
        } else if (whole < kLow) {
            --exponent;
        } else {
            break;
        }
    }
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    const unsigned __int128 rest = scaled & ((half << 1) - 1);
    if (rest == half) return false;
    if (rest > half && ++whole == 10 * kLow) {
        whole = kLow;
        ++exponent;
    }
    while (whole % 10 == 0) whole /= 10;
    int count = 15;
    while (whole < kPowersOfTen[count - 1]) --count;
    int at = count;
    for (; at >= 2; at -= 2) {
        PutDigitPair(decimal.digits + at - 2, static_cast<unsigned>(whole % 100));
        whole /= 100;
    }
    if (at == 1) decimal.digits[0] = static_cast<char>('0' + whole);
    decimal.count = count;
    decimal.exponent = exponent;
    return true;
}

// The 15 digits nearest to the largest doubles (from 1.797693134862315E308 up) are
// 1.79769313486232E308, which lies beyond the largest double and reads back as infinite. Those
// values are written rounded toward zero instead, as the largest 15-digit decimal that reads back
// as a finite number.
constexpr std::string_view kLargestFiniteDigits = "179769313486231";
constexpr int kLargestExponent = 308;

void KeepWithinDoubleRange(TDecimalDigits& decimal) {
    if (decimal.exponent < kLargestExponent) return;
    const std::string_view digits(decimal.digits, static_cast<std::size_t>(decimal.count));
    if (digits <= kLargestFiniteDigits) return;
    std::memcpy(decimal.digits, kLargestFiniteDigits.data(), kLargestFiniteDigits.size());
    decimal.count = static_cast<int>(kLargestFiniteDigits.size());
}

}  // namespace

// The shortest decimal that reads back as the value is found much faster than a correctly rounded
// one. When it has at most 15 digits it is the nearest 15-digit decimal itself (a normal double's
// spacing is finer than 15 digits; subnormal values take the exact path). With 16 or 17 digits,
// rounding it gives the same digits as rounding the value, except when it is exactly a rounding
// midpoint (a 16-digit number ending in 5): any midpoint strictly between the value and it would be
// a shorter, or an equally short but closer, decimal that reads back as the value. That one case
// takes the exact path.
void NearestDecimal(double value, TDecimalDigits& decimal) {
    if (NearestDecimalScaled(value, decimal)) return;
    if (!std::isnormal(value)) {
        NearestDecimalExact(value, decimal);
        return;
    }
    char buffer[40];
    const char* const end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    ReadScientific(buffer, end, decimal);
    if (decimal.count <= kFloatDigits) return;
    char* const digits = decimal.digits;
    if (decimal.count == kFloatDigits + 1 && digits[kFloatDigits] == '5') {
        NearestDecimalExact(value, decimal);
        return;
    }
    decimal.count = kFloatDigits;
    if (digits[kFloatDigits] >= '5') {
        int at = kFloatDigits - 1;
        while (at >= 0 && digits[at] == '9') digits[at--] = '0';
        if (at < 0) {  // 9.99...9 became 10
            digits[0] = '1';
            decimal.count = 1;
            ++decimal.exponent;
        } else {
            ++digits[at];
        }
    }
    while (decimal.count > 1 && digits[decimal.count - 1] == '0') --decimal.count;
}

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
    // Amounts with at most four decimals, the most common kind of fraction in data: when the
    // double is exactly the one nearest to n / 10^4, that decimal has at most 15 digits and is
    // the nearest 15-digit decimal (the double's spacing is finer than 15 digits). It is written
    // like a four-decimal fixed-point value.
    if (const double magnitude = std::fabs(value); magnitude >= 1e-4 && magnitude < 1e11) {
        const double units = std::nearbyint(value * 1e4);
        if (units / 1e4 == value) {
            AppendBcdText(out, TBcdValue{static_cast<std::int64_t>(units)}, decimalSeparator);
            return;
        }
    }

    TDecimalDigits decimal;
    NearestDecimal(value, decimal);
    KeepWithinDoubleRange(decimal);
    const char* const digits = decimal.digits;
    const int count = decimal.count;
    const int exponent = decimal.exponent;

    // Digits before the decimal point: the value is 0.d1d2...dn times ten to the `pointPos`.
    const int pointPos = exponent + 1;
    TPointedText text;
    if (value < 0) text.Put('-');
    if (pointPos > kMaxFixedExponent || pointPos < kMinFixedExponent) {
        text.Put(digits[0]);
        if (count > 1) {
            text.PutPoint();
            text.Put(digits + 1, count - 1);
        }
        text.Put('E');
        text.end = std::to_chars(text.end, text.text + sizeof text.text, exponent).ptr;
    } else if (pointPos <= 0) {
        text.Put('0');
        text.PutPoint();
        text.PutZeros(-pointPos);
        text.Put(digits, count);
    } else if (count <= pointPos) {
        text.Put(digits, count);
        text.PutZeros(pointPos - count);
    } else {
        text.Put(digits, pointPos);
        text.PutPoint();
        text.Put(digits + pointPos, count - pointPos);
    }
    text.AppendTo(out, decimalSeparator);
}

void AppendBcdText(std::string& out, TBcdValue value, std::string_view decimalSeparator) {
    // The magnitude as unsigned, so that the most negative count needs no special case.
    const std::uint64_t magnitude = value.units < 0 ? 0 - static_cast<std::uint64_t>(value.units)
                                                    : static_cast<std::uint64_t>(value.units);
    TPointedText text;
    if (value.units < 0) text.Put('-');
    text.end = std::to_chars(text.end, text.text + sizeof text.text, magnitude / 10000).ptr;

    const auto decimals = static_cast<unsigned>(magnitude % 10000);
    if (decimals != 0) {
        text.PutPoint();
        PutDigitPair(text.end, decimals / 100);
        PutDigitPair(text.end + 2, decimals % 100);
        text.end += 4;
        while (text.end[-1] == '0') --text.end;
    }
    text.AppendTo(out, decimalSeparator);
}

}  // namespace kestrow
