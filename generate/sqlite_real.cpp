#include "sqlite_real.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "target_dialect.h"

namespace kestrow {

namespace {

// A decimal text as std::to_chars writes it ("123.45", "1.5e-07"): its digits as an integer
// (at most 17 significant ones) and the power of ten of the last one.
struct TScientific {
    std::uint64_t digits = 0;
    int exponent = 0;
};

TScientific ReadDecimal(const char* begin, const char* end) {
    TScientific value;
    constexpr std::uint64_t kManyDigits = 100'000'000'000'000'000;  // 10^17
    int fraction = 0;
    int power = 0;
    bool afterPoint = false;
    const char* at = begin;
    if (*at == '-') ++at;
    for (; at < end && *at != 'e'; ++at) {
        if (*at == '.') {
            afterPoint = true;
            continue;
        }
        if (value.digits >= kManyDigits) {
            // Past the significant digits the shortest text pads with zeros.
            if (!afterPoint) ++power;
            continue;
        }
        value.digits = value.digits * 10 + static_cast<unsigned>(*at - '0');
        fraction += afterPoint;
    }
    if (at < end) {
        int written = 0;
        std::from_chars(at + (at[1] == '+' ? 2 : 1), end, written);
        power += written;
    }
    value.exponent = power - fraction;
    return value;
}

// Powers of ten up to the last one that extended precision holds exactly.
constexpr int kExactPowers = 27;
constexpr std::array<long double, kExactPowers + 1> kLongPowersOfTen = [] {
    std::array<long double, kExactPowers + 1> powers{};
    long double power = 1;
    for (long double& entry : powers) {
        entry = power;
        power *= 10;
    }
    return powers;
}();

// Whether SQLite reads the decimal back as `value`. SQLite scales the digits by the power of ten
// in extended precision and rounds that to a double; up to 10^27 the power is exact, so the
// result is one rounding of the exact quotient or product, which this repeats. Further out its
// scaling rounds on the way and is not repeated here: the answer is no.
bool SqliteReadsBack(const TScientific& decimal, double value) {
    if (decimal.exponent > kExactPowers || decimal.exponent < -kExactPowers) return false;
    const long double digits = static_cast<long double>(decimal.digits);
    const long double read =
        decimal.exponent >= 0 ? digits * kLongPowersOfTen[static_cast<std::size_t>(decimal.exponent)]
                              : digits / kLongPowersOfTen[static_cast<std::size_t>(-decimal.exponent)];
    return static_cast<double>(read) == std::fabs(value);
}

// The shortest text of `value` in fixed or scientific form, made to read as a REAL: a text of
// digits alone gets ".0".
void AppendRealText(std::string& out, const char* begin, const char* end) {
    out.append(begin, end);
    for (const char* at = begin; at < end; ++at) {
        if (*at == '.' || *at == 'e') return;
    }
    out.append(".0");
}

// value = m * 2^e exactly, m an integer below 2^53: SQLite reads the integer and the power of
// two exactly (a power of two has a short decimal form that its scaling does not disturb for any
// exponent), and the product of the two is exact because the value itself is a double.
void AppendSqliteProduct(std::string& out, double value) {
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(value), &exponent);
    auto mantissa = static_cast<std::int64_t>(std::ldexp(fraction, 53));
    exponent -= 53;
    while ((mantissa & 1) == 0) {
        mantissa >>= 1;
        ++exponent;
    }
    char buffer[64];
    out.append(value < 0 ? "(-" : "(");
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, mantissa).ptr);
    if (exponent < 0) {
        out.push_back('*');
        out.append(buffer,
                   std::to_chars(buffer, buffer + sizeof buffer, std::ldexp(1.0, exponent)).ptr);
    }
    // Positive powers as whole numbers of at most 2^60, which SQLite reads without scaling.
    for (; exponent > 0; exponent -= 60) {
        out.push_back('*');
        const std::int64_t power = std::int64_t{1} << std::min(exponent, 60);
        out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, power).ptr);
        out.append(".0");
    }
    out.push_back(')');
}

}  // namespace

void AppendSqliteReal(std::string& out, double value) {
    if (std::isnan(value)) throw EValueNotHeld("NaN, which SQLite cannot hold");
    if (std::isinf(value)) {
        out.append(value > 0 ? "1e999" : "-1e999");
        return;
    }
    if (value == 0 && std::signbit(value)) {
        throw EValueNotHeld("-0, which SQLite keeps as 0");
    }
    if (value == 0) {
        out.append("0.0");
        return;
    }
    char buffer[64];
    const char* end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    if (SqliteReadsBack(ReadDecimal(buffer, end), value)) {
        AppendRealText(out, buffer, end);
        return;
    }
    // Seventeen digits lie close enough to the value that SQLite's scaling keeps them apart from
    // its neighbours across the normal range; near the smallest doubles they do not.
    end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17).ptr;
    const TScientific digits17 = ReadDecimal(buffer, end);
    const bool tiny = std::fabs(value) < 1e-290;
    if (SqliteReadsBack(digits17, value) ||
        (!tiny && (digits17.exponent > 27 || digits17.exponent < -27))) {
        AppendRealText(out, buffer, end);
        return;
    }
    AppendSqliteProduct(out, value);
}

}  // namespace kestrow
