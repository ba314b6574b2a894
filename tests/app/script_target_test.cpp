// "Script for:" and "Options…" on the output panel: a script written by the window for a target
// engine loads into a real SQLite file with every value as it was at the source; the classic
// form stays as it was, whatever the options hold; options that cannot be honoured are refused
// before a file is made.
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <filesystem>
#include <memory>

#include "generate/test_support.h"
#include "script_target_window.h"
#include "qtest_entry.h"

namespace kestrow {

namespace {

using testing::kItems;
using testing::kItemTable;
using testing::ChooseTarget;
using testing::Generate;
using testing::TOptionChoice;

// The rows of item as exact text: the real by all its digits and its storage class.
constexpr const char* kItemRows =
    "SELECT group_concat(quote(id) || '|' || quote(name) || '|' || printf('%!.17g', price) || '|'"
    " || typeof(price) || '|' || quote(data), char(10)) FROM (SELECT * FROM item ORDER BY id)";

}  // namespace

class ScriptTargetTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home_;

  private slots:
    void init() {
        home_ = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", home_->filePath("config").toUtf8());
        qputenv("XDG_DATA_HOME", home_->filePath("data").toUtf8());
    }

    // The script loads into a fresh SQLite file holding the same table, or into an empty one when
    // it creates the table, every value exact. A script that skips or updates loads twice;
    // between the two, a row changed at the source arrives with update and stays as it was with
    // skip.
    void ScriptLoadsIntoSqlite_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("rowsPerStatement");
        QTest::addColumn<bool>("transaction");
        QTest::addColumn<int>("commitEvery");
        QTest::addColumn<QString>("onConflict");
        QTest::addColumn<QString>("keyFields");
        QTest::addColumn<bool>("createTable");
        QTest::newRow("one row a statement") << "SQLite" << 1 << false << 0 << "error" << "" << false;
        QTest::newRow("rows grouped, committed every 4")
            << "SQLite" << 4 << true << 4 << "error" << "" << false;
        QTest::newRow("skip by the primary key")
            << "SQLite" << 2 << true << 0 << "skip" << "" << false;
        QTest::newRow("update by the primary key")
            << "SQLite" << 3 << false << 0 << "update" << "" << false;
        QTest::newRow("update by typed key fields")
            << "SQLite" << 1 << true << 2 << "update" << " id " << false;
        QTest::newRow("table created, dropped first")
            << "SQLite" << 2 << true << 0 << "error" << "" << true;
        QTest::newRow("table created, update by its key")
            << "SQLite" << 5 << false << 0 << "update" << "" << true;
    }
    void ScriptLoadsIntoSqlite() {
        QFETCH(QString, target);
        QFETCH(int, rowsPerStatement);
        QFETCH(bool, transaction);
        QFETCH(int, commitEvery);
        QFETCH(QString, onConflict);
        QFETCH(QString, keyFields);
        QFETCH(bool, createTable);
        testing::TPeopleWindow w("", kItems);
        w.OpenTable("item");
        const TOptionChoice choice{rowsPerStatement, transaction, commitEvery,
                                   onConflict,       keyFields,   createTable};
        ChooseTarget(w.form, target, choice);
        const std::string file = w.fixture.Dir().File("item.sql");
        Generate(w.form, file);
        QVERIFY2(w.errors.empty(), qPrintable(testing::ErrorTexts(w)));
        QCOMPARE(w.Find<QLabel>("laDone")->text(), QString("Done: 6 records."));
        const std::string script = testing::ReadBytes(file);
        QCOMPARE(script.find("BEGIN") != std::string::npos, transaction);

        // Without the table in the script, the file holds it already.
        testing::SqliteFixture loaded(createTable ? "" : kItemTable);
        loaded.Exec(script);
        const std::string original = w.fixture.Scalar(kItemRows);
        QCOMPARE(loaded.Scalar(kItemRows), original);
        if (createTable) {
            QCOMPARE(loaded.Scalar("SELECT group_concat(name) FROM pragma_table_info('item')"
                                   " WHERE pk > 0"),
                     std::string("id"));
        }
        if (createTable && onConflict == "error") {
            // Dropped and made again: the second load leaves what the first did.
            loaded.Exec(script);
            QCOMPARE(loaded.Scalar(kItemRows), original);
            return;
        }
        if (onConflict == "error") {
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, loaded.Exec(script));
            return;
        }
        w.fixture.Exec("UPDATE item SET name = 'changed', price = 2.25 WHERE id = 2");
        w.DoubleClick("lbTables", static_cast<int>(w.Items("lbTables").indexOf("item")));
        Generate(w.form, file);
        QVERIFY2(w.errors.empty(), qPrintable(testing::ErrorTexts(w)));
        loaded.Exec(testing::ReadBytes(file));
        QCOMPARE(loaded.Scalar(kItemRows),
                 onConflict == "update" ? w.fixture.Scalar(kItemRows) : original);
        QCOMPARE(loaded.Scalar("SELECT count(*) FROM item"), std::string("6"));
    }

    // Classic is the first choice and takes no options: with options chosen for another target
    // the classic script is byte for byte what it was before.
    void ClassicIgnoresTheOptions() {
        testing::TPeopleWindow w;
        w.OpenPeople();
        auto* box = w.Find<QComboBox>("cbDialect");
        QCOMPARE(box->currentText(), QString("Classic"));
        QVERIFY(!w.Find<QPushButton>("cmOptions")->isEnabled());
        const std::string before = w.fixture.Dir().File("before.sql");
        Generate(w.form, before, "people");
        ChooseTarget(w.form, "PostgreSQL", {5, true, 2, "update", "id"});
        QCOMPARE(w.form.ScriptOptions().onConflict, TOnConflict::Update);
        ChooseTarget(w.form, "Classic", {});
        const std::string after = w.fixture.Dir().File("after.sql");
        Generate(w.form, after, "people");
        QVERIFY2(w.errors.empty(), qPrintable(testing::ErrorTexts(w)));
        QCOMPARE(testing::ReadBytes(after), testing::ReadBytes(before));
        QVERIFY(testing::ReadBytes(after).find("INSERT INTO people") != std::string::npos);
    }

    // The dialog enables what goes with a choice only with it, and Cancel keeps the options.
    void DialogEnablesWhatGoesWithAChoice() {
        TScriptOptions options;
        options.commitEvery = 7;
        TScriptOptionsDialog dialog(options);
        auto* commitEvery = dialog.findChild<QSpinBox*>("spCommitEvery");
        auto* dropTable = dialog.findChild<QCheckBox*>("chDropTable");
        auto* key = dialog.findChild<QLineEdit*>("edKeyFields");
        QVERIFY(!commitEvery->isEnabled() && !dropTable->isEnabled() && !key->isEnabled());
        dialog.findChild<QCheckBox*>("chTransaction")->setChecked(true);
        dialog.findChild<QCheckBox*>("chCreateTable")->setChecked(true);
        dialog.findChild<QComboBox*>("cbOnConflict")->setCurrentIndex(1);
        QVERIFY(commitEvery->isEnabled() && dropTable->isEnabled() && key->isEnabled());
        QCOMPARE(dialog.Options().commitEvery, std::int64_t{7});

        testing::TPeopleWindow w;
        ChooseTarget(w.form, "SQLite", {3});
        QCOMPARE(w.form.ScriptOptions().rowsPerStatement, std::int64_t{3});
        w.form.SetOptionsDialogRunner([](TScriptOptionsDialog& shown) {
            shown.findChild<QSpinBox*>("spRowsPerStatement")->setValue(9);
            return int(QDialog::Rejected);
        });
        QTest::mouseClick(w.Find<QPushButton>("cmOptions"), Qt::LeftButton);
        QCOMPARE(w.form.ScriptOptions().rowsPerStatement, std::int64_t{3});
    }

    // Skip and update need a key: the typed fields or the open table's primary key. Without one,
    // and with a key field left out of the selection, the error box says so and no file is made.
    void ConflictWithoutAKeyIsRefused_data() {
        QTest::addColumn<QString>("source");  // a table name, or a SELECT
        QTest::addColumn<QString>("keyFields");
        QTest::addColumn<QString>("error");
        QTest::newRow("table without a primary key")
            << "loose" << ""
            << "On conflict skip and update need key fields for the table loose, which has no "
               "primary key.";
        QTest::newRow("SELECT") << "SELECT * FROM item" << ""
                                << "On conflict skip and update need key fields for a SELECT.";
        QTest::newRow("key field not selected")
            << "item" << "id" << "The key field id is not among the selected fields.";
        QTest::newRow("key field unknown") << "loose" << "c" << "tbTable: Field 'c' not found.";
    }
    void ConflictWithoutAKeyIsRefused() {
        QFETCH(QString, source);
        QFETCH(QString, keyFields);
        QFETCH(QString, error);
        testing::TPeopleWindow w("", kItems);
        if (source.startsWith("SELECT")) {
            w.DoubleClick("lbAliases", 0);
            w.Find<QTabWidget>("pc")->setCurrentIndex(1);
            w.Find<QPlainTextEdit>("meSQL")->setPlainText(source);
            QTest::mouseClick(w.Find<QPushButton>("cmOpen"), Qt::LeftButton);
        } else {
            w.OpenTable(source);
        }
        ChooseTarget(w.form, "SQLite", {1, false, 0, "skip", keyFields});
        const std::string file = w.fixture.Dir().File("refused.sql");
        w.Find<QLineEdit>("edFile")->setText(QString::fromStdString(file));
        w.Find<QLineEdit>("edTable")->setText("t");
        auto* fields = w.Find<TTextListBox>("lbFields");
        fields->item(1)->setSelected(true);
        QTest::mouseClick(w.Find<QPushButton>("cmGenerate"), Qt::LeftButton);
        QCOMPARE(testing::ErrorTexts(w), error);
        QVERIFY(!std::filesystem::exists(file));
        QVERIFY(w.form.isEnabled());
    }
};

}  // namespace kestrow

KESTROW_QTEST_MAIN(script_target_test, kestrow::ScriptTargetTest)
#include "script_target_test.moc"
