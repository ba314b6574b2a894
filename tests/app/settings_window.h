// A window over a temporary SQLite alias whose settings live in a temporary home, and the
// settings file seen from outside.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>

#include "app/main_form.h"
#include "app/radio_group.h"
#include "sources/engine/sqlite_fixture.h"
#include "window_controls.h"

namespace kestrow::testing {

// XDG_CONFIG_HOME and XDG_DATA_HOME point into a fresh temporary folder while it lives.
class TSettingsHome {
  public:
    TSettingsHome() {
        qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
        qputenv("XDG_DATA_HOME", dir_.filePath("data").toUtf8());
    }
    QString File() const { return dir_.filePath("config/Kestrow.conf"); }
    QString KeyFile() const { return dir_.filePath("data/kestrow/settings.key"); }
    void Store(const QString& name, const QVariant& value) const {
        QSettings(File(), QSettings::IniFormat).setValue("TMainForm/" + name, value);
    }
    QVariant Stored(const QString& name) const {
        return QSettings(File(), QSettings::IniFormat).value("TMainForm/" + name);
    }
    QStringList Names() const {
        QSettings settings(File(), QSettings::IniFormat);
        settings.beginGroup("TMainForm");
        return settings.childKeys();
    }

  private:
    QTemporaryDir dir_;
};

// The window records the texts of its error boxes instead of showing them.
class TSettingsWindow {
  public:
    TSettingsWindow() : form(fixture.Session(), servers) {
        form.ErrorDisplay().SetHook(
            [this](const QString&, const QString& text, const QString&) { errors << text; });
        form.resize(708, 461);
    }
    void Show() {
        form.show();
        QApplication::processEvents();
    }
    template <typename T>
    T* Find(const QString& name) {
        return FindControl<T>(form, name);
    }
    // The control's value as the settings write it: text, "True"/"False", item index.
    QString Value(const QString& name) {
        QObject* control = Find<QObject>(name);
        if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
        if (auto* combo = qobject_cast<QComboBox*>(control)) return combo->currentText();
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            return button->isChecked() ? "True" : "False";
        }
        if (auto* group = dynamic_cast<TRadioGroup*>(control)) {
            return QString::number(group->ItemIndex());
        }
        qFatal("no value for %s", qPrintable(name));
    }

    SqliteFixture fixture{"CREATE TABLE t(a INTEGER);"};
    TNoServers servers;
    QStringList errors;
    TMainForm form;
};

}  // namespace kestrow::testing
