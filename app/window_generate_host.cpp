#include "app/window_generate_host.h"

#include <QCoreApplication>
#include <QLabel>

#include "app/data_source.h"
#include "app/db_grid.h"
#include "app/main_form.h"

namespace kestrow {

namespace {

constexpr std::chrono::milliseconds kShowEvery(100);

}  // namespace

TWindowGenerateHost::TWindowGenerateHost(TMainForm& form, QLabel& laDone, TDBGrid& grid,
                                         TDataSource& source)
    : form_(form), laDone_(laDone), grid_(grid), source_(source) {}

bool TWindowGenerateHost::Due() {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastShown_ < kShowEvery) return false;
    lastShown_ = now;
    return true;
}

void TWindowGenerateHost::ShowProgressText(const std::string& text) {
    // Shown when the screen is next due, and at the end of the run in any case.
    progress_ = text;
}

void TWindowGenerateHost::ProcessMessages() {
    if (!Due()) return;
    laDone_.setText(QString::fromStdString(progress_));
    laDone_.repaint();
    // The grid and the navigator catch up with the cursor here, not at every record.
    source_.FlushScrolled();
    grid_.ShowCurrentRecord();
    QCoreApplication::processEvents();
}

void TWindowGenerateHost::SetWindowEnabled(bool enabled) {
    form_.setEnabled(enabled);
    if (enabled) {
        laDone_.setText(QString::fromStdString(progress_));
        laDone_.repaint();
    } else {
        grid_.SetUpdatesSuspended(true);
        source_.SetScrollingHeld(true);
    }
}

void TWindowGenerateHost::BeginWork() {
    form_.BeginWork();
}

void TWindowGenerateHost::EndWork() {
    // Only now is the cursor back on the record it was on before the run: reading the grid's
    // rows at the end of the table first would walk the table once more.
    source_.SetScrollingHeld(false);
    grid_.SetUpdatesSuspended(false);
    form_.EndWork();
}

}  // namespace kestrow
