#include "cli/console_host.h"

#include <cstdio>

namespace kestrow::cli {

std::string ElapsedText(std::chrono::steady_clock::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const int minutes = static_cast<int>(seconds / 60);
    char text[64];
    std::snprintf(text, sizeof text, "Time: %d min %.2f sec", minutes, seconds - minutes * 60.0);
    return text;
}

void TConsoleHost::ShowProgressText(const std::string& text) {
    lastText_ = text;
    if (!showProgress_) return;
    // A terminal line rewritten a few times a second at most.
    const auto now = std::chrono::steady_clock::now();
    if (now - lastShown_ < std::chrono::milliseconds(200)) return;
    lastShown_ = now;
    std::fprintf(stderr, "\r%s", text.c_str());
    std::fflush(stderr);
}

void TConsoleHost::BeginWork() {
    start_ = std::chrono::steady_clock::now();
}

void TConsoleHost::EndWork() {
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    if (showProgress_) std::fputs("\r", stderr);
    if (!lastText_.empty()) std::fprintf(stderr, "%s\n", lastText_.c_str());
    std::fprintf(stderr, "%s\n", ElapsedText(elapsed).c_str());
}

}  // namespace kestrow::cli
