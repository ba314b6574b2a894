#include "appserver/server_log.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "appserver/log_text.h"

namespace kestrow::appserver {

void TServerLog::Write(const std::string& text) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(millis));
    std::string line = std::string(stamp) + " kestrow-appserver: ";
    // One line per entry, and nothing a terminal would take for a command.
    std::string flat = text;
    for (char& c : flat) {
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    }
    line += EscapeControls(flat, kLoggedEntryBytes);
    line.push_back('\n');
    std::lock_guard lock(mutex_);
    (void)!::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace kestrow::appserver
