// The command-line tool's surroundings of a generation run: progress on standard error.
#pragma once

#include <chrono>

#include "generate/elapsed_text.h"
#include "generate/generate_run.h"

namespace kestrow::cli {

class TConsoleHost : public TGenerateHost {
  public:
    // `showProgress`: keep a running count on standard error (when it is a terminal).
    explicit TConsoleHost(bool showProgress) : showProgress_(showProgress) {}

    void ShowProgressText(const std::string& text) override;
    void BeginWork() override;
    void EndWork() override;

  private:
    bool showProgress_;
    std::string lastText_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastShown_;
};

inline std::int64_t Milliseconds(std::chrono::steady_clock::duration elapsed) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

}  // namespace kestrow::cli
