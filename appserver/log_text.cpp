#include "appserver/log_text.h"

#include <cstdint>

namespace kestrow::appserver {
namespace {

// The length of the UTF-8 sequence at the start of `text` when it is a printable character of
// two or more bytes (no C1 control, no overlong form, no surrogate); 0 otherwise.
std::size_t PrintableSequence(std::string_view text) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u) return 0;
        code = (code << 6) | (byte(i) & 0x3Fu);
    }
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    if (code < 0xA0) return 0;  // the C1 controls
    return length;
}

void AppendHex(std::string& out, unsigned char byte) {
    constexpr char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0x0F]);
}

// Appends the text escaped; `backslashes` doubles them. Stops before `limit` bytes of the text
// are passed, at a character's end; returns how many were taken.
std::size_t AppendEscaped(std::string& out, std::string_view text, std::size_t limit,
                          bool backslashes) {
    std::size_t at = 0;
    while (at < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        std::size_t length = 1;
        if (c >= 0x80) length = PrintableSequence(text.substr(at));
        if (at + (length == 0 ? 1 : length) > limit) break;
        if (length == 0) {
            AppendHex(out, c);
            length = 1;
        } else if (length > 1) {
            out.append(text.substr(at, length));
        } else if (c < 0x20 || c == 0x7F) {
            AppendHex(out, c);
        } else if (c == '\\' && backslashes) {
            out += "\\\\";
        } else {
            out.push_back(static_cast<char>(c));
        }
        at += length;
    }
    return at;
}

}  // namespace

std::string LoggedText(std::string_view text, std::size_t limit) {
    std::string out = "'";
    const std::size_t taken = AppendEscaped(out, text, limit, true);
    out += "'";
    if (taken < text.size()) {
        out.insert(out.size() - 1, "...");
        out += " (" + std::to_string(text.size()) + " bytes)";
    }
    return out;
}

std::string EscapeControls(std::string_view text, std::size_t limit) {
    std::string out;
    const std::size_t taken = AppendEscaped(out, text, limit, false);
    if (taken < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

}  // namespace kestrow::appserver
