// Texts for the server's log that a client may have chosen: control bytes (ESC, NUL, DEL, the C1
// controls) and bytes that are no UTF-8 are written as \xNN, a backslash as \\, and a long text is
// cut, saying how long it was. The log stays one line per entry and shows the terminal nothing
// but text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrow::appserver {

// How much of one client-supplied text is logged.
inline constexpr std::size_t kLoggedTextBytes = 200;
// How much of one whole log entry is written.
inline constexpr std::size_t kLoggedEntryBytes = 4096;

// A client's text as the log shows it, in single quotes: escaped, and cut after `limit` bytes of
// the text ("'abc...' (50000000 bytes)").
std::string LoggedText(std::string_view text, std::size_t limit = kLoggedTextBytes);

// Control bytes and bytes that are no UTF-8 as \xNN; everything else as it is (backslashes too,
// so that the server's own texts read as written). At most `limit` bytes of the text are taken.
std::string EscapeControls(std::string_view text, std::size_t limit);

}  // namespace kestrow::appserver
