#include "target_literal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kestrow {

namespace {

// Bytes a text literal may not hold as they are: control characters but TAB (line breaks among
// them) and ";", which script runners cut at whatever the quoting. NUL is one of them.
constexpr std::array<bool, 256> kBuiltByte = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 32; ++c) table[c] = c != '\t';
    table[';'] = true;
    return table;
}();

void AppendCode(std::string& out, unsigned code) {
    char digits[4];
    char* const end = std::to_chars(digits, digits + sizeof digits, code).ptr;
    out.append(digits, end);
}

// One quoted run of plain bytes, apostrophes doubled.
void AppendQuotedRun(std::string& out, std::string_view run) {
    out.push_back('\'');
    for (std::size_t at = 0;;) {
        const std::size_t quote = run.find('\'', at);
        if (quote == std::string_view::npos) {
            out.append(run.substr(at));
            break;
        }
        out.append(run.substr(at, quote + 1 - at));
        out.push_back('\'');
        at = quote + 1;
    }
    out.push_back('\'');
}

}  // namespace

void AppendTargetText(std::string& out, std::string_view text, TDialect dialect) {
    const auto built = [](char c) { return kBuiltByte[static_cast<unsigned char>(c)]; };
    std::size_t at = 0;
    while (at < text.size() && !built(text[at])) ++at;
    if (at == text.size()) {
        AppendQuotedRun(out, text);
        return;
    }
    // Plain runs quoted, the other bytes built by the engine, all joined with "||".
    bool first = true;
    std::size_t start = 0;
    while (start < text.size()) {
        if (!first) out.append(" || ");
        first = false;
        std::size_t end = start;
        if (!built(text[start])) {
            while (end < text.size() && !built(text[end])) ++end;
            AppendQuotedRun(out, text.substr(start, end - start));
        } else if (dialect == TDialect::Postgres) {
            if (text[start] == '\0') {
                throw EValueNotHeld("a text holding a NUL character, which PostgreSQL texts cannot hold");
            }
            out.append("chr(");
            AppendCode(out, static_cast<unsigned char>(text[start]));
            out.push_back(')');
            end = start + 1;
        } else {
            // char() takes several codes at once.
            out.append("char(");
            for (end = start; end < text.size() && built(text[end]); ++end) {
                if (end > start) out.push_back(',');
                AppendCode(out, static_cast<unsigned char>(text[end]));
            }
            out.push_back(')');
        }
        start = end;
    }
}

void AppendTargetBlob(std::string& out, std::string_view bytes, TDialect dialect) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.append(dialect == TDialect::Postgres ? "'\\x" : "X'");
    const std::size_t start = out.size();
    out.resize(start + 2 * bytes.size());
    char* write = out.data() + start;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        *write++ = kHex[byte >> 4];
        *write++ = kHex[byte & 15];
    }
    out.push_back('\'');
}

namespace {

// A decimal text as std::to_chars writes it in scientific form ("d.ddde+XX"): its significant
// digits as an integer and the power of ten of the last one.
struct TScientific {
    std::uint64_t digits = 0;
    int exponent = 0;
};

TScientific ReadScientific(const char* begin, const char* end) {
    TScientific value;
    int fraction = 0;
    bool afterPoint = false;
    const char* at = begin;
    if (*at == '-') ++at;
    for (; at < end && *at != 'e'; ++at) {
        if (*at == '.') {
            afterPoint = true;
            continue;
        }
        value.digits = value.digits * 10 + static_cast<unsigned>(*at - '0');
        fraction += afterPoint;
    }
    int power = 0;
    if (at < end) std::from_chars(at + (at[1] == '+' ? 2 : 1), end, power);
    value.exponent = power - fraction;
    return value;
}

// Whether SQLite reads the decimal back as `value`. SQLite scales the digits by the power of ten
// in extended precision and rounds that to a double; up to 10^27 the power is exact, so the
// result is one rounding of the exact quotient or product, which this repeats. Further out its
// scaling rounds on the way and is not repeated here: the answer is no.
bool SqliteReadsBack(const TScientific& decimal, double value) {
    static constexpr int kExactPowers = 27;
    if (decimal.exponent > kExactPowers || decimal.exponent < -kExactPowers) return false;
    long double power = 1;
    for (int i = 0; i < std::abs(decimal.exponent); ++i) power *= 10;
    const long double digits = static_cast<long double>(decimal.digits);
    const long double read = decimal.exponent >= 0 ? digits * power : digits / power;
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
    char scientific[64];
    const char* scientificEnd =
        std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific)
            .ptr;
    if (SqliteReadsBack(ReadScientific(scientific, scientificEnd), value)) {
        AppendRealText(out, buffer, end);
        return;
    }
    // Seventeen digits lie close enough to the value that SQLite's scaling keeps them apart from
    // its neighbours across the normal range; near the smallest doubles they do not.
    end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17).ptr;
    const TScientific digits17 = ReadScientific(buffer, end);
    const bool tiny = std::fabs(value) < 1e-290;
    if (SqliteReadsBack(digits17, value) ||
        (!tiny && (digits17.exponent > 27 || digits17.exponent < -27))) {
        AppendRealText(out, buffer, end);
        return;
    }
    AppendSqliteProduct(out, value);
}

void AppendPostgresReal(std::string& out, double value) {
    if (std::isnan(value)) {
        out.append("'NaN'");
    } else if (std::isinf(value)) {
        out.append(value > 0 ? "'Infinity'" : "'-Infinity'");
    } else if (value == 0 && std::signbit(value)) {
        // A bare -0 is the number zero before it becomes a double.
        out.append("'-0'");
    } else {
        char buffer[64];
        out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
    }
}

}  // namespace

void AppendTargetReal(std::string& out, double value, TDialect dialect) {
    if (dialect == TDialect::Postgres) {
        AppendPostgresReal(out, value);
    } else {
        AppendSqliteReal(out, value);
    }
}

}  // namespace kestrow
