#include "cli/console_host.h"

#include <cstdio>

namespace kestrow::cli {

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
    elapsed_ = std::chrono::steady_clock::now() - start_;
}

void TConsoleHost::PrintSummary(const std::vector<std::string>& notes) {
    // The line is cleared: the terminal may have echoed "^C" after the last progress text.
    if (showProgress_) std::fputs("\r\033[K", stderr);
    if (!lastText_.empty()) std::fprintf(stderr, "%s\n", lastText_.c_str());
    for (const std::string& note : notes) std::fprintf(stderr, "%s\n", note.c_str());
    std::fprintf(stderr, "%s\n", ElapsedText(Milliseconds(elapsed_)).c_str());
}

}  // namespace kestrow::cli
