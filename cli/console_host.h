// The command-line tool's surroundings of a long run: progress on standard error, and Ctrl+C
// taken as a request to stop while the host lives.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "cli/interrupt.h"
#include "generate/elapsed_text.h"
#include "generate/generate_run.h"

namespace kestrow::cli {

class TConsoleHost : public TGenerateHost {
  public:
    // `showProgress`: keep a running count on standard error (when it is a terminal).
    explicit TConsoleHost(bool showProgress) : showProgress_(showProgress) {}

    void ShowProgressText(const std::string& text) override;
    void BeginWork() override;
    // Notes the elapsed time, which PrintSummary shows.
    void EndWork() override;
    // Whether Ctrl+C came since the host was made.
    bool CancelRequested() override { return TInterruptGuard::Requested(); }

    // Whether the run has shown any progress text.
    bool ShowedProgress() const { return !lastText_.empty(); }
    // The last progress text, the notes (one a line) and the elapsed time, on standard error.
    void PrintSummary(const std::vector<std::string>& notes = {});

  private:
    TInterruptGuard interrupt_;
    bool showProgress_;
    std::string lastText_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::duration elapsed_{};
    std::chrono::steady_clock::time_point lastShown_;
};

inline std::int64_t Milliseconds(std::chrono::steady_clock::duration elapsed) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

}  // namespace kestrow::cli
