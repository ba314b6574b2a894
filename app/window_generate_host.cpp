#include "app/window_generate_host.h"

#include <QCoreApplication>
#include <QLabel>

#include "app/db_grid.h"
#include "app/main_form.h"

namespace kestrow {

TWindowGenerateHost::TWindowGenerateHost(TMainForm& form, QLabel& laDone, TDBGrid& grid)
    : form_(form), laDone_(laDone), grid_(grid) {}

void TWindowGenerateHost::ShowProgressText(const std::string& text) {
    laDone_.setText(QString::fromStdString(text));
    laDone_.repaint();
}

void TWindowGenerateHost::ProcessMessages() {
    // The grid catches up with the cursor only here, not at every record.
    grid_.SetUpdatesSuspended(false);
    QCoreApplication::processEvents();
    grid_.SetUpdatesSuspended(true);
}

void TWindowGenerateHost::SetWindowEnabled(bool enabled) {
    form_.setEnabled(enabled);
    grid_.SetUpdatesSuspended(!enabled);
}

void TWindowGenerateHost::BeginWork() {
    form_.BeginWork();
}

void TWindowGenerateHost::EndWork() {
    form_.EndWork();
}

}  // namespace kestrow
