/*
 * Restores and saves one window's placement and its listed control values in the window's section
 * of the settings file. RestoreSettings must run before any save, because Save does nothing until
 * restored_ is set. Positions are kept both under keys suffixed with the screen size and under
 * plain keys. Reading prefers the suffixed ones. Passwords are sealed on save and opened on
 * restore. saved_ lets SaveAtDestruction skip writing when SaveSettings already ran since the last
 * restore.
 */
#include "app/settings_store.h"

#include <QMetaObject>
#include <QWidget>

#include "app/password_protection.h"
#include "app/settings_section.h"
#include "app/window_placement.h"
#include "sources/engine/aliases.h"

namespace kestrow {

namespace {

// Stored settings older than this are not read.
constexpr int kVersion = 0;

QString SettingsFile() {
    return QString::fromStdString((TUserPaths::FromEnvironment().configHome / "Kestrow.conf").string());
}

QString KeyFolder() {
    return QString::fromStdString((TUserPaths::FromEnvironment().dataHome / "kestrow").string());
}

// The text form of a control value; a password is sealed when `seal` is set.
QString TextOf(const TStoredProp& prop, bool seal) {
    const QVariant value = prop.get();
    switch (prop.kind) {
        case TPropKind::Integer:
            return QString::number(value.toInt());
        case TPropKind::Boolean:
            // Written as "True" or "False"; SetFromText reads them back without regard to case.
            return value.toBool() ? "True" : "False";
        case TPropKind::Text:
            return TrimmedText(value.toString());
        case TPropKind::ProtectedText: {
            const QString password = TrimmedText(value.toString());
            // An empty password is stored unsealed as empty.
            if (!seal || password.isEmpty()) return password;
            try {
                return ProtectPassword(password, KeyFolder());
            } catch (const std::exception&) {
                // The failure is rethrown naming only the value, never the password.
                throw ESettingsError("Failed to set data for '" + prop.name.toStdString() + "'");
            }
        }
    }
    return {};
}

void SetFromText(const TStoredProp& prop, const QString& text) {
    switch (prop.kind) {
        case TPropKind::Integer:
            prop.set(IntegerOf(text));
            break;
        case TPropKind::Boolean:
            // Any text other than true or false leaves the control as it was.
            if (text.compare("True", Qt::CaseInsensitive) == 0) prop.set(true);
            if (text.compare("False", Qt::CaseInsensitive) == 0) prop.set(false);
            break;
        case TPropKind::Text:
            prop.set(text);
            break;
        case TPropKind::ProtectedText:
            // A seal that no longer opens gives an empty password; a plain text passes through.
            prop.set(TrimmedText(UnprotectPassword(text, KeyFolder())));
            break;
    }
}

}  // namespace

QString TrimmedText(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= ' ') ++begin;
    while (end > begin && text[end - 1].unicode() <= ' ') --end;
    return text.mid(begin, end - begin);
}

TSettingsStore::TSettingsStore(QWidget& window, QString section, std::vector<TStoredProp> props)
    : window_(window), section_(std::move(section)), props_(std::move(props)) {}

void TSettingsStore::RestoreSettings() {
    // Cleared so that a later SaveAtDestruction writes again.
    saved_ = false;
    const TSettingsSection section = TSettingsSection::ForReading(SettingsFile(), section_);
    if (IntegerOf(section.Read("FormVersion", "0")) >= kVersion) {
        RestorePlacement(section);
        restored_ = true;
        RestoreProps(section);
    }
    // Set even when the version check fails, so the next save overwrites a section too old to
    // read.
    restored_ = true;
}

QString TSettingsStore::ReadPerScreen(const TSettingsSection& section, const QString& name) const {
    // The key for this screen size is tried first, then the plain key.
    const QString text = section.Read(name + SizeSuffix(ScreenSizeOf(window_)), "");
    return text.isEmpty() ? section.Read(name, "") : text;
}

void TSettingsStore::RestorePlacement(const TSettingsSection& section) {
    // Missing words keep the window's frame corner and inside size.
    const QRect current(window_.frameGeometry().topLeft(), window_.size());
    const int pixelsPerInch = PixelsPerInchOf(window_);
    // Qt has neither placement flags nor minimized and maximized positions: both are read and
    // left unused.
    IntegerOf(section.Read("Flags", "0"));
    const QString minMax = ReadPerScreen(section, "MinMaxPos");
    FourNumbers(minMax, {0, 0, 0, 0});
    const QString norm = ReadPerScreen(section, "NormPos");
    const QRect normal = NormalRectOf(
        FourNumbers(norm, {current.left(), current.top(), current.left() + current.width(),
                           current.top() + current.height()}),
        DesktopSizeOf(window_));
    const int stored = IntegerOf(section.Read("PixelsPerInch", QString::number(pixelsPerInch)));
    // Stored geometry is applied only when some position text exists, the pixel density is
    // unchanged and the rectangle is not null; otherwise the window keeps its size.
    if ((!minMax.isEmpty() || !norm.isEmpty()) && stored == pixelsPerInch && !normal.isNull()) {
        // A move places the frame, not the inside, so that the title bar stays where it was.
        window_.resize(normal.size());
        window_.move(TitleBarOnScreen(normal, TitleBarHeightOf(window_), AvailableScreenAreas()));
    }

    // The main window opens maximized unless the settings say otherwise.
    switch (ShowCmdOf(IntegerOf(section.Read("ShowCmd", "0")), TShowCmd::Maximized)) {
        case TShowCmd::Normal:
            window_.setWindowState(Qt::WindowNoState);
            break;
        case TShowCmd::Maximized:
            window_.setWindowState(Qt::WindowMaximized);
            break;
        case TShowCmd::Minimized:
            window_.setWindowState(Qt::WindowNoState);
            // The queued call runs from the event loop, after RestoreSettings and its caller have
            // returned.
            QMetaObject::invokeMethod(
                &window_, [window = &window_] { window->showMinimized(); }, Qt::QueuedConnection);
            break;
    }
}

void TSettingsStore::RestoreProps(const TSettingsSection& section) {
    for (const TStoredProp& prop : props_) {
        try {
            // The current control value is the fallback, so a missing key leaves the control
            // unchanged. A password is not sealed for this.
            SetFromText(prop, TrimmedText(section.Read(prop.name, TextOf(prop, false))));
        } catch (const std::exception&) {
            // The control keeps its value; the next one follows.
        }
    }
}

void TSettingsStore::SaveSettings() {
    Save(false);
}

void TSettingsStore::SaveAtDestruction() {
    // Skipped when SaveSettings already saved since the last restore.
    if (!saved_) Save(true);
}

void TSettingsStore::Save(bool destroying) {
    // Before any restore, saving would overwrite stored values with defaults.
    if (!restored_) return;
    TSettingsSection section = TSettingsSection::ForWriting(SettingsFile(), section_);
    section.Write("FormVersion", QString::number(kVersion));
    const TWindowPlacement placement = PlacementOf(window_);
    const QString suffix = SizeSuffix(ScreenSizeOf(window_));
    section.Write("Flags", QString::number(placement.flags));
    section.Write("ShowCmd", QString::number(static_cast<int>(placement.showCmd)));
    section.Write("PixelsPerInch", QString::number(PixelsPerInchOf(window_)));
    section.Write("MinMaxPos" + suffix, MinMaxPosText(placement));
    // The plain key is also written so that a screen size with no key of its own falls back to the
    // last placement.
    section.Write("MinMaxPos", MinMaxPosText(placement));
    section.Write("NormPos" + suffix, NormPosText(placement.normal));
    section.Write("NormPos", NormPosText(placement.normal));
    // "1" only for the save made at destruction.
    section.Write("Visible", destroying ? "1" : "0");
    for (const TStoredProp& prop : props_) section.Write(prop.name, TextOf(prop, true));
    section.Commit();
    // Reached only when Commit succeeds, so a failed save still lets SaveAtDestruction try again.
    saved_ = true;
}

}  // namespace kestrow
