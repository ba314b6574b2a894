// The main window driven through its real widgets on the offscreen platform, over a real SQLite
// file.
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <memory>

#include "app/data_source.h"
#include "app/main_form.h"
#include "app/text_list_box.h"
#include "bare_window.h"
#include "people_window.h"
#include "generate/elapsed_text.h"
#include "generate/test_support.h"
#include "sources/engine/sqlite_fixture.h"
#include "qtest_entry.h"

namespace kestrow {

namespace {

using Window = testing::TPeopleWindow;
using testing::kPeople;

}  // namespace

// Each slot builds its own window, and QTest runs init before every slot, so each window gets a
// fresh temporary home and never sees settings or files that an earlier slot left behind.
class MainFormTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home_;

    // Stored settings that ask for a normal window; the first run would open it maximized.
    void AskForNormalWindow() {
        // Call it after init, which points XDG_CONFIG_HOME at this same config folder, and before
        // the window is built, so the form can read the value when it starts.
        QSettings(home_->filePath("config/Kestrow.conf"), QSettings::IniFormat)
            .setValue("TMainForm/ShowCmd", "1");
    }
    // Grabs the form and requires exactly 708 by 461 pixels. The PNG is saved only when the named
    // environment variable holds a path, and a failed save fails the test; when the variable is
    // empty, only the size is checked.
    static void KeepPicture(TMainForm& form, const char* variable) {
        const QPixmap picture = form.grab();
        QCOMPARE(picture.size(), QSize(708, 461));
        const QString file = qEnvironmentVariable(variable);
        if (!file.isEmpty()) QVERIFY(picture.save(file));
    }

  private slots:
    // Every window starts without stored settings and keeps its own away from the user's.
    void init() {
        // Assigning a new directory destroys the previous QTemporaryDir, which removes that slot's
        // files.
        home_ = std::make_unique<QTemporaryDir>();
        // On Unix, QSettings and the standard paths look under XDG_CONFIG_HOME and XDG_DATA_HOME,
        // so these two variables keep every read and write inside the temporary home.
        qputenv("XDG_CONFIG_HOME", home_->filePath("config").toUtf8());
        qputenv("XDG_DATA_HOME", home_->filePath("data").toUtf8());
    }

    // Before any connection there is one alias and no tables or fields. Because pcConn starts on
    // tsBDE and pc starts on tsTable, the Table dataset is the current one, and cmApplyUpdates
    // stays disabled.
    void StartUpState() {
        Window w;
        QCOMPARE(w.Items("lbAliases"), QStringList{"T"});
        QVERIFY(w.Items("lbTables").isEmpty());
        QVERIFY(w.Items("lbFields").isEmpty());
        QCOMPARE(w.Find<QLabel>("laDone")->text(), QString("Done: 0 records"));
        QCOMPARE(w.Find<QLabel>("lbTime")->text(), QString("0"));
        QCOMPARE(w.Find<QTabWidget>("pcConn")->currentWidget()->objectName(), QString("tsBDE"));
        QCOMPARE(w.Find<QTabWidget>("pc")->currentWidget()->objectName(), QString("tsTable"));
        QCOMPARE(w.form.CurrentDataSet(), static_cast<TDataSet*>(&w.form.Table()));
        QVERIFY(!w.Find<QPushButton>("cmApplyUpdates")->isEnabled());
        QVERIFY(w.errors.empty());
    }

    // Aliases that could not be read: the failure is shown, and no dataset becomes current.
    void AliasFailureShownAtStart() {
        // The text given to the window comes back in the error box with a trailing full stop
        // added, as the comparison below expects. With no aliases, no dataset becomes current.
        Window w("Cannot read the alias file");
        QCOMPARE(w.errors.size(), std::size_t{1});
        QCOMPARE(w.errors[0].text, QString("Cannot read the alias file."));
        QVERIFY(w.Items("lbAliases").isEmpty());
        QCOMPARE(w.form.CurrentDataSet(), nullptr);
    }

    // A double-click toggles the connection. The first one connects and lists the tables,
    // including SQLite's own sqlite_schema. The second disconnects and empties the list.
    void AliasDoubleClickConnectsAndDisconnects() {
        Window w;
        w.DoubleClick("lbAliases", 0);
        QVERIFY(w.form.Database().Connected());
        QVERIFY(w.Items("lbTables").contains("person"));
        QVERIFY(w.Items("lbTables").contains("sqlite_schema"));
        w.DoubleClick("lbAliases", 0);
        QVERIFY(!w.form.Database().Connected());
        QVERIFY(w.Items("lbTables").isEmpty());
        QVERIFY(w.errors.empty());
    }

    // An alias with a user name asks for a login in the real dialog; cancelling it fails.
    void LoginAnsweredInTheDialog() {
        // The form is built directly rather than through the window helper, so a failed connection
        // comes out of lbAliasesClick as an exception that the test can catch.
        testing::SqliteFixture fixture(kPeople, "owner");
        TNoServers servers;
        TMainForm form(fixture.Session(), servers);
        form.show();
        QString shownUser;
        // The login dialog runs modally inside lbAliasesClick, so the answer must be queued before
        // each click. The zero-delay timer fires only once the dialog's own event loop is running.
        // The flag is captured by value because this outer lambda has already returned by the time
        // the timer fires.
        auto answer = [&](bool accept) {
            QTimer::singleShot(0, [&, accept] {
                auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                QVERIFY(dialog != nullptr);
                shownUser = dialog->findChild<QLineEdit*>("userName")->text();
                dialog->findChild<QLineEdit*>("password")->setText("secret");
                accept ? dialog->accept() : dialog->reject();
            });
        };
        auto* aliases = form.findChild<TTextListBox*>("lbAliases");
        aliases->setCurrentRow(0);
        answer(true);
        form.lbAliasesClick();
        // The dialog's user name field arrives filled in, and the test reads it before answering.
        QCOMPARE(shownUser, QString("SYSDBA"));
        QVERIFY(form.Database().Connected());
        form.lbAliasesClick();
        QVERIFY(!form.Database().Connected());
        answer(false);
        // A cancelled login leaves lbAliasesClick by throwing EDatabaseError, and the form stays
        // disconnected. If no exception is thrown, QFAIL ends the slot.
        try {
            form.lbAliasesClick();
            QFAIL("the login was cancelled, yet the alias connected");
        } catch (const EDatabaseError& error) {
            QCOMPARE(QString::fromStdString(error.Message()), QString("Cannot connect to database 'G'"));
        }
        QVERIFY(!form.Database().Connected());
    }

    // A single click only copies the table name into edTable. The table opens only on a
    // double-click, which also fills the field list.
    void TableClickProposesItAndDoubleClickOpensIt() {
        Window w;
        w.DoubleClick("lbAliases", 0);
        const int row = static_cast<int>(w.Items("lbTables").indexOf("person"));
        w.Click("lbTables", row);
        QCOMPARE(w.Find<QLineEdit>("edTable")->text(), QString("person"));
        QVERIFY(!w.form.Table().Active());
        w.DoubleClick("lbTables", row);
        QVERIFY(w.form.Table().Active());
        QCOMPARE(w.Items("lbFields"), (QStringList{"id", "name", "city"}));
        // The field list follows the pages the user chooses.
        auto* pc = w.Find<QTabWidget>("pc");
        auto* pcConn = w.Find<QTabWidget>("pcConn");
        // Page 1 of pc makes the Query current. The Query has not been opened, so the field list
        // empties. Page 1 of pcConn makes neither the Query nor the Table current, and going back
        // to both first pages makes the Table current again with its fields.
        QTest::mouseClick(pc->tabBar(), Qt::LeftButton, {}, pc->tabBar()->tabRect(1).center());
        QCOMPARE(w.form.CurrentDataSet(), static_cast<TDataSet*>(&w.form.Query()));
        QVERIFY(w.Items("lbFields").isEmpty());
        QTest::mouseClick(pcConn->tabBar(), Qt::LeftButton, {}, pcConn->tabBar()->tabRect(1).center());
        QVERIFY(w.form.CurrentDataSet() != static_cast<TDataSet*>(&w.form.Query()));
        QVERIFY(w.form.CurrentDataSet() != static_cast<TDataSet*>(&w.form.Table()));
        QTest::mouseClick(pcConn->tabBar(), Qt::LeftButton, {}, pcConn->tabBar()->tabRect(0).center());
        QTest::mouseClick(pc->tabBar(), Qt::LeftButton, {}, pc->tabBar()->tabRect(0).center());
        QCOMPARE(w.form.CurrentDataSet(), static_cast<TDataSet*>(&w.form.Table()));
        QCOMPARE(w.Items("lbFields"), (QStringList{"id", "name", "city"}));
    }

    // The table has no index on name, so Apply Index is refused. The error carries the component's
    // name, tbTable, as a prefix.
    void SetOrderWithoutAnIndexIsRefused() {
        Window w;
        w.OpenPeople();
        w.Find<QLineEdit>("edIndex")->setText("name");
        QTest::mouseClick(w.Find<QPushButton>("cmApplyIndex"), Qt::LeftButton);
        QCOMPARE(w.errors.size(), std::size_t{1});
        QCOMPARE(w.errors[0].text, QString("tbTable: No index for fields 'name'"));
    }

    // An empty error means the Select must open. Errors raised by the component carry the prefix
    // quQuery, while an error from the engine shows the engine's own text followed by a full stop.
    void SelectOpensAndReportsItsErrors_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("error");
        QTest::newRow("select") << "SELECT name, city\nFROM person" << "";
        QTest::newRow("parameter") << "SELECT * FROM person WHERE id = :id"
                                   << "quQuery: No value for parameter 'id'";
        QTest::newRow("empty") << "" << "quQuery: No SQL statement available.";
        QTest::newRow("engine") << "SELECT * FROM nowhere" << "no such table: nowhere.";
    }
    void SelectOpensAndReportsItsErrors() {
        QFETCH(QString, sql);
        QFETCH(QString, error);
        Window w;
        w.DoubleClick("lbAliases", 0);
        w.Find<QTabWidget>("pc")->setCurrentIndex(1);
        w.Find<QPlainTextEdit>("meSQL")->setPlainText(sql);
        QTest::mouseClick(w.Find<QPushButton>("cmOpen"), Qt::LeftButton);
        // The time label is set and the override cursor is removed even when opening fails.
        QVERIFY(w.Find<QLabel>("lbTime")->text().startsWith("Time: 0 min "));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        if (error.isEmpty()) {
            QVERIFY(w.errors.empty());
            QCOMPARE(w.Items("lbFields"), (QStringList{"name", "city"}));
        } else {
            QCOMPARE(w.errors.size(), std::size_t{1});
            QCOMPARE(w.errors[0].text, error);
        }
    }

    // Text that the engine would read only in part, or that is very long, through the memos of
    // the Select and Execute pages: refused before anything runs, or run whole.
    void HostileTextLosesNothing_data() {
        QTest::addColumn<int>("page");  // 1 Select, 2 Execute
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("rows");  // count of person rows afterwards
        // A single NUL character is enough for text that stops at the first NUL to lose everything
        // after it.
        const QString nul(QChar(0));
        // Read only up to the NUL, this statement would be DELETE FROM person with no WHERE. The
        // expected count of 3 rows shows that nothing ran.
        QTest::newRow("NUL in a Select page DELETE")
            << 1 << "DELETE FROM person" + nul + " WHERE id = 2"
            << "quQuery: The statement holds a NUL byte on line 1" << "3";
        QTest::newRow("NUL on the second line of a Select")
            << 1 << "SELECT * FROM person\nWHERE id = 2" + nul
            << "quQuery: The statement holds a NUL byte on line 2" << "3";
        QTest::newRow("NUL in an Execute page DELETE")
            << 2 << "DELETE FROM person" + nul + " WHERE id = 2;" << "The statement holds a NUL byte"
            << "3";
        // A line of 1 << 20 = 1048576 characters. The Select runs whole and writes nothing, so 3
        // rows remain. The script's INSERT adds row 4 with a name of that length, so the count
        // becomes 4.
        QTest::newRow("long Select") << 1 << "SELECT '" + QString(1 << 20, 'x') + "' AS v" << ""
                                     << "3";
        QTest::newRow("long line in a script")
            << 2 << "INSERT INTO person VALUES (4, '" + QString(1 << 20, 'y') + "', NULL);" << ""
            << "4";
    }
    void HostileTextLosesNothing() {
        QFETCH(int, page);
        QFETCH(QString, sql);
        QFETCH(QString, error);
        Window w;
        w.DoubleClick("lbAliases", 0);
        w.Find<QTabWidget>("pc")->setCurrentIndex(page);
        w.Find<QPlainTextEdit>(page == 1 ? "meSQL" : "meExec")->setPlainText(sql);
        QTest::mouseClick(w.Find<QPushButton>(page == 1 ? "cmOpen" : "cmExec"), Qt::LeftButton);
        if (error.isEmpty()) {
            QVERIFY(w.errors.empty());
        } else {
            QCOMPARE(w.errors.size(), std::size_t{1});
            // Only the start of the message is fixed. If the check fails, the full text is
            // printed.
            QVERIFY2(w.errors[0].text.startsWith(error), qPrintable(w.errors[0].text));
        }
        QTEST(QString::fromStdString(w.fixture.Scalar("SELECT count(*) FROM person")), "rows");
        // The longest name stays at 3 characters unless the long INSERT on the Execute page ran
        // without an error, in which case it is 1048576.
        QCOMPARE(w.fixture.Scalar("SELECT max(length(name)) FROM person"),
                 std::to_string(page == 2 && error.isEmpty() ? 1 << 20 : 3));
    }

    void ExecuteShowsTheFailingLineInTheDetails() {
        Window w;
        w.DoubleClick("lbAliases", 0);
        w.Find<QTabWidget>("pc")->setCurrentIndex(2);
        w.Find<QPlainTextEdit>("meExec")
            ->setPlainText("INSERT INTO person VALUES (4, 'Di', NULL);\n\nINSERT INTO person VALUES (1, 'x', NULL);");
        w.Find<QCheckBox>("chTrans")->setChecked(true);
        QTest::mouseClick(w.Find<QPushButton>("cmExec"), Qt::LeftButton);
        QCOMPARE(w.errors.size(), std::size_t{1});
        QCOMPARE(w.errors[0].text, QString("UNIQUE constraint failed: person.id."));
        QVERIFY(w.errors[0].details.contains("Error on line 2"));
        QVERIFY(w.Find<QLabel>("lbTime")->text().startsWith("Time: "));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(w.fixture.Scalar("SELECT count(*) FROM person"), std::string("3"));
    }

    // Two of the three fields are written under the target name people, which differs from the
    // source table person. The label counts all 3 records and ends with a full stop, and the form
    // is enabled again afterwards.
    void GenerateWritesTheFileAndShowsTheCount() {
        Window w;
        w.OpenPeople();
        const std::string file = w.fixture.Dir().File("out.sql");
        w.Find<QLineEdit>("edFile")->setText(QString::fromStdString(file));
        w.Find<QLineEdit>("edTable")->setText("people");
        auto* fields = w.Find<TTextListBox>("lbFields");
        fields->item(0)->setSelected(true);
        fields->item(1)->setSelected(true);
        QTest::mouseClick(w.Find<QPushButton>("cmGenerate"), Qt::LeftButton);
        QVERIFY(w.errors.empty());
        QCOMPARE(w.Find<QLabel>("laDone")->text(), QString("Done: 3 records."));
        QVERIFY(w.Find<QLabel>("lbTime")->text().startsWith("Time: 0 min "));
        const std::string text = testing::ReadBytes(file);
        QVERIFY(text.find("INSERT INTO people") != std::string::npos);
        QVERIFY(text.find("'Bob'") != std::string::npos);
        QVERIFY(w.form.isEnabled());
    }

    // With no field selected, Generate fails. It still removes the override cursor and leaves the
    // form enabled.
    void FailingGenerateRestoresTheCursor() {
        Window w;
        w.OpenPeople();
        QTest::mouseClick(w.Find<QPushButton>("cmGenerate"), Qt::LeftButton);
        QCOMPARE(w.errors.size(), std::size_t{1});
        QCOMPARE(w.errors[0].text, QString("No fields selected."));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QVERIFY(w.form.isEnabled());
    }

    // A column name that would split its statement in a script stops the run before the file is
    // made, with the field named in the error box.
    void GenerateRefusesAColumnNameAScriptCannotCarry() {
        // The second column's quoted name holds line breaks and a DROP TABLE, which would split
        // the generated INSERT if written as is.
        Window w;
        w.fixture.Exec("CREATE TABLE s(id INTEGER, \"a);\nDROP TABLE s;\n--\" INTEGER);"
                       "INSERT INTO s VALUES (1, 2);");
        w.DoubleClick("lbAliases", 0);
        w.DoubleClick("lbTables", static_cast<int>(w.Items("lbTables").indexOf("s")));
        const std::string file = w.fixture.Dir().File("out.sql");
        w.Find<QLineEdit>("edFile")->setText(QString::fromStdString(file));
        w.Find<QLineEdit>("edTable")->setText("s");
        auto* fields = w.Find<TTextListBox>("lbFields");
        QCOMPARE(fields->count(), 2);
        fields->item(0)->setSelected(true);
        fields->item(1)->setSelected(true);
        QTest::mouseClick(w.Find<QPushButton>("cmGenerate"), Qt::LeftButton);
        QCOMPARE(w.errors.size(), std::size_t{1});
        // In the expected text, "\\n" is a backslash followed by n, so each line break in the name
        // is shown escaped. The check on the file below shows that it was never created.
        QCOMPARE(w.errors[0].text, QString("Field 'a);\\nDROP TABLE s;\\n--': a script cannot "
                                           "carry a column name holding a line break."));
        QVERIFY(!std::filesystem::exists(file));
        QVERIFY(w.form.isEnabled());
    }

    // The dialog runner stands in for the dialog's exec, so no modal dialog appears. The runner
    // returns the result code the form acts on.
    void SaveDialogAcceptedAndCancelled() {
        Window w;
        const QString folder = QString::fromStdString(w.fixture.Dir().File(""));
        w.Find<QLineEdit>("edFile")->setText(folder + "start.sql");
        QString opened;
        w.form.SetSaveDialogRunner([&](QFileDialog& dialog) {
            opened = dialog.directory().absolutePath();
            dialog.selectFile(folder + "chosen");
            return int(QDialog::Accepted);
        });
        QTest::mouseClick(w.Find<QPushButton>("cmBrowse"), Qt::LeftButton);
        // absolutePath drops any trailing slash, so adding one to both sides compares the folders
        // themselves. The dialog opens in the folder of the path already in edFile.
        QCOMPARE(opened + "/", QDir(folder).absolutePath() + "/");
        // The file chosen in the dialog has no extension, and edFile receives it with .sql
        // appended.
        QCOMPARE(w.Find<QLineEdit>("edFile")->text(), folder + "chosen.sql");
        w.form.SetSaveDialogRunner([](QFileDialog&) { return int(QDialog::Rejected); });
        QTest::mouseClick(w.Find<QPushButton>("cmBrowse"), Qt::LeftButton);
        // A rejected dialog leaves edFile as it was.
        QCOMPARE(w.Find<QLineEdit>("edFile")->text(), folder + "chosen.sql");
    }

    // The elapsed time is in milliseconds. For example, 75430 gives 1 minute and 15.43 seconds,
    // written here with a comma. 3605000 gives 60 min and 5.00 sec, so minutes are never folded
    // into hours.
    void ElapsedTimeText_data() {
        QTest::addColumn<unsigned>("elapsed");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0u << "." << "Time: 0 min 0.00 sec";
        QTest::newRow("seconds") << 1234u << "." << "Time: 0 min 1.23 sec";
        QTest::newRow("minute") << 75430u << "," << "Time: 1 min 15,43 sec";
        QTest::newRow("exact minute") << 60000u << "." << "Time: 1 min 0.00 sec";
        QTest::newRow("an hour") << 3605000u << "." << "Time: 60 min 5.00 sec";
    }
    void ElapsedTimeText() {
        QFETCH(unsigned, elapsed);
        QFETCH(QString, separator);
        QFETCH(QString, text);
        // Only the decimal separator is set, and it is the only setting passed to ElapsedText.
        TFormatSettings settings;
        settings.DecimalSeparator = separator.toStdString();
        QCOMPARE(QString::fromStdString(ElapsedText(elapsed, settings.DecimalSeparator)), text);
    }

    // The window at its design size with a table open; KESTROW_SCREENSHOT names a PNG to keep.
    void Picture() {
        // The font and the normal-window setting are both fixed before the window is built, so the
        // grab can match the 708 by 461 size that KeepPicture requires.
        UseWindowFont();
        AskForNormalWindow();
        Window w;
        w.OpenPeople();
        KeepPicture(w.form, "KESTROW_SCREENSHOT");
    }

    // The "Midas" page; KESTROW_SCREENSHOT_MIDAS names a PNG to keep.
    void PictureOfMidasPage() {
        UseWindowFont();
        AskForNormalWindow();
        Window w;
        // processEvents lets the newly shown page lay out before the window is grabbed.
        w.Find<QTabWidget>("pcConn")->setCurrentWidget(w.Find<QWidget>("tsMidas"));
        QApplication::processEvents();
        KeepPicture(w.form, "KESTROW_SCREENSHOT_MIDAS");
    }

    void Title() {
        // The title is the file name up to its first dot. A lowercase name is kept as it is, while
        // an all-capital name comes back with only its first letter capital.
        QCOMPARE(ApplicationTitle("/usr/bin/kestrow"), QString("kestrow"));
        QCOMPARE(ApplicationTitle("/opt/KESTROW.bin.old"), QString("Kestrow"));
    }
};

}  // namespace kestrow

KESTROW_QTEST_MAIN(main_form_test, kestrow::MainFormTest)
#include "main_form_test.moc"
