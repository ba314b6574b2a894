// Access keys: an "&" in a caption marks the key, which is underlined and never shown as "&";
// Alt+key on a label moves the focus to the box beside it, on a button or check box clicks it,
// on a tab shows its page, and on the frame "Connect type:" moves into the frame.
#include <QAbstractButton>
#include <QFileDialog>
#include <QLabel>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include "app/main_form.h"
#include "bare_window.h"
#include "qtest_entry.h"

namespace kestrow {

// The effect each table row expects from its Alt+key: Focus means the named control gets keyboard
// focus, Click means the named button emits clicked exactly once, and Page means the tab widget
// "pc" shows the named page.
enum class TAccess { Focus, Click, Page };

}  // namespace kestrow

// Registering TAccess as a metatype lets it be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(kestrow::TAccess)

namespace kestrow {

class AccessKeysTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { UseWindowFont(); }

    // A key is only unique on the page shown. Alt+O clicks cmApplyIndex on the Table page, clicks
    // cmOpen on Select, and focuses edOLE on Midas. The page number indexes testing::kPages, so 3
    // is the outer "Midas" page.
    void altKeyActs_data() {
        QTest::addColumn<int>("page");  // index into kPages
        QTest::addColumn<int>("key");
        QTest::addColumn<TAccess>("access");
        QTest::addColumn<QString>("target");
        QTest::newRow("Table: Set order") << 0 << int(Qt::Key_O) << TAccess::Click << "cmApplyIndex";
        QTest::newRow("Table: Auto post") << 0 << int(Qt::Key_A) << TAccess::Click << "chAutoPost";
        QTest::newRow("Table: the Select tab") << 0 << int(Qt::Key_S) << TAccess::Page << "tsQuery";
        QTest::newRow("Select: Open") << 1 << int(Qt::Key_O) << TAccess::Click << "cmOpen";
        QTest::newRow("Select: the Table tab") << 1 << int(Qt::Key_T) << TAccess::Page << "tsTable";
        QTest::newRow("Table: Script for") << 0 << int(Qt::Key_F) << TAccess::Focus << "cbDialect";
        QTest::newRow("Midas: Script for") << 3 << int(Qt::Key_F) << TAccess::Focus << "cbDialect";
        QTest::newRow("Execute: Browse") << 2 << int(Qt::Key_B) << TAccess::Click << "cmBrowse";
        QTest::newRow("Execute: Generate") << 2 << int(Qt::Key_G) << TAccess::Click << "cmGenerate";
        QTest::newRow("Execute: the Select tab") << 2 << int(Qt::Key_S) << TAccess::Page << "tsQuery";
        QTest::newRow("Midas: Computer") << 3 << int(Qt::Key_C) << TAccess::Focus << "edComputer";
        QTest::newRow("Midas: User") << 3 << int(Qt::Key_U) << TAccess::Focus << "edUser";
        QTest::newRow("Midas: Password") << 3 << int(Qt::Key_P) << TAccess::Focus << "edPassword";
        QTest::newRow("Midas: OLE serv") << 3 << int(Qt::Key_O) << TAccess::Focus << "edOLE";
        QTest::newRow("Midas: Connect type") << 3 << int(Qt::Key_T) << TAccess::Focus << "rbDCOM";
        QTest::newRow("Midas: Browse") << 3 << int(Qt::Key_B) << TAccess::Click << "cmBrowse";
    }
    void altKeyActs() {
        QFETCH(int, page);
        QFETCH(int, key);
        QFETCH(TAccess, access);
        QFETCH(QString, target);
        testing::TBareWindow w;
        // Any save dialog that a clicked button asks for is answered with Rejected by this runner,
        // so rows that click cmBrowse or cmGenerate need no user input.
        w.form.SetSaveDialogRunner([](QFileDialog&) { return int(QDialog::Rejected); });
        const auto [outer, inner] = testing::kPages[page];
        w.ShowPage(outer, inner);
        w.form.activateWindow();
        // The shortcut is matched against the active window, so the form must be active before the
        // key is sent.
        QVERIFY(QTest::qWaitForWindowActive(&w.form));
        auto* control = w.Find<QWidget>(qPrintable(target));
        // The spy exists only for Click rows and stays null otherwise. Only the Click branch reads
        // it, and it needs the target to be a QAbstractButton.
        std::unique_ptr<QSignalSpy> clicks;
        if (access == TAccess::Click)
            clicks = std::make_unique<QSignalSpy>(qobject_cast<QAbstractButton*>(control),
                                                  &QAbstractButton::clicked);
        // The key goes where a real key press would go: to the focused widget, or to the form when
        // nothing has focus.
        QWidget* receiver = QApplication::focusWidget() != nullptr ? QApplication::focusWidget()
                                                                    : &w.form;
        // If the control already had focus, a Focus row would pass without the key doing anything.
        QVERIFY(!control->hasFocus());
        QTest::keyClick(receiver, Qt::Key(key), Qt::AltModifier);
        switch (access) {
            case TAccess::Focus:
                // QTRY_VERIFY retries for a while, so a focus change that arrives through later
                // events still counts.
                QTRY_VERIFY(control->hasFocus());
                break;
            case TAccess::Click:
                QTRY_COMPARE(clicks->count(), 1);
                break;
            case TAccess::Page:
                // For Page rows the target is the page widget itself, compared with the current
                // page of "pc".
                QCOMPARE(w.Find<QTabWidget>("pc")->currentWidget(), control);
                break;
        }
    }

    // The "&" of a label bound to a box is not drawn: the label is as wide as its text without it.
    void labelsShowNoAmpersand_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("buddy");
        QTest::newRow("Computer") << "Label5" << "Computer:" << "edComputer";
        QTest::newRow("User") << "Label7" << "User:" << "edUser";
        QTest::newRow("Password") << "Label8" << "Password:" << "edPassword";
        QTest::newRow("OLE serv") << "Label9" << "OLE serv:" << "edOLE";
        QTest::newRow("Script for") << "laScriptFor" << "Script for:" << "cbDialect";
    }
    // ShowPage(1) brings up the Midas page, where all five labels are visible. The buddy check
    // proves the label is bound to its box. The plain label uses the same font, so the only
    // difference in size hint can come from how "&" is drawn.
    void labelsShowNoAmpersand() {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QFETCH(QString, buddy);
        testing::TBareWindow w;
        w.ShowPage(1);
        auto* label = w.Find<QLabel>(qPrintable(name));
        QCOMPARE(label->buddy(), w.Find<QWidget>(qPrintable(buddy)));
        QLabel plain(shown);
        plain.setFont(label->font());
        QCOMPARE(label->sizeHint(), plain.sizeHint());
    }
};

}  // namespace kestrow

KESTROW_QTEST_MAIN(access_keys_test, kestrow::AccessKeysTest)
#include "access_keys_test.moc"
