#include "target_literal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

#include "datetime_text.h"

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

// Pieces joined in one flat chain of "||". Longer chains are nested, so that the engines' limits
// on the depth of an expression (1,000 in SQLite) hold for a text of any length.
constexpr std::size_t kPiecesPerChain = 32;

// The pieces of a text: runs of plain bytes, and runs of bytes the engine builds.
struct TTextPiece {
    std::size_t start = 0, end = 0;
    bool built = false;
};

std::vector<TTextPiece> CutPieces(std::string_view text, const TTextChain& chain) {
    std::vector<TTextPiece> pieces;
    for (std::size_t start = 0; start < text.size();) {
        TTextPiece piece{start, start, IsBuilt(text[start])};
        if (!piece.built) {
            while (piece.end < text.size() && !IsBuilt(text[piece.end])) ++piece.end;
        } else {
            while (piece.end < text.size() && IsBuilt(text[piece.end]) &&
                   piece.end - start < chain.codesPerCall) {
                if (text[piece.end] == '\0' && chain.nulRefused != nullptr) {
                    throw EValueNotHeld(chain.nulRefused);
                }
                ++piece.end;
            }
        }
        pieces.push_back(piece);
        start = piece.end;
    }
    return pieces;
}

void AppendPiece(std::string& out, std::string_view text, const TTextPiece& piece,
                 const TTextChain& chain) {
    const std::string_view bytes = text.substr(piece.start, piece.end - piece.start);
    if (!piece.built) {
        AppendQuotedRun(out, bytes);
        return;
    }
    out.append(chain.codeFunction);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) out.push_back(',');
        AppendCode(out, static_cast<unsigned char>(bytes[i]));
    }
    out.push_back(')');
}

// Pieces [from, to) joined with "||": a flat chain when short, else halves in parentheses.
void AppendChain(std::string& out, std::string_view text, const std::vector<TTextPiece>& pieces,
                 std::size_t from, std::size_t to, const TTextChain& chain) {
    if (to - from <= kPiecesPerChain) {
        for (std::size_t i = from; i < to; ++i) {
            if (i > from) out.append(" || ");
            AppendPiece(out, text, pieces[i], chain);
        }
        return;
    }
    const std::size_t middle = from + (to - from) / 2;
    out.push_back('(');
    AppendChain(out, text, pieces, from, middle, chain);
    out.append(") || (");
    AppendChain(out, text, pieces, middle, to, chain);
    out.push_back(')');
}

// Writes the two last decimal digits of `value` at `at`; returns the place after them.
char* PutTwoDigits(char* at, int value) {
    at[0] = static_cast<char>('0' + value / 10 % 10);
    at[1] = static_cast<char>('0' + value % 10);
    return at + 2;
}

}  // namespace

void AppendChainedText(std::string& out, std::string_view text, const TTextChain& chain) {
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
    const std::vector<TTextPiece> pieces = CutPieces(text, chain);
    AppendChain(out, text, pieces, 0, pieces.size(), chain);
}

void AppendHexDigits(std::string& out, std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    const std::size_t start = out.size();
    out.resize(start + 2 * bytes.size());
    char* write = out.data() + start;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        *write++ = kHex[byte >> 4];
        *write++ = kHex[byte & 15];
    }
}

void AppendHexLiteral(std::string& out, std::string_view bytes) {
    out.append("X'");
    AppendHexDigits(out, bytes);
    out.push_back('\'');
}

void AppendIsoDateTime(std::string& out, TFieldType type, TDateTimeValue value) {
    // Put together in place and appended at once: one of these per date of every row.
    char text[sizeof "'yyyy-mm-dd hh:nn:ss.zzz'"];
    char* at = text;
    *at++ = '\'';
    if (type != TFieldType::ftTime) {
        const TCivilDate date = DecodeDate(value.days);
        if (date.year < 1 || date.year > 9999) {
            throw EValueNotHeld("a date outside the years 1 to 9999");
        }
        at = PutTwoDigits(at, date.year / 100);
        at = PutTwoDigits(at, date.year % 100);
        *at++ = '-';
        at = PutTwoDigits(at, date.month);
        *at++ = '-';
        at = PutTwoDigits(at, date.day);
        if (type == TFieldType::ftDateTime) *at++ = ' ';
    }
    if (type != TFieldType::ftDate) {
        const TTimeOfDay time = DecodeTime(value.msecs);
        at = PutTwoDigits(at, time.hour);
        *at++ = ':';
        at = PutTwoDigits(at, time.minute);
        *at++ = ':';
        at = PutTwoDigits(at, time.second);
        if (time.msec != 0) {
            *at++ = '.';
            *at++ = static_cast<char>('0' + time.msec / 100);
            at = PutTwoDigits(at, time.msec % 100);
        }
    }
    *at++ = '\'';
    out.append(text, static_cast<std::size_t>(at - text));
}

bool IsNumberText(std::string_view text) {
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    bool digits = false, point = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!digits) return false;
    if (at == text.size()) return true;
    if (text[at] != 'e' && text[at] != 'E') return false;
    if (++at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    if (at == text.size()) return false;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') return false;
    }
    return true;
}

TDecimalNumber ReduceNumber(std::string_view text) {
    TDecimalNumber number;
    std::size_t at = 0;
    if (text[at] == '-' || text[at] == '+') number.negative = text[at++] == '-';
    bool point = false;
    for (; at < text.size() && text[at] != 'e' && text[at] != 'E'; ++at) {
        if (text[at] == '.') {
            point = true;
            continue;
        }
        if (!(number.digits.empty() && text[at] == '0')) number.digits.push_back(text[at]);
        if (point) --number.exponent;
    }
    if (at < text.size()) {
        const char* from = text.data() + at + 1;
        if (*from == '+') ++from;
        long power = 0;
        std::from_chars(from, text.data() + text.size(), power);
        number.exponent += power;
    }
    while (!number.digits.empty() && number.digits.back() == '0') {
        number.digits.pop_back();
        ++number.exponent;
    }
    if (number.digits.empty()) number = {};
    return number;
}

void TTargetDialect::AppendDateTime(std::string& out, TFieldType type, TDateTimeValue value) const {
    AppendIsoDateTime(out, type, value);
}

}  // namespace kestrow
