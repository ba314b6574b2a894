#include "target_literal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "utf8_text.h"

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

namespace {

bool IsBuilt(char c) {
    return kBuiltByte[static_cast<unsigned char>(c)];
}

// Whether the text holds a byte that is built or doubled (a control character, ";" or an
// apostrophe), looked for eight bytes at a time; a word that may hold one is looked at byte by
// byte (a TAB only looks like one).
bool AnyMarkedByte(std::string_view text) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
    const auto anyZero = [](std::uint64_t x) { return ((x - kOnes) & ~x & kHighs) != 0; };
    const auto marked = [](char c) { return IsBuilt(c) || c == '\''; };
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, sizeof word);
        const bool maybe = ((word - kOnes * 32) & ~word & kHighs) != 0 ||
                           anyZero(word ^ (kOnes * ';')) || anyZero(word ^ (kOnes * '\''));
        if (maybe && std::any_of(text.begin() + static_cast<std::ptrdiff_t>(i),
                                 text.begin() + static_cast<std::ptrdiff_t>(i + 8), marked)) {
            return true;
        }
    }
    return std::any_of(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(), marked);
}

// Codes in one call of SQLite's char(), well below its limit on arguments.
constexpr std::size_t kCodesPerCall = 100;
// Pieces joined in one flat chain of "||". Longer chains are nested, so that the engines' limits
// on the depth of an expression (1,000 in SQLite) hold for a text of any length.
constexpr std::size_t kPiecesPerChain = 32;

// The pieces of a text: runs of plain bytes, and runs of bytes the engine builds.
struct TTextPiece {
    std::size_t start = 0, end = 0;
    bool built = false;
};

std::vector<TTextPiece> CutPieces(std::string_view text, TDialect dialect) {
    std::vector<TTextPiece> pieces;
    for (std::size_t start = 0; start < text.size();) {
        TTextPiece piece{start, start, IsBuilt(text[start])};
        if (!piece.built) {
            while (piece.end < text.size() && !IsBuilt(text[piece.end])) ++piece.end;
        } else if (dialect == TDialect::Postgres) {
            if (text[start] == '\0') {
                throw EValueNotHeld(
                    "a text holding a NUL character, which PostgreSQL texts cannot hold");
            }
            piece.end = start + 1;  // chr() takes one code
        } else {
            while (piece.end < text.size() && IsBuilt(text[piece.end]) &&
                   piece.end - start < kCodesPerCall) {
                ++piece.end;
            }
        }
        pieces.push_back(piece);
        start = piece.end;
    }
    return pieces;
}

void AppendPiece(std::string& out, std::string_view text, const TTextPiece& piece,
                 TDialect dialect) {
    const std::string_view bytes = text.substr(piece.start, piece.end - piece.start);
    if (!piece.built) {
        AppendQuotedRun(out, bytes);
        return;
    }
    out.append(dialect == TDialect::Postgres ? "chr(" : "char(");
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) out.push_back(',');
        AppendCode(out, static_cast<unsigned char>(bytes[i]));
    }
    out.push_back(')');
}

// Pieces [from, to) joined with "||": a flat chain when short, else halves in parentheses.
void AppendChain(std::string& out, std::string_view text, const std::vector<TTextPiece>& pieces,
                 std::size_t from, std::size_t to, TDialect dialect) {
    if (to - from <= kPiecesPerChain) {
        for (std::size_t i = from; i < to; ++i) {
            if (i > from) out.append(" || ");
            AppendPiece(out, text, pieces[i], dialect);
        }
        return;
    }
    const std::size_t middle = from + (to - from) / 2;
    out.push_back('(');
    AppendChain(out, text, pieces, from, middle, dialect);
    out.append(") || (");
    AppendChain(out, text, pieces, middle, to, dialect);
    out.push_back(')');
}

}  // namespace

void AppendTargetText(std::string& out, std::string_view text, TDialect dialect) {
    if (dialect == TDialect::Postgres && !IsUtf8(text)) {
        throw EValueNotHeld("a text that is not valid UTF-8, which PostgreSQL texts cannot hold");
    }
    if (!AnyMarkedByte(text)) {
        out.push_back('\'');
        out.append(text);
        out.push_back('\'');
        return;
    }
    std::size_t at = 0;
    while (at < text.size() && !IsBuilt(text[at])) ++at;
    if (at == text.size()) {
        AppendQuotedRun(out, text);
        return;
    }
    // Plain runs quoted, the other bytes built by the engine, all joined with "||".
    const std::vector<TTextPiece> pieces = CutPieces(text, dialect);
    AppendChain(out, text, pieces, 0, pieces.size(), dialect);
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
constexpr std::array<long double, kExactPowers + 1> kPowersOfTen = [] {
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
    const long double read = decimal.exponent >= 0
                                 ? digits * kPowersOfTen[static_cast<std::size_t>(decimal.exponent)]
                                 : digits / kPowersOfTen[static_cast<std::size_t>(-decimal.exponent)];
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
