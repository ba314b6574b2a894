#include "generate/number_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace kestrow {
namespace {

struct TFloatCase {
    double value;
    const char* expected;
};

std::string FloatText(double value, std::string_view separator = ".") {
    std::string out;
    AppendFloatText(out, value, separator);
    return out;
}

void PrintTo(const TFloatCase& c, std::ostream* os) {
    char shortest[32];
    const auto end = std::to_chars(shortest, shortest + sizeof shortest, c.value).ptr;
    *os << std::string_view(shortest, static_cast<std::size_t>(end - shortest)) << " gives "
        << c.expected;
}

class FloatTextTest : public ::testing::TestWithParam<TFloatCase> {};

TEST_P(FloatTextTest, GeneralForm) {
    EXPECT_EQ(FloatText(GetParam().value), GetParam().expected) << GetParam().value;
}

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Values, FloatTextTest,
    ::testing::Values(
        // Zero, whatever its sign, and the special values.
        TFloatCase{0.0, "0"}, TFloatCase{-0.0, "0"}, TFloatCase{kInfinity, "INF"},
        TFloatCase{-kInfinity, "-INF"}, TFloatCase{kNan, "NAN"}, TFloatCase{-kNan, "NAN"},
        // Fixed form.
        TFloatCase{0.1, "0.1"}, TFloatCase{2.5, "2.5"}, TFloatCase{-2.5, "-2.5"},
        TFloatCase{1500, "1500"}, TFloatCase{123.45, "123.45"}, TFloatCase{-1, "-1"},
        TFloatCase{1.0 / 3, "0.333333333333333"}, TFloatCase{2.0 / 3, "0.666666666666667"},
        TFloatCase{0.1 + 0.2, "0.3"}, TFloatCase{100000000000000.0, "100000000000000"},
        TFloatCase{123456789.123456789, "123456789.123457"},
        // Largest exponent of the fixed form: 15 digits before the point.
        TFloatCase{999999999999999.0, "999999999999999"},
        TFloatCase{-999999999999999.0, "-999999999999999"},
        TFloatCase{999999999999999.4, "999999999999999"},
        TFloatCase{123456789012345.6, "123456789012346"},
        // Rounding to 15 digits carries into a sixteenth digit before the point.
        TFloatCase{999999999999999.6, "1E15"}, TFloatCase{9.999999999999999e14, "1E15"},
        TFloatCase{1e15, "1E15"}, TFloatCase{-1e15, "-1E15"},
        TFloatCase{1234567890123456.0, "1.23456789012346E15"},
        // Smallest exponent of the fixed form: three zeros after the point.
        TFloatCase{0.0001, "0.0001"}, TFloatCase{0.00012345, "0.00012345"},
        TFloatCase{-0.0001, "-0.0001"}, TFloatCase{0.00099999999999999999, "0.001"},
        TFloatCase{0.00009999999999999999, "0.0001"},
        TFloatCase{0.0000999999999999999, "9.99999999999999E-5"}, TFloatCase{0.00001, "1E-5"},
        TFloatCase{0.00001234, "1.234E-5"}, TFloatCase{1.5e-7, "1.5E-7"},
        TFloatCase{-1.5e-7, "-1.5E-7"},
        // Extremes of the format.
        TFloatCase{1e300, "1E300"},
        // The nearest 15 digits of the largest doubles would read back as infinite: they are
        // rounded toward zero, and only they.
        TFloatCase{std::numeric_limits<double>::max(), "1.79769313486231E308"},
        TFloatCase{-std::numeric_limits<double>::max(), "-1.79769313486231E308"},
        TFloatCase{1.797693134862315e308, "1.79769313486231E308"},
        TFloatCase{-1.797693134862315e308, "-1.79769313486231E308"},
        TFloatCase{1.7976931348623149e308, "1.79769313486231E308"},
        TFloatCase{1.7976931348623e308, "1.7976931348623E308"},
        TFloatCase{1.79769313486224e308, "1.79769313486224E308"},
        TFloatCase{9.99999999999999e307, "9.99999999999999E307"},
        TFloatCase{9.999999999999999e307, "1E308"},
        TFloatCase{std::numeric_limits<double>::min(), "2.2250738585072E-308"},
        TFloatCase{std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"}));

TEST(FloatText, UsesTheGivenDecimalSeparator) {
    EXPECT_EQ(FloatText(2.5, ","), "2,5");
    EXPECT_EQ(FloatText(0.0001, ","), "0,0001");
    EXPECT_EQ(FloatText(1.5e-7, ","), "1,5E-7");
    EXPECT_EQ(FloatText(1500, ","), "1500");
    EXPECT_EQ(FloatText(2.5, "\xD9\xAB"),
              "2\xD9\xAB"
              "5");  // U+066B, two bytes
    // The same through each way of writing: general fixed, scientific, and four decimals.
    EXPECT_EQ(FloatText(-1.0 / 3.0, "\xD9\xAB"),
              "-0\xD9\xAB"
              "333333333333333");
    EXPECT_EQ(FloatText(1.5e-7, "\xD9\xAB"),
              "1\xD9\xAB"
              "5E-7");
    EXPECT_EQ(FloatText(-7916092.1775, "\xD9\xAB"),
              "-7916092\xD9\xAB"
              "1775");
    EXPECT_EQ(FloatText(-288.797751439372, ""), "-288797751439372");
    EXPECT_EQ(FloatText(0.00123456789012345678, ","), "0,00123456789012346");
}

TEST(NumberText, AppendsToWhatIsThere) {
    std::string out = "a=";
    AppendFloatText(out, 2.5, ".");
    out += ",";
    AppendIntegerText(out, -7);
    out += ",";
    AppendBcdText(out, TBcdValue{125000}, ".");
    EXPECT_EQ(out, "a=2.5,-7,12.5");
}

TEST(NumberText, IntegerDecimalDigits) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0"},
        {7, "7"},
        {-32768, "-32768"},
        {65535, "65535"},
        {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
    };
    for (const auto& [value, expected] : cases) {
        std::string out;
        AppendIntegerText(out, value);
        EXPECT_EQ(out, expected);
    }
}

TEST(BcdText, FixedPointForm) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {125000, "12.5"},
        {30000, "3"},
        {1, "0.0001"},
        {-1, "-0.0001"},
        {-5000, "-0.5"},
        {-72500, "-7.25"},
        {1230, "0.123"},
        {1000000, "100"},
        {0, "0"},
        {std::numeric_limits<std::int64_t>::max(), "922337203685477.5807"},
        {std::numeric_limits<std::int64_t>::min(), "-922337203685477.5808"},
    };
    for (const auto& [units, expected] : cases) {
        std::string out;
        AppendBcdText(out, TBcdValue{units}, ".");
        EXPECT_EQ(out, expected) << units;
    }
}

TEST(BcdText, UsesTheGivenDecimalSeparator) {
    std::string out;
    AppendBcdText(out, TBcdValue{-125000}, ",");
    EXPECT_EQ(out, "-12,5");
}

}  // namespace
}  // namespace kestrow

namespace kestrow {
namespace {

std::string DigitsOf(void (*nearest)(double, TDecimalDigits&), double value) {
    TDecimalDigits decimal;
    nearest(value, decimal);
    return std::string(decimal.digits, static_cast<std::size_t>(decimal.count)) + "E" +
           std::to_string(decimal.exponent);
}

// The fast way to the nearest 15-digit decimal must agree with the exact one everywhere: random
// values over the whole range, values with 16 and 17 significant digits, and the neighbours of
// rounding midpoints (16-digit decimals ending in 5), where the two could part.
TEST(NearestDecimal, AgreesWithTheExactExpansion) {
    std::mt19937_64 random(42);
    std::vector<double> values;
    for (int i = 0; i < 200'000; ++i) {
        double value;
        const std::uint64_t bits = random();
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value) && value != 0) values.push_back(value);
    }
    std::uniform_real_distribution<double> ratio(-1000.0, 1000.0);
    for (int i = 0; i < 200'000; ++i) values.push_back(ratio(random));
    for (int i = 0; i < 100'000; ++i) {
        // d.ddddddddddddddd5 x 10^e and its neighbouring doubles.
        const std::int64_t mantissa =
            static_cast<std::int64_t>(random() % 900'000'000'000'000ULL + 100'000'000'000'000ULL) *
                10 +
            5;
        const int exponent = static_cast<int>(random() % 40) - 20;
        const double midpoint =
            std::stod(std::to_string(mantissa) + "e" + std::to_string(exponent));
        values.push_back(midpoint);
        values.push_back(std::nextafter(midpoint, 0.0));
        values.push_back(std::nextafter(midpoint, 1e300));
    }
    int differences = 0;
    for (double value : values) {
        if (DigitsOf(NearestDecimal, value) != DigitsOf(NearestDecimalExact, value)) {
            if (++differences <= 5) {
                ADD_FAILURE() << std::setprecision(17) << value << ": "
                              << DigitsOf(NearestDecimal, value) << " vs "
                              << DigitsOf(NearestDecimalExact, value);
            }
        }
    }
    EXPECT_EQ(differences, 0);
}

// From 1e-4 to 1e15 the digits come from scaled integer arithmetic: its edges are the powers of
// ten and their neighbours (where the first guess of the exponent is off or the rounding carries
// into a new digit), exact halves (left to the general way), and values of every size between.
TEST(NearestDecimal, ScaledRangeAgreesWithTheExactExpansion) {
    std::vector<double> values = {1e-4,
                                  1e15,
                                  100000000000000.5,
                                  123456789012345.5,
                                  999999999999999.5,
                                  999999999999999.4,
                                  0.99999999999999989,
                                  9.9999999999999982,
                                  999.99999999999989,
                                  0.00012345678901234567,
                                  0.1,
                                  0.3,
                                  2.5,
                                  1.0 / 3.0,
                                  2.0 / 3.0,
                                  0x1p-13,
                                  0x1.fffffffffffffp-14,
                                  0x1p49 + 0.25};
    for (int power = -4; power <= 15; ++power) {
        const double ten = std::pow(10.0, power);
        double below = ten, above = ten;
        for (int step = 0; step < 4; ++step) {
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, 1e300);
            values.insert(values.end(), {below, above});
        }
        values.push_back(ten);
    }
    std::mt19937_64 random(1234);
    std::uniform_real_distribution<double> logMagnitude(-4.0, 15.0);
    for (int i = 0; i < 200'000; ++i) values.push_back(std::pow(10.0, logMagnitude(random)));
    int differences = 0;
    for (const double magnitude : values) {
        for (const double value : {magnitude, -magnitude}) {
            if (DigitsOf(NearestDecimal, value) != DigitsOf(NearestDecimalExact, value) &&
                ++differences <= 5) {
                ADD_FAILURE() << std::setprecision(17) << value << ": "
                              << DigitsOf(NearestDecimal, value) << " vs "
                              << DigitsOf(NearestDecimalExact, value);
            }
        }
    }
    EXPECT_EQ(differences, 0);
}

}  // namespace
}  // namespace kestrow

namespace kestrow {
namespace {

// The fixed form written straight from the exact nearest decimal, for values whose decimal
// exponent lies between -3 and 15.
std::string ExactFixedText(double value) {
    TDecimalDigits decimal;
    NearestDecimalExact(value, decimal);
    const std::string digits(decimal.digits, static_cast<std::size_t>(decimal.count));
    const int point = decimal.exponent + 1;
    std::string text = value < 0 ? "-" : "";
    if (point <= 0)
        return text + "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    if (decimal.count <= point) {
        return text + digits + std::string(static_cast<std::size_t>(point - decimal.count), '0');
    }
    return text + digits.substr(0, static_cast<std::size_t>(point)) + "." +
           digits.substr(static_cast<std::size_t>(point));
}

// Amounts with few decimals take a short way; it must give the exact nearest decimal, also for
// values that are only near such an amount.
TEST(FloatText, AmountsAgreeWithTheExactExpansion) {
    std::mt19937_64 random(7);
    std::vector<double> values = {0.0001,        -0.0001,          0.1,      0.3,
                                  2500.5,        99999999999.9999, 1e-4 * 3, 7916092.1775,
                                  -7916092.1775, 1.00005,          0.00015};
    for (int i = 0; i < 300'000; ++i) {
        const auto units = static_cast<std::int64_t>(random() % 2'000'000'000'000'000ULL) -
                           1'000'000'000'000'000LL;
        const double value = static_cast<double>(units) / std::pow(10.0, 1 + random() % 6);
        values.push_back(value);
        values.push_back(std::nextafter(value, 0.0));
    }
    int differences = 0;
    for (double value : values) {
        if (value == 0 || std::fabs(value) < 1e-3 || std::fabs(value) >= 1e15) continue;
        std::string text;
        AppendFloatText(text, value, ".");
        if (text != ExactFixedText(value) && ++differences <= 5) {
            ADD_FAILURE() << std::setprecision(17) << value << ": " << text << " vs "
                          << ExactFixedText(value);
        }
    }
    EXPECT_EQ(differences, 0);
}

}  // namespace
}  // namespace kestrow
