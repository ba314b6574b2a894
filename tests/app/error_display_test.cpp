// The error box: its period, the engine's and the transport's entries as details, and the box
// itself.
#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <stdexcept>

#include "app/error_display.h"
#include "generate/errors.h"
#include "sources/remote/remote_errors.h"
#include "qtest_entry.h"

using TError = std::shared_ptr<const std::exception>;
// Registers the shared error pointer as a metatype so it can travel through a QTest data column;
// the macro stands at global scope.
Q_DECLARE_METATYPE(TError)

namespace kestrow {

namespace {

// Records what a display produced; count grows by one per call, so a second Show would show up as
// 2.
struct TShown {
    QString title;
    QString text;
    QString details;
    int count = 0;
};

}  // namespace

class ErrorDisplayTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void periodRule_data();
    void periodRule();
    void shown_data();
    void shown();
    void defaultBox();
};

void ErrorDisplayTest::initTestCase() {
    // Both the hook and the default box are expected to take this name as their title.
    QCoreApplication::setApplicationName(QStringLiteral("Kestrow"));
}

void ErrorDisplayTest::periodRule_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");

    // A period is added after a letter, a digit, a slash, a colon or a non-ASCII letter, and
    // withheld after closing punctuation, a quote, a blank, a comma, a hyphen or a line break.
    QTest::newRow("letter") << "No fields selected" << "No fields selected.";
    QTest::newRow("digit") << "Error on line 3" << "Error on line 3.";
    QTest::newRow("period") << "Done." << "Done.";
    QTest::newRow("exclamation mark") << "Stop!" << "Stop!";
    QTest::newRow("closing parenthesis") << "failed (19)" << "failed (19)";
    QTest::newRow("single quote") << "Cannot connect to database 'G'"
                                  << "Cannot connect to database 'G'";
    QTest::newRow("double quote") << "near \"x\"" << "near \"x\"";
    QTest::newRow("blank") << "trailing " << "trailing ";
    QTest::newRow("comma, just before the period") << "a," << "a,";
    QTest::newRow("hyphen, just before the period") << "a-" << "a-";
    QTest::newRow("slash, just after the period") << "a/" << "a/.";
    QTest::newRow("colon") << "Field: x:" << "Field: x:.";
    QTest::newRow("line break") << "two\nlines\n" << "two\nlines\n";
    QTest::newRow("letter outside ASCII") << QStringLiteral("Größe") << QStringLiteral("Größe.");
    QTest::newRow("one character") << "x" << "x.";
    QTest::newRow("only a period") << "." << ".";
    // An empty message has no last character to follow; a lone period would tell nothing.
    QTest::newRow("empty") << "" << "";
}

void ErrorDisplayTest::periodRule() {
    QFETCH(QString, message);
    QFETCH(QString, expected);
    QCOMPARE(ErrorBoxText(message), expected);
}

void ErrorDisplayTest::shown_data() {
    QTest::addColumn<TError>("error");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("details");

    // The shown text is the exception's message under the period rule.
    QTest::newRow("the program's own")
        << TError(std::make_shared<EInvalidOp>("No fields selected")) << "No fields selected."
        << QString();
    QTest::newRow("a component's, no period after a quote")
        << TError(std::make_shared<EDatabaseError>("tbTable: No index for fields 'CITY'"))
        << "tbTable: No index for fields 'CITY'" << QString();
    // Each engine entry becomes one details line built from its two numbers as "[a/b] message",
    // joined by line breaks, so {19, 1555, ...} yields "[19/1555] UNIQUE constraint failed: t.id".
    QTest::newRow("SQLite engine with the script's line")
        << TError(std::make_shared<EDBEngineError>(
               "UNIQUE constraint failed: t.id",
               std::vector<TDBError>{{19, 1555, "UNIQUE constraint failed: t.id", ""},
                                     {0, 3, "Error on line 3", ""}}))
        << "UNIQUE constraint failed: t.id."
        << "[19/1555] UNIQUE constraint failed: t.id\n[0/3] Error on line 3";
    // An entry with an SQL state shows that state alone in the brackets, "[23505] ...", while the
    // next entry, without one, falls back to its two numbers; the main text gets no period after
    // its closing quote.
    QTest::newRow("engine with an SQL state")
        << TError(std::make_shared<EDBEngineError>(
               "duplicate key value violates unique constraint \"t_pkey\"",
               std::vector<TDBError>{
                   {0, 0, "duplicate key value violates unique constraint \"t_pkey\"", "23505"},
                   {0, 7, "Error on line 7", ""}}))
        << "duplicate key value violates unique constraint \"t_pkey\""
        << "[23505] duplicate key value violates unique constraint \"t_pkey\"\n"
           "[0/7] Error on line 7";
    // An engine error with no entries gets empty details.
    QTest::newRow("engine without entries")
        << TError(std::make_shared<EDBEngineError>("Unknown database", std::vector<TDBError>{}))
        << "Unknown database." << QString();
    // The lambda runs at once; the shown text follows the amended message, not the one given at
    // construction.
    QTest::newRow("message amended on the way up") << [] {
        auto error = std::make_shared<EDatabaseError>("No value for parameter 'x'");
        error->SetMessage(error->Message() + ". Error on line 2");
        return TError(error);
    }() << "No value for parameter 'x'. Error on line 2." << QString();
    // The message bytes are read as UTF-8, as the expected text shows.
    QTest::newRow("UTF-8 message") << TError(std::make_shared<EDatabaseError>(
                                          "Tabelle \xe2\x80\x9eKunden\xe2\x80\x9c fehlt"))
                                   << QStringLiteral("Tabelle „Kunden“ fehlt.") << QString();
    // A transport error's own strings become the details verbatim, and its message already ends in
    // a period, so none is added.
    QTest::newRow("transport with its own words")
        << TError(std::make_shared<ETransportError>(
               "Cannot connect to 127.0.0.1:2110: the connection was refused.",
               std::vector<std::string>{"failed to connect to all addresses; last error: "
                                        "UNKNOWN: ipv4:127.0.0.1:2110: Connection refused"}))
        << "Cannot connect to 127.0.0.1:2110: the connection was refused."
        << "failed to connect to all addresses; last error: UNKNOWN: ipv4:127.0.0.1:2110: "
           "Connection refused";
    // A plain standard exception shows its what() text under the period rule, with no details.
    QTest::newRow("from elsewhere")
        << TError(std::make_shared<std::runtime_error>("out of range")) << "out of range."
        << QString();
}

void ErrorDisplayTest::shown() {
    QFETCH(TError, error);
    QFETCH(QString, text);
    QFETCH(QString, details);
    TShown shown;
    TErrorDisplay display;
    // The hook replaces the box; each call overwrites shown and adds one to count.
    display.SetHook([&shown](const QString& title, const QString& text, const QString& details) {
        shown = {title, text, details, shown.count + 1};
    });
    display.Show(*error);
    QCOMPARE(shown.count, 1);
    QCOMPARE(shown.title, QStringLiteral("Kestrow"));
    QCOMPARE(shown.text, text);
    QCOMPARE(shown.details, details);
}

// Without a hook: a modal box with the error icon and only an OK button; a "<" in a message is
// text, not markup.
void ErrorDisplayTest::defaultBox() {
    TShown shown;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    Qt::TextFormat format = Qt::AutoText;
    // The box is modal, so the checks are queued on a zero-delay timer that runs once its event
    // loop starts; they record what the box shows and click OK to close it.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        icon = box->icon();
        buttons = box->standardButtons();
        format = box->textFormat();
        shown = {box->windowTitle(), box->text(), box->detailedText(), 1};
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    const EDBEngineError error("near \"<\": syntax error",
                               {{1, 1, "near \"<\": syntax error", ""}, {0, 2, "Error on line 2", ""}});
    // A temporary display with no hook set falls back to the message box.
    TErrorDisplay().Show(error);
    QCOMPARE(shown.count, 1);
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(shown.title, QStringLiteral("Kestrow"));
    QCOMPARE(shown.text, QStringLiteral("near \"<\": syntax error."));
    QCOMPARE(shown.details, QStringLiteral("[1/1] near \"<\": syntax error\n[0/2] Error on line 2"));
}

}  // namespace kestrow

KESTROW_QTEST_MAIN(error_display_test, kestrow::ErrorDisplayTest)
#include "error_display_test.moc"
