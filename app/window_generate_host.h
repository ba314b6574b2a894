// The window's part in a generation run: progress in the "Done" label, the window disabled
// while it writes, and waiting events handled every tenth record so that it repaints.
#pragma once

#include "generate/generate_run.h"

class QLabel;
class QWidget;

namespace kestrow {

class TDBGrid;
class TMainForm;

class TWindowGenerateHost : public TGenerateHost {
  public:
    TWindowGenerateHost(TMainForm& form, QLabel& laDone, TDBGrid& grid);

    void ShowProgressText(const std::string& text) override;
    void ProcessMessages() override;
    void SetWindowEnabled(bool enabled) override;
    void BeginWork() override;
    void EndWork() override;

  private:
    TMainForm& form_;
    QLabel& laDone_;
    TDBGrid& grid_;
};

}  // namespace kestrow
