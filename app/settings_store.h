// Keeps the window's placement and some of its control values in the per-user settings file
// ($XDG_CONFIG_HOME/Kestrow.conf, section named after the window's class) from one run to the
// next.
#pragma once

#include <QString>
#include <vector>

#include "app/stored_prop.h"

class QWidget;

namespace kestrow {

class TSettingsSection;

class TSettingsStore {
  public:
    TSettingsStore(QWidget& window, QString section, std::vector<TStoredProp> props);

    // Before the window is first shown: placement, show state, then the control values. A
    // failure ends it (the error goes to the caller); the control values' failures are ignored.
    void RestoreSettings();
    // When the window closes: everything, "Visible" = "0". Writes nothing unless restored.
    void SaveSettings();
    // While the window is destroyed, if no save has finished: the same with "Visible" = "1".
    void SaveAtDestruction();

    bool Restored() const { return restored_; }
    bool Saved() const { return saved_; }

  private:
    void RestorePlacement(const TSettingsSection& section);
    void RestoreProps(const TSettingsSection& section);
    void Save(bool destroying);
    // The value under the name + the screen-size suffix, else under the plain name.
    QString ReadPerScreen(const TSettingsSection& section, const QString& name) const;

    QWidget& window_;
    QString section_;
    std::vector<TStoredProp> props_;
    bool restored_ = false;
    bool saved_ = false;
};

// Trimmed of leading and trailing blanks and control characters.
QString TrimmedText(const QString& text);

}  // namespace kestrow
