#include "literal.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "errors.h"

namespace kestrow {

namespace {

// For every byte: 0 = copied as it is, 1 = doubled, 2 = escaped with a number sign.
constexpr std::array<std::uint8_t, 256> kQuoteClass = [] {
    std::array<std::uint8_t, 256> table{};
    for (int c = 0; c < 32; ++c) table[c] = 2;
    table['\''] = 1;
    table['#'] = 1;
    return table;
}();

// Whether any of the eight bytes of `word` is a control character, an apostrophe or a number
// sign (exact: the tests for a byte below 32 and for a zero byte never report one wrongly).
bool AnyQuotedByte(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
    const auto anyZero = [](std::uint64_t x) { return ((x - kOnes) & ~x & kHighs) != 0; };
    return ((word - kOnes * 32) & ~word & kHighs) != 0 || anyZero(word ^ (kOnes * '\'')) ||
           anyZero(word ^ (kOnes * '#'));
}

// How many bytes of `text` the quoting doubles or escapes. Most texts have none: they are looked
// through eight bytes at a time, and only a word that holds one is counted byte by byte.
std::size_t QuotedByteCount(const char* text, std::size_t length) {
    std::size_t extra = 0;
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text + i, sizeof word);
        if (!AnyQuotedByte(word)) continue;
        for (std::size_t j = i; j < i + 8; ++j) {
            extra += kQuoteClass[static_cast<unsigned char>(text[j])] != 0;
        }
    }
    for (; i < length; ++i) extra += kQuoteClass[static_cast<unsigned char>(text[i])] != 0;
    return extra;
}

// Quotes the text that stands in `out` from `start` to the end, in place: the result is grown
// first and filled from the back, so no second buffer is needed.
void QuoteTail(std::string& out, std::size_t start) {
    const std::size_t length = out.size() - start;
    const std::size_t extra = QuotedByteCount(out.data() + start, length);
    out.resize(start + length + extra + 2);
    char* const base = out.data() + start;
    if (extra == 0) {
        std::memmove(base + 1, base, length);
        base[0] = '\'';
        base[length + 1] = '\'';
        return;
    }
    char* write = base + length + extra + 2;
    *--write = '\'';
    for (const char* read = base + length; read > base;) {
        // Move the run of plain bytes before `read` in one go.
        const char* run = read;
        while (run > base && kQuoteClass[static_cast<unsigned char>(run[-1])] == 0) --run;
        const auto runLength = static_cast<std::size_t>(read - run);
        write -= runLength;
        std::memmove(write, run, runLength);
        if (run == base) break;
        read = run - 1;
        const auto c = static_cast<unsigned char>(*read);
        if (kQuoteClass[c] == 1) {
            *--write = static_cast<char>(c);
            *--write = static_cast<char>(c);
        } else {
            *--write = static_cast<char>('0' + c);
            *--write = '#';
        }
    }
    *--write = '\'';
}

}  // namespace

void AppendQuotedText(std::string& out, std::string_view text) {
    if (text.empty()) return;
    const std::size_t start = out.size();
    out.append(text);
    QuoteTail(out, start);
}

std::string QuoteText(std::string_view text) {
    std::string out;
    AppendQuotedText(out, text);
    return out;
}

void AppendFieldLiteral(std::string& out, const TField& field) {
    TFieldData data;
    if (!field.ReadData(data)) {
        out.append("Null");
        return;
    }
    using enum TFieldType;
    switch (field.DataType()) {
        case ftString:
        case ftMemo: {
            const std::size_t start = out.size();
            field.AppendText(data, out);
            if (out.size() == start) {
                out.append("\"\"");
                return;
            }
            QuoteTail(out, start);
            return;
        }
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftAutoInc:
        case ftLargeint:
            field.AppendText(data, out);
            return;
        case ftBoolean:
            out.append(field.Truth(data) ? "\"T\"" : "\"F\"", 3);
            return;
        case ftDate:
        case ftTime:
        case ftDateTime:
            field.AppendQuotedText(data, out, '"');
            return;
        default:
            throw EInvalidOp(FormatMessage("Field: %s. Data type not suported", field.FieldName()));
    }
}

std::string FieldLiteral(const TField& field) {
    std::string out;
    AppendFieldLiteral(out, field);
    return out;
}

}  // namespace kestrow
