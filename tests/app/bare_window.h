// The window over no aliases and no application servers, at its design size, with settings of
// its own that ask for a normal (not maximized) window. Its error boxes record their texts.
#pragma once

#include <QApplication>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "app/main_form.h"
#include "app/server_registry.h"
#include "sources/engine/session.h"
#include "window_controls.h"

namespace kestrow::testing {

// The window at its design size, shown and painted.
inline void ShowAtDesignSize(QWidget& form) {
    form.resize(708, 461);
    form.show();
    QApplication::processEvents();
}

class TBareWindow {
  public:
    TBareWindow() {
        form.ErrorDisplay().SetHook(
            [this](const QString&, const QString& text, const QString&) { errors << text; });
        ShowAtDesignSize(form);
    }
    template <typename T>
    T* Find(const char* name) {
        return FindControl<T>(form, name);
    }
    // Shows the outer page `outer` and, on "BDE", the inner page `inner`.
    void ShowPage(int outer, int inner = 0) {
        Find<QTabWidget>("pcConn")->setCurrentIndex(outer);
        if (outer == 0) Find<QTabWidget>("pc")->setCurrentIndex(inner);
        QApplication::processEvents();
    }

  private:
    static bool PrepareHome(const QTemporaryDir& home) {
        qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
        qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
        QSettings(home.filePath("config/Kestrow.conf"), QSettings::IniFormat)
            .setValue("TMainForm/ShowCmd", "1");
        return true;
    }

    // Made before the window, which reads its settings from there.
    QTemporaryDir home_;
    bool prepared_ = PrepareHome(home_);

  public:
    TSession session;
    TNoServers servers;
    TMainForm form{session, servers};
    QStringList errors;
};

// The pages a user can bring up: "BDE" with each of its three inner pages, and "Midas".
inline const std::pair<int, int> kPages[] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}};

}  // namespace kestrow::testing
