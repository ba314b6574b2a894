// The main window over a real SQLite file made from SQL (by default the table person), with its
// error box recording the texts and details it would show instead of blocking.
#pragma once

#include <QApplication>
#include <QTest>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "app/server_registry.h"
#include "app/text_list_box.h"
#include "bare_window.h"
#include "sources/engine/sqlite_fixture.h"
#include "window_controls.h"

namespace kestrow::testing {

constexpr const char* kPeople =
    "CREATE TABLE person(id INTEGER PRIMARY KEY, name TEXT, city TEXT);"
    "INSERT INTO person VALUES (1, 'Ann', 'Oslo'), (2, 'Bob', NULL), (3, 'Cy', 'Rome');";

struct TShown {
    QString text;
    QString details;
};

class TPeopleWindow {
  public:
    explicit TPeopleWindow(const std::string& aliasFailure = "", const std::string& sql = kPeople)
        : fixture(sql), form(fixture.Session(), servers) {
        form.ErrorDisplay().SetHook([this](const QString&, const QString& text,
                                           const QString& details) {
            errors.push_back({text, details});
        });
        form.SetAliasFailure(aliasFailure);
        ShowAtDesignSize(form);
    }
    template <typename T>
    T* Find(const char* name) {
        return FindControl<T>(form, name);
    }
    void DoubleClick(const char* list, int row) {
        auto* box = Find<TTextListBox>(list);
        box->setCurrentRow(row);
        const QRect rect = box->visualItemRect(box->item(row));
        // A double-click starts with the press and release of its first click.
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, rect.center());
        QApplication::processEvents();
    }
    void Click(const char* list, int row) {
        auto* box = Find<TTextListBox>(list);
        const QRect rect = box->visualItemRect(box->item(row));
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, rect.center());
    }
    QStringList Items(const char* list) { return ListItems(form, list); }
    // Connects to the alias and opens its table `name`.
    void OpenTable(const QString& name) {
        DoubleClick("lbAliases", 0);
        DoubleClick("lbTables", static_cast<int>(Items("lbTables").indexOf(name)));
    }
    void OpenPeople() { OpenTable("person"); }

    SqliteFixture fixture;
    TNoServers servers;
    TMainForm form;
    std::vector<TShown> errors;
};

}  // namespace kestrow::testing
