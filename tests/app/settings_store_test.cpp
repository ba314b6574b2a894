// The settings kept between runs, through real windows on the offscreen platform and a real
// settings file in a temporary home.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <limits>
#include <optional>

#include "app/script_options_dialog.h"
#include "app/settings_store.h"
#include "app/text_list_box.h"
#include "app/window_placement.h"
#include "settings_window.h"
#include "qtest_entry.h"

namespace kestrow {

using testing::TSettingsHome;
using testing::TSettingsWindow;

namespace {

// Size of the primary screen; StoreAll uses it to turn "<screen>" into the suffix the window reads
// for this screen, and FirstRun uses it for the suffixed names it expects.
QSize ScreenSize() {
    return QGuiApplication::primaryScreen()->size();
}

// The primary screen's logical dots per inch, rounded to a whole number. Placement rows store it
// so the stored rectangle applies. FirstRun expects the window to write this same number.
int PixelsPerInch() {
    return qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch());
}

// "name=value" pairs; the name may carry the screen-size suffix as "<screen>".
void StoreAll(const TSettingsHome& home, const QStringList& values) {
    for (const QString& pair : values) {
        QString name = pair.section('=', 0, 0);
        name.replace("<screen>", SizeSuffix(ScreenSize()));
        home.Store(name, pair.section('=', 1));
    }
}

}  // namespace

// Each slot builds its own TSettingsHome, seeds values with Store, and shows a TSettingsWindow
// over them. It then reads the controls back with Value or Find, or closes the window and reads
// what was written with Stored and Names.
class SettingsStoreTest : public QObject {
    Q_OBJECT

  private slots:
    // With nothing stored, the window opens maximized with its design values: port 211, DCOM
    // chosen, the left panel 101 wide. Closing it writes every name.
    void FirstRunOpensMaximizedAndWritesEverything() {
        TSettingsHome home;
        // Held in an optional so the window can be destroyed at reset() while home stays alive.
        // The names are then read after the whole save has finished.
        std::optional<TSettingsWindow> w(std::in_place);
        w->Show();
        QVERIFY(w->form.isMaximized());
        QVERIFY(QFile::exists(home.File()));
        QCOMPARE(w->Value("edPort"), QString("211"));
        QCOMPARE(w->Value("rbDCOM"), QString("True"));
        QCOMPARE(w->Find<QWidget>("paLeft")->width(), 101);
        w->form.close();
        w.reset();
        const QString suffix = SizeSuffix(ScreenSize());
        // Both lists are sorted before the comparison, so the order of writing does not matter.
        // Equality also means no name beyond these is written. Each placement name appears twice:
        // once with this screen's suffix and once without.
        QStringList expected{"FormVersion", "Flags", "ShowCmd", "PixelsPerInch",
                             "MinMaxPos" + suffix, "MinMaxPos", "NormPos" + suffix, "NormPos",
                             "Visible", "rbOrigin_ItemIndex", "edOLE_Text", "chTrans_Checked",
                             "paLeft_Width", "paRight_Width", "paExtended_Width", "edFile_Text",
                             "edComputer_Text", "edUser_Text", "edPassword_Text", "edPort_Text",
                             "pcConn_Width", "paExtended_Height", "rbDCOM_Checked",
                             "rbOLE_Checked", "rbSockets_Checked", "chForceAppServ_Checked",
                             "chAutoPost_Checked", "cbDialect_Dialect",
                             "ScriptOptions_RowsPerStatement", "ScriptOptions_Transaction",
                             "ScriptOptions_CommitEvery", "ScriptOptions_CreateTable",
                             "ScriptOptions_DropTable", "ScriptOptions_OnConflict",
                             "ScriptOptions_KeyFields"};
        QStringList names = home.Names();
        names.sort();
        expected.sort();
        QCOMPARE(names, expected);
        QCOMPARE(home.Stored("FormVersion"), QVariant("0"));
        // 3 is maximized, as SavedShowCmd also shows. Visible is 0 because the window was closed
        // before it was destroyed; DestroyedWithoutCloseWritesVisible gets 1.
        QCOMPARE(home.Stored("ShowCmd"), QVariant("3"));
        QCOMPARE(home.Stored("Visible"), QVariant("0"));
        QCOMPARE(home.Stored("PixelsPerInch"), QVariant(QString::number(PixelsPerInch())));
        QCOMPARE(home.Stored("rbOrigin_ItemIndex"), QVariant("0"));
        QCOMPARE(home.Stored("rbDCOM_Checked"), QVariant("True"));
        QCOMPARE(home.Stored("paLeft_Width"), QVariant("101"));
        QCOMPARE(home.Stored("edPassword_Text"), QVariant(""));
    }

    void ValuesComeBackOnTheNextStart() {
        TSettingsHome home;
        QPoint frame;
        {
            TSettingsWindow w;
            w.Show();
            // The first start is maximized, so the window is made normal before its geometry is
            // set; otherwise the stored ShowCmd would be 3 rather than 1.
            w.form.showNormal();
            w.form.setGeometry(20, 30, 640, 420);
            // Taken before close, because the stored NormPos is built from the frame's corner.
            frame = w.form.frameGeometry().topLeft();
            // The blanks around the path are dropped on save; the stored value is "/tmp/out.sql".
            w.Find<QLineEdit>("edFile")->setText("  /tmp/out.sql ");
            w.Find<QLineEdit>("edComputer")->setText("db1");
            w.Find<QAbstractButton>("rbOLE")->setChecked(true);
            w.Find<QAbstractButton>("chTrans")->setChecked(true);
            w.Find<TRadioGroup>("rbOrigin")->SetItemIndex(1);
            w.Find<QWidget>("paLeft")->setFixedWidth(140);
            w.Find<QComboBox>("edOLE")->setEditText("Srv.App");
            w.form.close();
            QVERIFY(w.errors.isEmpty());
        }
        QCOMPARE(home.Stored("edFile_Text"), QVariant("/tmp/out.sql"));
        QCOMPARE(home.Stored("ShowCmd"), QVariant("1"));
        // The frame's corner and the inside's size; placed again, the inside is where it was.
        QCOMPARE(home.Stored("NormPos"),
                 QVariant(FourNumbers(frame.x(), frame.y(), frame.x() + 640, frame.y() + 420)));
        // Second start over the same file: each value changed above comes back, and the inside
        // rectangle is again (20, 30, 640, 420).
        TSettingsWindow w;
        w.Show();
        QVERIFY(!w.form.isMaximized());
        QCOMPARE(w.form.geometry(), QRect(20, 30, 640, 420));
        QCOMPARE(w.Value("edFile"), QString("/tmp/out.sql"));
        QCOMPARE(w.Value("edComputer"), QString("db1"));
        QCOMPARE(w.Value("rbOLE"), QString("True"));
        QCOMPARE(w.Value("rbDCOM"), QString("False"));
        QCOMPARE(w.Value("chTrans"), QString("True"));
        QCOMPARE(w.Value("rbOrigin"), QString("1"));
        QCOMPARE(w.Value("edOLE"), QString("Srv.App"));
        QCOMPARE(w.Find<QWidget>("paLeft")->width(), 140);
    }

    // An invalid geometry in a row means only the state is checked, and the normal size stays the
    // design size 708 x 461. Stored NormPos is left, top, right, bottom: "10,20,610,420" is a 600
    // x 400 window at (10, 20).
    void Placement_data() {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<int>("state");  // Qt::WindowState
        QTest::addColumn<QRect>("geometry");  // empty: not the stored one
        const QString ppi = "PixelsPerInch=" + QString::number(PixelsPerInch());
        const QString otherPpi = "PixelsPerInch=" + QString::number(PixelsPerInch() + 48);
        QTest::newRow("normal at its rectangle")
            << QStringList{"ShowCmd=1", ppi, "NormPos=10,20,610,420"} << int(Qt::WindowNoState)
            << QRect(10, 20, 600, 400);
        // The name with this screen's suffix wins over the plain one: 30,40,630,490 gives 600 x
        // 450 at (30, 40).
        QTest::newRow("this screen's own rectangle")
            << QStringList{"ShowCmd=1", ppi, "NormPos=10,20,610,420",
                           "NormPos<screen>=30,40,630,490"}
            << int(Qt::WindowNoState) << QRect(30, 40, 600, 450);
        // A suffix for another screen size is never read, so the plain NormPos applies.
        QTest::newRow("another screen's rectangle is not used")
            << QStringList{"ShowCmd=1", ppi, "NormPos=10,20,610,420",
                           "NormPos(1x1)=30,40,530,340"}
            << int(Qt::WindowNoState) << QRect(10, 20, 600, 400);
        QTest::newRow("words apart by blanks and commas")
            << QStringList{"ShowCmd=1", ppi, "NormPos= 10 ,, 20  610,420"}
            << int(Qt::WindowNoState) << QRect(10, 20, 600, 400);
        // When the stored pixels per inch differ from the screen's, the rectangle is dropped and
        // only ShowCmd is used.
        QTest::newRow("other pixels per inch: the state only")
            << QStringList{"ShowCmd=1", otherPpi, "NormPos=10,20,610,420"}
            << int(Qt::WindowNoState) << QRect();
        // Right 10 is left of left 610, so the rectangle is refused.
        QTest::newRow("right not beyond left")
            << QStringList{"ShowCmd=1", ppi, "NormPos=610,20,10,420"} << int(Qt::WindowNoState)
            << QRect();
        // The title bar above the top of the screen could not be taken hold of.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The top is raised to the screen's top. The size is kept from the stored sides: 410 - 10
        // = 400 wide, 480 - (-20) = 500 high.
        QTest::newRow("title bar off the screen: moved onto it")
            << QStringList{"ShowCmd=1", ppi,
                           QString("NormPos=%1,%2,%3,%4")
                               .arg(screen.left() + 10)
                               .arg(screen.top() - 20)
                               .arg(screen.left() + 410)
                               .arg(screen.top() + 480)}
            << int(Qt::WindowNoState) << QRect(screen.left() + 10, screen.top(), 400, 500);
        // A window larger than the screens could not be drawn.
        const QSize desktop = QGuiApplication::primaryScreen()->virtualSize();
        // The corner stays at (10, 20), and the size is cut to the virtual desktop's size.
        QTest::newRow("larger than the desktop: brought down to it")
            << QStringList{"ShowCmd=1", ppi, "NormPos=10,20,100010,100020"}
            << int(Qt::WindowNoState) << QRect(QPoint(10, 20), desktop);
        // These rows store no pixels per inch; a state that is not normal needs no rectangle.
        QTest::newRow("maximized")
            << QStringList{"ShowCmd=3"} << int(Qt::WindowMaximized) << QRect();
        QTest::newRow("minimized") << QStringList{"ShowCmd=2"} << int(Qt::WindowMinimized)
                                   << QRect();
        // ShowCmd values map to states: 1 and 9 give normal, 2 and 7 give minimized, 3 gives
        // maximized. Any other number, or a word that is not a number, falls back to maximized.
        QTest::newRow("7 is minimized") << QStringList{"ShowCmd=7"} << int(Qt::WindowMinimized)
                                        << QRect();
        QTest::newRow("9 is normal") << QStringList{"ShowCmd=9"} << int(Qt::WindowNoState)
                                     << QRect();
        QTest::newRow("unknown: maximized") << QStringList{"ShowCmd=4"}
                                            << int(Qt::WindowMaximized) << QRect();
        QTest::newRow("no number: maximized") << QStringList{"ShowCmd=normal"}
                                              << int(Qt::WindowMaximized) << QRect();
    }
    // Each row starts from an empty home, stores only its own names, and shows one window.
    void Placement() {
        QFETCH(QStringList, stored);
        QFETCH(int, state);
        QFETCH(QRect, geometry);
        TSettingsHome home;
        StoreAll(home, stored);
        TSettingsWindow w;
        w.Show();
        // Lets pending state and geometry changes settle before windowState is read.
        QApplication::processEvents();
        QCOMPARE(int(w.form.windowState()), state);
        // The stored corner is the frame's, the size the inside's.
        if (geometry.isValid()) {
            // The same rule as saving: the frame's top-left corner with the inside's size.
            QCOMPARE(QRect(w.form.frameGeometry().topLeft(), w.form.size()), geometry);
        }
        if (!geometry.isValid()) QCOMPARE(w.form.normalGeometry().size(), QSize(708, 461));
        QVERIFY(w.errors.isEmpty());
    }

    // Each expected pair names a control and the text Value gives for it after the stored pairs
    // are read.
    void ControlValues_data() {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("expected");  // control=value
        QTest::newRow("sockets")
            << QStringList{"rbDCOM_Checked=False", "rbOLE_Checked=False", "rbSockets_Checked=True"}
            << QStringList{"rbDCOM=False", "rbOLE=False", "rbSockets=True"};
        QTest::newRow("OLE")
            << QStringList{"rbDCOM_Checked=False", "rbOLE_Checked=True", "rbSockets_Checked=False"}
            << QStringList{"rbDCOM=False", "rbOLE=True", "rbSockets=False"};
        QTest::newRow("no transport")
            << QStringList{"rbDCOM_Checked=False", "rbOLE_Checked=False",
                           "rbSockets_Checked=False"}
            << QStringList{"rbDCOM=False", "rbOLE=False", "rbSockets=False"};
        QTest::newRow("booleans without regard to case")
            << QStringList{"chTrans_Checked=tRUE", "chForceAppServ_Checked=true"}
            << QStringList{"chTrans=True", "chForceAppServ=True"};
        // "1" and "no" are neither True nor False in any case, so chTrans and rbDCOM keep their
        // design values False and True.
        QTest::newRow("other booleans change nothing")
            << QStringList{"chTrans_Checked=1", "rbDCOM_Checked=no"}
            << QStringList{"chTrans=False", "rbDCOM=True"};
        // The index is brought into -1..1: 5 becomes 1, -7 becomes -1 (no item chosen), and a word
        // that is not a number becomes 0.
        QTest::newRow("origin above 1") << QStringList{"rbOrigin_ItemIndex=5"}
                                        << QStringList{"rbOrigin=1"};
        QTest::newRow("origin below -1: neither") << QStringList{"rbOrigin_ItemIndex=-7"}
                                                  << QStringList{"rbOrigin=-1"};
        QTest::newRow("origin no number: 0")
            << QStringList{"rbOrigin_ItemIndex=x"} << QStringList{"rbOrigin=0"};
        QTest::newRow("texts trimmed")
            << QStringList{"edFile_Text=  /tmp/a b.sql \t", "edUser_Text= ann", "edPort_Text=8080"}
            << QStringList{"edFile=/tmp/a b.sql", "edUser=ann", "edPort=8080"};
        QTest::newRow("empty text") << QStringList{"edPort_Text="} << QStringList{"edPort="};
        // The stored target is matched without regard to case and by more than one name: "MySQL"
        // and "mariadb" both choose MySQL/MariaDB. An unknown name falls back to Classic.
        QTest::newRow("target by its name, in any case")
            << QStringList{"cbDialect_Dialect=MySQL"} << QStringList{"cbDialect=MySQL/MariaDB"};
        QTest::newRow("target by another of its names")
            << QStringList{"cbDialect_Dialect=mariadb"} << QStringList{"cbDialect=MySQL/MariaDB"};
        QTest::newRow("unknown target: Classic")
            << QStringList{"cbDialect_Dialect=oracle"} << QStringList{"cbDialect=Classic"};
        // With FormVersion -1 the file is passed over as a whole, so edPort keeps its design value
        // 211 and not the stored 8080.
        QTest::newRow("an older version is not read")
            << QStringList{"FormVersion=-1", "edPort_Text=8080"} << QStringList{"edPort=211"};
    }
    void ControlValues() {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, expected);
        TSettingsHome home;
        StoreAll(home, stored);
        TSettingsWindow w;
        w.Show();
        // Every row also expects no message: bad booleans, indexes and targets fall back to
        // defaults without an error.
        for (const QString& pair : expected) {
            QCOMPARE(w.Value(pair.section('=', 0, 0)), pair.section('=', 1));
        }
        QVERIFY(w.errors.isEmpty());
    }

    // A file written before the target and its options existed reads as before, with Classic
    // and the options' defaults; the options chosen come back on the next start, and values out
    // of range are brought back into it.
    void ScriptOptionsComeBack() {
        TSettingsHome home;
        // Stands for a file written before the target and options existed: none of their names are
        // stored.
        StoreAll(home, {"FormVersion=0", "ShowCmd=1", "edPort_Text=8080", "chTrans_Checked=True"});
        {
            TSettingsWindow w;
            w.Show();
            QCOMPARE(w.Value("edPort"), QString("8080"));
            QCOMPARE(w.Value("cbDialect"), QString("Classic"));
            QVERIFY(!w.Find<QWidget>("cmOptions")->isEnabled());
            const TScriptOptions& options = w.form.ScriptOptions();
            QCOMPARE(options.rowsPerStatement, std::int64_t{1});
            QVERIFY(!options.transaction && !options.createTable && !options.dropTable);
            QCOMPARE(options.onConflict, TOnConflict::Error);
            auto* target = w.Find<QComboBox>("cbDialect");
            target->setCurrentIndex(target->findText("MySQL/MariaDB"));
            // Installs the hook that fills the options dialog; cmOptionsClick below runs it. It
            // sets every option, and index 2 of cbOnConflict is stored as "update".
            w.form.SetOptionsDialogRunner([](TScriptOptionsDialog& dialog) {
                dialog.findChild<QSpinBox*>("spRowsPerStatement")->setValue(50);
                dialog.findChild<QCheckBox*>("chTransaction")->setChecked(true);
                dialog.findChild<QSpinBox*>("spCommitEvery")->setValue(1000);
                dialog.findChild<QCheckBox*>("chCreateTable")->setChecked(true);
                dialog.findChild<QCheckBox*>("chDropTable")->setChecked(true);
                dialog.findChild<QComboBox*>("cbOnConflict")->setCurrentIndex(2);
                dialog.findChild<QLineEdit*>("edKeyFields")->setText("id, name");
                return int(QDialog::Accepted);
            });
            w.form.cmOptionsClick();
            w.form.close();
            QVERIFY(w.errors.isEmpty());
        }
        // The target is stored under its short name "mysql", not the text shown in the combo box.
        QCOMPARE(home.Stored("cbDialect_Dialect"), QVariant("mysql"));
        QCOMPARE(home.Stored("ScriptOptions_RowsPerStatement"), QVariant("50"));
        QCOMPARE(home.Stored("ScriptOptions_OnConflict"), QVariant("update"));
        QCOMPARE(home.Stored("ScriptOptions_KeyFields"), QVariant("id, name"));
        {
            TSettingsWindow w;
            w.Show();
            QCOMPARE(w.Value("cbDialect"), QString("MySQL/MariaDB"));
            QVERIFY(w.Find<QWidget>("cmOptions")->isEnabled());
            const TScriptOptions& options = w.form.ScriptOptions();
            QCOMPARE(options.rowsPerStatement, std::int64_t{50});
            QVERIFY(options.transaction && options.createTable && options.dropTable);
            QCOMPARE(options.commitEvery, std::int64_t{1000});
            QCOMPARE(options.onConflict, TOnConflict::Update);
            QCOMPARE(options.keyFields, QString("id, name"));
            w.form.close();
        }
        // Only these four names are overwritten; the rest of what the second run saved stays,
        // including ScriptOptions_Transaction, which is replaced by "yes".
        StoreAll(home, {"ScriptOptions_RowsPerStatement=0", "ScriptOptions_CommitEvery=-5",
                        "ScriptOptions_OnConflict=SKIP", "ScriptOptions_Transaction=yes"});
        TSettingsWindow w;
        w.Show();
        const TScriptOptions& options = w.form.ScriptOptions();
        // Out-of-range values are brought into range: 0 rows per statement becomes 1, and a commit
        // interval of -5 becomes 0. "SKIP" is read without regard to case.
        QCOMPARE(options.rowsPerStatement, std::int64_t{1});
        QCOMPARE(options.commitEvery, std::int64_t{0});
        QCOMPARE(options.onConflict, TOnConflict::Skip);
        // The previous run saved the transaction as on, yet "yes" gives false: the default, not
        // the earlier value.
        QVERIFY(!options.transaction);  // a word that is not a boolean leaves the default
        QVERIFY(w.errors.isEmpty());
    }

    // Sizes are taken as stored, below the splitters' 30 pixels too.
    void Sizes() {
        // Maximized, so the panel sizes are not shaped by a stored normal rectangle.
        TSettingsHome home;
        StoreAll(home, {"ShowCmd=3", "paLeft_Width=12", "pcConn_Width=400",
                        "paExtended_Height=abc"});
        TSettingsWindow w;
        w.Show();
        QCOMPARE(w.Find<QWidget>("paLeft")->width(), 12);
        QCOMPARE(w.Find<QWidget>("pcConn")->width(), 400);
        // A height that is not a number gives 0, not the design height.
        QCOMPARE(w.Find<QWidget>("paExtended")->height(), 0);
    }

    // Each entry is the alias list's count at one run of the auto-post click handler. "True" runs
    // it once while the list is still empty; "False" never runs it.
    void AutoPostRunsItsHandlerBeforeTheWindowFillsItsLists_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QList<int>>("aliasesAtClicks");
        QTest::newRow("checked") << "True" << QList<int>{0};
        QTest::newRow("as designed") << "False" << QList<int>{};
    }
    void AutoPostRunsItsHandlerBeforeTheWindowFillsItsLists() {
        QFETCH(QString, stored);
        QFETCH(QList<int>, aliasesAtClicks);
        TSettingsHome home;
        home.Store("chAutoPost_Checked", stored);
        TSettingsWindow w;
        QList<int> seen;
        // Set before Show, so a run of the handler during restore is recorded.
        w.form.SetAutoPostClickHook(
            [&] { seen << w.Find<TTextListBox>("lbAliases")->count(); });
        w.Show();
        QCOMPARE(seen, aliasesAtClicks);
        QCOMPARE(w.Value("chAutoPost"), stored);
        // Either way the alias list ends with its one alias once the window is shown.
        QCOMPARE(w.Find<TTextListBox>("lbAliases")->count(), 1);
    }

    // A control value of another type is passed over; the next one is still read.
    void ControlValueOfAnotherType() {
        TSettingsHome home;
        // A string list where a boolean is expected is skipped without a message, and the reading
        // goes on to rbSockets.
        home.Store("rbDCOM_Checked", QStringList{"False", "True"});
        home.Store("rbSockets_Checked", "True");
        TSettingsWindow w;
        w.Show();
        QCOMPARE(w.Value("rbSockets"), QString("True"));
        QVERIFY(w.errors.isEmpty());
    }

    // A window value of another type ends the restore: the message is shown, and nothing is
    // written in this run.
    void WindowValueOfAnotherType_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("NormPos") << "NormPos";
        QTest::newRow("FormVersion") << "FormVersion";
        QTest::newRow("ShowCmd") << "ShowCmd";
    }
    // A QRect stored under a window name stops the restore with one message.
    void WindowValueOfAnotherType() {
        QFETCH(QString, name);
        TSettingsHome home;
        home.Store(name, QRect(1, 2, 3, 4));
        home.Store("edPort_Text", "8080");
        {
            TSettingsWindow w;
            w.Show();
            QCOMPARE(w.errors, QStringList{"Invalid data type for '" + name + "'"});
            // 8080 was stored for the port, but the restore ended before the controls were read,
            // so the design value 211 stays.
            QCOMPARE(w.Value("edPort"), QString("211"));
            QVERIFY(!w.form.SettingsStore().Restored());
            w.form.close();
            // Closing adds no second message, because a window that failed to restore writes
            // nothing.
            QCOMPARE(w.errors.size(), 1);
        }
        // Only the two names stored above remain in the file.
        QCOMPARE(home.Names().size(), 2);
    }

    void SavedShowCmd_data() {
        QTest::addColumn<int>("state");  // Qt::WindowState
        QTest::addColumn<QString>("showCmd");
        QTest::newRow("normal") << int(Qt::WindowNoState) << "1";
        QTest::newRow("minimized") << int(Qt::WindowMinimized) << "2";
        QTest::newRow("maximized") << int(Qt::WindowMaximized) << "3";
    }
    void SavedShowCmd() {
        QFETCH(int, state);
        QFETCH(QString, showCmd);
        TSettingsHome home;
        {
            TSettingsWindow w;
            w.Show();
            // processEvents lets the state change take effect before close saves it.
            w.form.setWindowState(Qt::WindowStates(state));
            QApplication::processEvents();
            w.form.close();
        }
        // Normal, minimized and maximized are written as 1, 2 and 3, the same numbers Placement
        // reads.
        QCOMPARE(home.Stored("ShowCmd"), QVariant(showCmd));
    }

    void DestroyedWithoutCloseWritesVisible() {
        TSettingsHome home;
        {
            // Leaving the block destroys the window without close. It still saves, with Visible
            // written as 1 and the port's design value 211.
            TSettingsWindow w;
            w.Show();
        }
        QCOMPARE(home.Stored("Visible"), QVariant("1"));
        QCOMPARE(home.Stored("edPort_Text"), QVariant("211"));
    }

    // A failing save is shown at close and once more while the window is destroyed; the file
    // stays as it was.
    void FailingWrites_data() {
        QTest::addColumn<bool>("folder");  // the settings file's place is taken by a folder
        QTest::addColumn<QString>("message");
        QTest::newRow("read-only file") << false << "Failed to set data for 'FormVersion'";
        QTest::newRow("no file can be made") << true << "Failed to create key TMainForm.";
    }
    void FailingWrites() {
        QFETCH(bool, folder);
        QFETCH(QString, message);
        TSettingsHome home;
        home.Store("edPort_Text", "8080");
        // Two ways to fail. A folder in the file's place makes the save fail with a message about
        // creating the key. A read-only file makes it fail with a message naming FormVersion.
        if (folder) {
            QFile::remove(home.File());
            QVERIFY(QDir().mkpath(home.File()));
        } else {
            QFile::setPermissions(home.File(), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
        }
        std::optional<TSettingsWindow> w(std::in_place);
        w->Show();
        w->Find<QLineEdit>("edPort")->setText("9090");
        w->form.close();
        // Exactly one message at close, and the store reports the save as not done.
        QCOMPARE(w->errors, QStringList{message});
        QVERIFY(!w->form.SettingsStore().Saved());
        QStringList errors;
        // The window's own errors list goes away with it, so a new hook collects what is shown
        // while it is destroyed. The same message comes once more.
        w->form.ErrorDisplay().SetHook(
            [&](const QString&, const QString& text, const QString&) { errors << text; });
        w.reset();
        QCOMPARE(errors, QStringList{message});
        // The read-only file keeps only what was stored before: 8080, not the 9090 typed in the
        // window.
        if (!folder) QCOMPARE(home.Names(), QStringList{"edPort_Text"});
        if (!folder) QCOMPARE(home.Stored("edPort_Text"), QVariant("8080"));
    }

    void PlacementWords_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("numbers");
        QTest::newRow("commas") << "1,2,3,4" << QList<int>{1, 2, 3, 4};
        QTest::newRow("runs of separators") << " -1 ,, 2  3,4 " << QList<int>{-1, 2, 3, 4};
        QTest::newRow("missing words") << "1,2" << QList<int>{1, 2, 7, 8};
        QTest::newRow("no numbers") << "a,2,b,4" << QList<int>{5, 2, 7, 4};
        QTest::newRow("extra words") << "1,2,3,4,9" << QList<int>{1, 2, 3, 4};
    }
    // FourNumbers splits on runs of blanks and commas and reads four numbers. A missing word, or
    // one that is not a number, takes the default at its place, and words past the fourth are
    // ignored. With defaults 5, 6, 7, 8, "a,2,b,4" gives 5, 2, 7, 4.
    void PlacementWords() {
        QFETCH(QString, text);
        QFETCH(QList<int>, numbers);
        const auto words = FourNumbers(text, {5, 6, 7, 8});
        QCOMPARE((QList<int>{words[0], words[1], words[2], words[3]}), numbers);
    }

    // NormalRectOf turns left, top, right, bottom into a rectangle no larger than the desktop size
    // 1000 x 800. For example, 10,20,5010,4020 gives 1000 x 800 at (10, 20).
    void NormalRectangle_data() {
        QTest::addColumn<QList<int>>("sides");  // left, top, right, bottom
        QTest::addColumn<QRect>("rect");
        constexpr int kLeast = std::numeric_limits<int>::min();
        constexpr int kMost = std::numeric_limits<int>::max();
        QTest::newRow("as stored") << QList<int>{10, 20, 610, 420} << QRect(10, 20, 600, 400);
        QTest::newRow("wider and higher than the desktop")
            << QList<int>{10, 20, 5010, 4020} << QRect(10, 20, 1000, 800);
        // The sides lie further apart than an int can count, yet the size is still cut to 1000 x
        // 800.
        QTest::newRow("sides as far apart as an int reaches")
            << QList<int>{kLeast, kLeast, kMost, kMost} << QRect(kLeast, kLeast, 1000, 800);
        // Bottom above top gives a height of 0 rather than a refused rectangle.
        QTest::newRow("bottom above top")
            << QList<int>{0, kMost, 10, kLeast} << QRect(0, kMost, 10, 0);
        // Unlike the height, a width that is not positive gives a null rectangle, so the stored
        // rectangle is not used.
        QTest::newRow("right not beyond left") << QList<int>{kMost, 0, kLeast, 10} << QRect();
    }
    // The screens span x 0..799, y 0..599 and x 800..1823, y 0..767. The rows keep the title bar
    // inside a screen vertically and at least 60 pixels of the frame on screen sideways.
    void TitleBarBroughtOnScreen_data() {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QPoint>("corner");
        constexpr int kLeast = std::numeric_limits<int>::min();
        // Two screens side by side, the second one higher; title bars 24 high.
        QTest::newRow("on the first screen") << QRect(100, 50, 600, 400) << QPoint(100, 50);
        QTest::newRow("on the second screen") << QRect(1000, 700, 600, 400) << QPoint(1000, 700);
        QTest::newRow("across both") << QRect(500, 10, 600, 400) << QPoint(500, 10);
        QTest::newRow("partly off to the left, enough shown")
            << QRect(-500, 10, 600, 400) << QPoint(-500, 10);
        QTest::newRow("title bar above the screen") << QRect(100, -20, 600, 400) << QPoint(100, 0);
        // Below the first screen's bottom, 600, the top comes up to 600 - 24 = 576.
        QTest::newRow("title bar half below the first screen")
            << QRect(100, 590, 600, 400) << QPoint(100, 576);
        QTest::newRow("below the first screen, beside the second")
            << QRect(100, 700, 600, 400) << QPoint(100, 576);
        // Below the second screen the top comes up to 768 - 24 = 744.
        QTest::newRow("below the second screen") << QRect(1000, 780, 600, 400) << QPoint(1000, 744);
        // The right edge -100 moves to 60, so the corner is -540. Off to the right, the corner
        // becomes 1824 - 60 = 1764.
        QTest::newRow("off to the left") << QRect(-700, 50, 600, 400) << QPoint(-540, 50);
        QTest::newRow("off to the right") << QRect(2000, 50, 600, 400) << QPoint(1764, 50);
        // With a width of 1000, the corner goes to 60 - 1000 = -940, and the top goes to 0.
        QTest::newRow("as far off as an int reaches")
            << QRect(kLeast, kLeast, 1000, 800) << QPoint(-940, 0);
    }
    void TitleBarBroughtOnScreen() {
        QFETCH(QRect, frame);
        // The screens are passed in, so the result does not depend on the screens of the machine
        // running the test.
        const QList<QRect> screens{QRect(0, 0, 800, 600), QRect(800, 0, 1024, 768)};
        QTEST(TitleBarOnScreen(frame, 24, screens), "corner");
    }

    void NormalRectangle() {
        QFETCH(QList<int>, sides);
        QTEST(NormalRectOf({sides[0], sides[1], sides[2], sides[3]}, QSize(1000, 800)), "rect");
    }
};

}  // namespace kestrow

// Defines kestrow_qtest_settings_store_test, which the shared runner calls to run this class with
// QtTest's arguments.
KESTROW_QTEST_MAIN(settings_store_test, kestrow::SettingsStoreTest)
#include "settings_store_test.moc"
