// Whether bytes are UTF-8 as PostgreSQL takes them: no overlong forms, no surrogate halves, no
// code point past U+10FFFF, no sequence cut short.
#pragma once

#include <cstddef>
#include <string_view>

namespace kestrow {

// The offset of the first byte that does not begin a well-formed UTF-8 sequence (NUL counts as
// well-formed); std::string_view::npos when the whole text is UTF-8.
std::size_t FirstNonUtf8Byte(std::string_view text);

inline bool IsUtf8(std::string_view text) {
    return FirstNonUtf8Byte(text) == std::string_view::npos;
}

}  // namespace kestrow
