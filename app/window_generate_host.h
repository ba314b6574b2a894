// The window's part in a generation run: progress in the "Done" label, the window disabled
// while it writes, and waiting events handled every tenth record so that it repaints. Painting
// the window costs far more than writing ten records, so the label, the grid and the navigator
// are brought up to date at most every 100 ms.
#pragma once

#include <chrono>

#include "generate/generate_run.h"

class QLabel;
class QWidget;

namespace kestrow {

class TDataSource;
class TDBGrid;
class TMainForm;

class TWindowGenerateHost : public TGenerateHost {
  public:
    TWindowGenerateHost(TMainForm& form, QLabel& laDone, TDBGrid& grid, TDataSource& source);

    void ShowProgressText(const std::string& text) override;
    void ProcessMessages() override;
    void SetWindowEnabled(bool enabled) override;
    void BeginWork() override;
    void EndWork() override;

  private:
    // Whether the screen is due to be brought up to date.
    bool Due();

    TMainForm& form_;
    QLabel& laDone_;
    TDBGrid& grid_;
    TDataSource& source_;
    std::string progress_;
    std::chrono::steady_clock::time_point lastShown_{};
};

}  // namespace kestrow
