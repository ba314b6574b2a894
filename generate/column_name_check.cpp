#include "column_name_check.h"

#include <string>

#include "errors.h"
#include "utf8_text.h"

namespace kestrow {

namespace {

// The name as a message can show it: control bytes (and, for a name that is not UTF-8, the
// bytes from 128 up) as \n, \r, \t or \xNN.
std::string ShownName(std::string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const bool utf8 = IsUtf8(name);
    std::string shown;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (byte < 32 || byte == 127 || (byte >= 128 && !utf8)) {
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 15];
        } else {
            shown += c;
        }
    }
    return shown;
}

bool OnlySlash(std::string_view name) {
    bool slash = false;
    for (const char c : name) {
        if (c == '/' && !slash) {
            slash = true;
        } else if (static_cast<unsigned char>(c) > 32) {
            return false;
        }
    }
    return slash;
}

// What makes the name one a script cannot carry; empty when it can.
const char* Fault(std::string_view name, const TTargetDialect* dialect) {
    if (name.find_first_of("\r\n") != std::string_view::npos) return "holding a line break";
    if (name.find(';') != std::string_view::npos) return "holding \";\"";
    if (name.find('\0') != std::string_view::npos) return "holding a NUL byte";
    if (OnlySlash(name)) return "of only \"/\"";
    return dialect == nullptr ? "" : dialect->ColumnNameFault(name);
}

}  // namespace

void CheckColumnNameCarried(std::string_view name, const TTargetDialect* dialect) {
    const std::string fault = Fault(name, dialect);
    if (fault.empty()) return;
    throw EInvalidOp("Field '" + ShownName(name) + "': a script cannot carry a column name " +
                     fault + ".");
}

}  // namespace kestrow
