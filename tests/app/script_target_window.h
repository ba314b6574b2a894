// The output panel's target and options driven as a user drives them, over a source table whose
// values are hard to carry in a script.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <string>

#include "app/script_options_dialog.h"
#include "people_window.h"

namespace kestrow::testing {

constexpr const char* kItemTable =
    "CREATE TABLE item(id INTEGER PRIMARY KEY, name TEXT NOT NULL, price REAL, data BLOB);";

// Texts with quotes, a statement end, a comment, a line break, a parameter mark and characters
// beyond ASCII; reals at the edges of their precision; blobs with a NUL and a quote.
const std::string kItems =
    std::string(kItemTable) +
    "INSERT INTO item VALUES"
    " (1, 'O''Brien; -- not a comment', 1.5, x'00FF27'),"
    " (2, 'two' || char(10) || 'lines', -0.1, NULL),"
    " (3, 'é ü ' || char(128512), 1e300, x''),"
    " (4, '', NULL, NULL),"
    " (5, ':param ?', 3.141592653589793, x'0a'),"
    " (6, 'tiny', 5e-324, NULL);"
    "CREATE TABLE loose(a INTEGER, b TEXT);"
    "INSERT INTO loose VALUES (1, 'x');";

// The dialog's controls, set as a user sets them.
struct TOptionChoice {
    int rowsPerStatement = 1;
    bool transaction = false;
    int commitEvery = 0;
    QString onConflict = "error";
    QString keyFields;
    bool createTable = false;  // with the table dropped first
};

// Chooses the target in "Script for:" and, unless it is Classic, the options in the dialog.
inline void ChooseTarget(TMainForm& form, const QString& target, const TOptionChoice& choice) {
    auto* box = FindControl<QComboBox>(form, "cbDialect");
    box->setCurrentIndex(box->findText(target));
    QCOMPARE(box->currentText(), target);
    auto* options = FindControl<QPushButton>(form, "cmOptions");
    QCOMPARE(options->isEnabled(), target != "Classic");
    if (!options->isEnabled()) return;
    form.SetOptionsDialogRunner([&choice](TScriptOptionsDialog& dialog) {
        dialog.findChild<QSpinBox*>("spRowsPerStatement")->setValue(choice.rowsPerStatement);
        dialog.findChild<QCheckBox*>("chTransaction")->setChecked(choice.transaction);
        auto* commitEvery = dialog.findChild<QSpinBox*>("spCommitEvery");
        if (choice.commitEvery > 0) {
            if (!commitEvery->isEnabled()) return int(QDialog::Rejected);
            commitEvery->setValue(choice.commitEvery);
        }
        dialog.findChild<QCheckBox*>("chCreateTable")->setChecked(choice.createTable);
        auto* dropTable = dialog.findChild<QCheckBox*>("chDropTable");
        if (dropTable->isEnabled()) dropTable->setChecked(choice.createTable);
        auto* onConflict = dialog.findChild<QComboBox*>("cbOnConflict");
        onConflict->setCurrentIndex(onConflict->findText(choice.onConflict));
        auto* key = dialog.findChild<QLineEdit*>("edKeyFields");
        if (!choice.keyFields.isEmpty()) {
            if (!key->isEnabled()) return int(QDialog::Rejected);
            key->setText(choice.keyFields);
        }
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(options, Qt::LeftButton);
    form.SetOptionsDialogRunner(nullptr);
}

// Generates the open dataset's records, every field selected, as `target` into `file`.
inline void Generate(TMainForm& form, const std::string& file, const QString& target = "item") {
    FindControl<QLineEdit>(form, "edFile")->setText(QString::fromStdString(file));
    FindControl<QLineEdit>(form, "edTable")->setText(target);
    FindControl<TTextListBox>(form, "lbFields")->selectAll();
    QTest::mouseClick(FindControl<QPushButton>(form, "cmGenerate"), Qt::LeftButton);
}

inline QString ErrorTexts(const TPeopleWindow& w) {
    QStringList texts;
    for (const auto& shown : w.errors) texts << shown.text;
    return texts.join('\n');
}

}  // namespace kestrow::testing
