// The login dialogs: "Database Login" when connecting, "Enter password" for protected tables.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include "app/login_dialog.h"
#include "app/password_dialog.h"
#include "sources/engine/session.h"
#include "qtest_entry.h"

namespace kestrow {

namespace {

// Gathers label texts, button captions and group box titles from every descendant, not only direct
// children; callers only test membership, so the order does not matter.
QStringList Texts(const QWidget& dialog) {
    QStringList texts;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) texts.append(label->text());
    for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        texts.append(button->text());
    }
    for (const QGroupBox* group : dialog.findChildren<QGroupBox*>()) texts.append(group->title());
    return texts;
}

// Looks a child up by type and object name at any depth; qFatal ends the whole run when it is
// missing, so a renamed widget fails at once instead of being dereferenced as null.
template <typename T>
T* Child(const QWidget& dialog, const char* name) {
    T* child = dialog.findChild<T*>(QLatin1String(name));
    if (child == nullptr) qFatal("no child %s", name);
    return child;
}

// Copies the session's passwords in the session's order, so rows can compare against lists such as
// {"old", "abc"}.
QStringList Passwords(const TSession& session) {
    QStringList passwords;
    for (const std::string& password : session.Passwords()) {
        passwords.append(QString::fromStdString(password));
    }
    return passwords;
}

}  // namespace

class DialogsTest : public QObject {
    Q_OBJECT

  private slots:
    void loginTexts();
    void loginLimits_data();
    void loginLimits();
    void loginMasking();
    void loginFocus_data();
    void loginFocus();
    void loginCloses_data();
    void loginCloses();
    void loginPrompt_data();
    void loginPrompt();
    void passwordTexts();
    void passwordEnabling_data();
    void passwordEnabling();
    void passwordCloses_data();
    void passwordCloses();
};

void DialogsTest::loginTexts() {
    // The database name and the proposed user passed here must appear unchanged, while the
    // password starts empty.
    TLoginDialog dialog(QStringLiteral("G"), QStringLiteral("SYSDBA"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Database Login"));
    const QStringList texts = Texts(dialog);
    for (const char* text : {"Database:", "G", "&User Name:", "&Password:", "&OK", "Cancel"}) {
        QVERIFY2(texts.contains(QLatin1String(text)), text);
    }
    QCOMPARE(dialog.UserName(), QStringLiteral("SYSDBA"));
    QCOMPARE(dialog.Password(), QString());
    // OK is the default button, so Return in an edit accepts the dialog, which loginCloses relies
    // on.
    QVERIFY(Child<QPushButton>(dialog, "ok")->isDefault());
    QVERIFY(!Child<QPushButton>(dialog, "cancel")->isDefault());
    // The accelerators lead to the edits.
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->text() == "&User Name:") QCOMPARE(label->buddy()->objectName(), "userName");
        if (label->text() == "&Password:") QCOMPARE(label->buddy()->objectName(), "password");
    }
}

void DialogsTest::loginLimits_data() {
    QTest::addColumn<QByteArray>("edit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");

    // Thirty-one characters, 26 letters and 5 digits; the 40-character rows append nine more and
    // expect only the first 31 to stay, so both edits cap at 31.
    const QString thirtyOne = QStringLiteral("abcdefghijklmnopqrstuvwxyz01234");
    QTest::newRow("user name of 31") << QByteArray("userName") << thirtyOne << thirtyOne;
    QTest::newRow("user name of 40") << QByteArray("userName") << thirtyOne + "567890123"
                                     << thirtyOne;
    QTest::newRow("password of 31") << QByteArray("password") << thirtyOne << thirtyOne;
    QTest::newRow("password of 40") << QByteArray("password") << thirtyOne + "567890123"
                                    << thirtyOne;
}

void DialogsTest::loginLimits() {
    QFETCH(QByteArray, edit);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    TLoginDialog dialog(QStringLiteral("G"), QString());
    auto* field = Child<QLineEdit>(dialog, edit.constData());
    // keyClicks types one character at a time, so the length limit cuts the input as it would for
    // a user.
    QTest::keyClicks(field, typed);
    QCOMPARE(field->text(), kept);
}

void DialogsTest::loginMasking() {
    TLoginDialog dialog(QStringLiteral("G"), QStringLiteral("SYSDBA"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* password = Child<QLineEdit>(dialog, "password");
    // Six characters go in, four here, one outside ASCII and a T, so the masked edit shows six
    // asterisks.
    QTest::keyClicks(password, QStringLiteral("s3cr"));
    // A key event with no key code but with text delivers the non-ASCII character as typed text.
    QTest::sendKeyEvent(QTest::Click, password, Qt::Key_unknown, QStringLiteral("\xe9"),
                        Qt::NoModifier);
    QTest::keyClick(password, Qt::Key_T);
    QCOMPARE(password->displayText(), QStringLiteral("******"));
    QCOMPARE(Child<QLineEdit>(dialog, "userName")->displayText(), QStringLiteral("SYSDBA"));
    // Password() reads the edit without clearing it, unlike TakePassword below, whose UTF-8 result
    // spends two bytes on the non-ASCII character.
    QCOMPARE(dialog.Password(), QStringLiteral("s3cr\xe9t"));
    // Taken once, in UTF-8; the dialog holds it no longer.
    QCOMPARE(dialog.TakePassword(), std::string("s3cr\xc3\xa9t"));
    QCOMPARE(password->text(), QString());
    QCOMPARE(dialog.TakePassword(), std::string());
}

void DialogsTest::loginFocus_data() {
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QString>("focused");

    // A proposed user name puts focus in the password edit; with none, focus starts in the user
    // name.
    QTest::newRow("a name proposed") << "SYSDBA" << "password";
    QTest::newRow("no name proposed") << "" << "userName";
}

void DialogsTest::loginFocus() {
    QFETCH(QString, proposed);
    QFETCH(QString, focused);
    TLoginDialog dialog(QStringLiteral("G"), proposed);
    dialog.show();
    // Waits until the window is active, since the application's focus widget belongs to the active
    // window.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QVERIFY(QApplication::focusWidget() != nullptr);
    QCOMPARE(QApplication::focusWidget()->objectName(), focused);
}

void DialogsTest::loginCloses_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("result");

    // Three actions accept the dialog and two reject it.
    QTest::newRow("Enter in the password") << "enter" << int(QDialog::Accepted);
    QTest::newRow("click on OK") << "ok" << int(QDialog::Accepted);
    QTest::newRow("Alt+O") << "alt+o" << int(QDialog::Accepted);
    QTest::newRow("click on Cancel") << "cancel" << int(QDialog::Rejected);
    QTest::newRow("Escape") << "escape" << int(QDialog::Rejected);
}

void DialogsTest::loginCloses() {
    QFETCH(QString, action);
    QFETCH(int, result);
    TLoginDialog dialog(QStringLiteral("G"), QStringLiteral("SYSDBA"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* password = Child<QLineEdit>(dialog, "password");
    QTest::keyClicks(password, QStringLiteral("masterkey"));
    // Return in the password edit reaches the default OK button.
    if (action == "enter") QTest::keyClick(password, Qt::Key_Return);
    if (action == "ok") QTest::mouseClick(Child<QPushButton>(dialog, "ok"), Qt::LeftButton);
    // Alt+O goes to the dialog's window rather than to an edit, matching the &OK accelerator.
    if (action == "alt+o") QTest::keyClick(dialog.windowHandle(), Qt::Key_O, Qt::AltModifier);
    if (action == "cancel") {
        QTest::mouseClick(Child<QPushButton>(dialog, "cancel"), Qt::LeftButton);
    }
    if (action == "escape") QTest::keyClick(password, Qt::Key_Escape);
    // An accelerator presses its button the way a click does, drawn pressed for a moment first.
    QTRY_VERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), result);
}

void DialogsTest::loginPrompt_data() {
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("typedUser");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("password");

    QTest::newRow("OK with the proposed name") << true << "" << true << "SYSDBA" << "masterkey";
    QTest::newRow("OK with a new name") << true << "ADMIN" << true << "ADMIN" << "masterkey";
    // Cancel leaves the user name as proposed and the secret empty, even though a name and a
    // password were typed.
    QTest::newRow("Cancel") << false << "ADMIN" << false << "SYSDBA" << "";
}

void DialogsTest::loginPrompt() {
    QFETCH(bool, confirm);
    QFETCH(QString, typedUser);
    QFETCH(bool, expected);
    QFETCH(QString, userName);
    QFETCH(QString, password);
    QString shownDatabase;
    // The prompt is modal, so the typing is queued on a zero-delay timer that fires once the
    // dialog's event loop runs and finds it as the active modal widget; if no login dialog is up,
    // shownDatabase stays empty and the check below fails.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TLoginDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        shownDatabase = Child<QLabel>(*dialog, "databaseName")->text();
        // An empty typedUser keeps the proposed name in the edit.
        if (!typedUser.isEmpty()) Child<QLineEdit>(*dialog, "userName")->setText(typedUser);
        QTest::keyClicks(Child<QLineEdit>(*dialog, "password"), QStringLiteral("masterkey"));
        QTest::mouseClick(Child<QPushButton>(*dialog, confirm ? "ok" : "cancel"), Qt::LeftButton);
    });
    std::string user = "SYSDBA";
    std::string secret;
    // user goes in as the proposal and comes back as the name left in the edit; secret receives
    // the typed password only when OK closes the prompt.
    QCOMPARE(LoginPromptDialog(nullptr, "G", user, secret), expected);
    QCOMPARE(shownDatabase, QStringLiteral("G"));
    QCOMPARE(QString::fromStdString(user), userName);
    QCOMPARE(QString::fromStdString(secret), password);
}

void DialogsTest::passwordTexts() {
    TSession session;
    TPasswordDialog dialog(session);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Enter password"));
    const QStringList texts = Texts(dialog);
    for (const char* text : {"Password", "&Add", "&Remove", "Re&move all", "&OK", "Cancel"}) {
        QVERIFY2(texts.contains(QLatin1String(text)), text);
    }
    QVERIFY(Child<QPushButton>(dialog, "ok")->isDefault());
    auto* password = Child<QLineEdit>(dialog, "password");
    // The password edit must sit directly inside the first group box found.
    QCOMPARE(password->parentWidget(), dialog.findChild<QGroupBox*>());
    QTest::keyClicks(password, QStringLiteral("abc"));
    QCOMPARE(password->displayText(), QStringLiteral("***"));

    // Centred on the screen.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The frame centre may lie at most 2 pixels, counted as Manhattan length, from the centre of
    // the screen's available area; on failure the message shows the offset.
    const QPoint offset =
        dialog.frameGeometry().center() - dialog.screen()->availableGeometry().center();
    QVERIFY2(offset.manhattanLength() <= 2, qPrintable(QStringLiteral("%1, %2")
                                                           .arg(offset.x())
                                                           .arg(offset.y())));
}

void DialogsTest::passwordEnabling_data() {
    // Steps: "type:TEXT", "erase", "add", "remove", "removeAll".
    QTest::addColumn<QStringList>("before");
    // Only add and ok are columns: the Remove button is expected to follow add, and Remove all to
    // be on in every row.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("add");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QStringList>("after");

    const QStringList none;
    QTest::newRow("at start") << none << none << false << false << "" << none;
    QTest::newRow("typed") << none << QStringList{"type:abc"} << true << true << "abc" << none;
    QTest::newRow("typed and erased")
        << none << QStringList{"type:abc", "erase"} << false << false << "" << none;
    // Add moves the typed text into the session and clears the edit, which turns Add off while OK
    // stays on.
    QTest::newRow("added") << none << QStringList{"type:abc", "add"} << false << true << ""
                           << QStringList{"abc"};
    QTest::newRow("added, typed and erased")
        << none << QStringList{"type:abc", "add", "type:x", "erase"} << false << true << ""
        << QStringList{"abc"};
    // Adding the same text twice stores it once.
    QTest::newRow("added twice")
        << none << QStringList{"type:abc", "add", "type:abc", "add"} << false << true << ""
        << QStringList{"abc"};
    // Removing needs the password typed in the edit; afterwards OK is off although def remains, so
    // passwords present before the dialog opened do not turn OK on by themselves.
    QTest::newRow("removed") << QStringList{"abc", "def"} << QStringList{"type:abc", "remove"}
                             << false << false << "" << QStringList{"def"};
    // Removing text that is not in the list changes nothing in the session but still clears the
    // edit.
    QTest::newRow("removing one not in the list")
        << QStringList{"abc"} << QStringList{"type:zzz", "remove"} << false << false << ""
        << QStringList{"abc"};
    QTest::newRow("remove all keeps the typed text")
        << QStringList{"abc", "def"} << QStringList{"type:x", "removeAll"} << true << true << "x"
        << none;
    // Once Add has been used OK stays on, even after Remove all has emptied the list.
    QTest::newRow("remove all after an add")
        << none << QStringList{"type:abc", "add", "removeAll"} << false << true << "" << none;
}

void DialogsTest::passwordEnabling() {
    QFETCH(QStringList, before);
    QFETCH(QStringList, steps);
    QFETCH(bool, add);
    QFETCH(bool, ok);
    QFETCH(QString, edit);
    QFETCH(QStringList, after);
    TSession session;
    // The before passwords go into the session ahead of the dialog's construction.
    for (const QString& password : before) session.AddPassword(password.toStdString());
    TPasswordDialog dialog(session);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* password = Child<QLineEdit>(dialog, "password");
    for (const QString& step : steps) {
        if (step.startsWith("type:")) {
            QTest::keyClicks(password, step.mid(5));
        } else if (step == "erase") {
            // Selecting everything before Backspace erases the whole edit with one key.
            password->selectAll();
            QTest::keyClick(password, Qt::Key_Backspace);
        } else {
            // Any other step names a button by its object name: add, remove or removeAll.
            QTest::mouseClick(Child<QPushButton>(dialog, step.toLatin1().constData()),
                              Qt::LeftButton);
        }
    }
    QCOMPARE(Child<QPushButton>(dialog, "add")->isEnabled(), add);
    QCOMPARE(Child<QPushButton>(dialog, "remove")->isEnabled(), add);
    QVERIFY(Child<QPushButton>(dialog, "removeAll")->isEnabled());
    QCOMPARE(Child<QPushButton>(dialog, "ok")->isEnabled(), ok);
    QCOMPARE(password->text(), edit);
    QCOMPARE(Passwords(session), after);
    // Focus must be back in the password edit after every sequence, button clicks included.
    QCOMPARE(QApplication::focusWidget(), password);
}

void DialogsTest::passwordCloses_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("after");

    // Accepting adds the typed password after the one already there.
    QTest::newRow("OK adds the typed password")
        << "abc" << "ok" << int(QDialog::Accepted) << QStringList{"old", "abc"};
    QTest::newRow("Enter adds the typed password")
        << "abc" << "enter" << int(QDialog::Accepted) << QStringList{"old", "abc"};
    QTest::newRow("Cancel adds nothing")
        << "abc" << "cancel" << int(QDialog::Rejected) << QStringList{"old"};
    QTest::newRow("Escape adds nothing")
        << "abc" << "escape" << int(QDialog::Rejected) << QStringList{"old"};
    // A result of -1 means the dialog must still be open: with nothing typed and nothing added,
    // Enter does not close it.
    QTest::newRow("Enter with nothing typed or added stays")
        << "" << "enter" << -1 << QStringList{"old"};
}

void DialogsTest::passwordCloses() {
    QFETCH(QString, typed);
    QFETCH(QString, action);
    QFETCH(int, result);
    QFETCH(QStringList, after);
    TSession session;
    session.AddPassword("old");
    TPasswordDialog dialog(session);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* password = Child<QLineEdit>(dialog, "password");
    QTest::keyClicks(password, typed);
    if (action == "ok") QTest::mouseClick(Child<QPushButton>(dialog, "ok"), Qt::LeftButton);
    if (action == "cancel") {
        QTest::mouseClick(Child<QPushButton>(dialog, "cancel"), Qt::LeftButton);
    }
    if (action == "enter") QTest::keyClick(password, Qt::Key_Return);
    if (action == "escape") QTest::keyClick(password, Qt::Key_Escape);
    // No QTRY here: closing must happen within the key press or click itself.
    QCOMPARE(dialog.isVisible(), result == -1);
    if (result != -1) QCOMPARE(dialog.result(), result);
    QCOMPARE(Passwords(session), after);
}

}  // namespace kestrow

KESTROW_QTEST_MAIN(dialogs_test, kestrow::DialogsTest)
#include "dialogs_test.moc"
