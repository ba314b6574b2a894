// Editing dates and times in the record grid: the grid shows the locale's short date, whose
// two-digit year hides the century, while the cell editor shows and reads the year in full, so
// that an edit keeps every part of the value the user did not change.
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "app/cell_date_text.h"
#include "app/db_grid.h"
#include "generate/datetime_text.h"
#include "generate/memory_dataset.h"
#include "sources/engine/sqlite_fixture.h"
#include "sources/engine/table.h"
#include "qtest_entry.h"

using namespace kestrow;

namespace {

// "yyyy-mm-dd", optionally followed by " hh:nn:ss" and ".zzz"; an empty text is no value.
TFieldValue Iso(const QString& text) {
    // An empty text yields a default-constructed value; the rows whose grid shows "(null)" count
    // on it being no value, and Text turns it into "(null)".
    if (text.isEmpty()) return {};
    // Built once for all rows. Groups 1 to 3 are the date, 4 to 6 the time and 7 the milliseconds;
    // absent optional groups capture empty text, which toInt reads as 0, so "2099-12-31" becomes
    // midnight with 0 ms.
    static const QRegularExpression form(
        R"(^(\d{4})-(\d\d)-(\d\d)(?: (\d\d):(\d\d):(\d\d)(?:\.(\d{3}))?)?$)");
    const QRegularExpressionMatch match = form.match(text);
    // qFatal ends the whole test run, so a mistyped table entry cannot pass as a refused edit.
    if (!match.hasMatch()) qFatal("bad test value %s", qPrintable(text));
    const auto part = [&match](int i) { return match.captured(i).toInt(); };
    // "2099-06-01 00:00:00.500" gives the days of that date and EncodeTime(0, 0, 0, 500) for the
    // time.
    return TDateTimeValue{EncodeDate(part(1), part(2), part(3)),
                          EncodeTime(part(4), part(5), part(6), part(7))};
}

// Any name other than "date" and "time", "datetime" included, falls through to ftDateTime.
TFieldType TypeNamed(const QString& name) {
    if (name == "date") return TFieldType::ftDate;
    if (name == "time") return TFieldType::ftTime;
    return TFieldType::ftDateTime;
}

// The dataset's settings: the defaults (the C locale's "m/d/yy", 12-hour clock) with another short
// date pattern.
std::shared_ptr<const TTextFormats> FormatsWith(const QString& shortDate) {
    // Only the short date pattern changes; the time format and everything else stay at the
    // defaults, which the rows' "10:11:12 pm" texts rely on.
    TFormatSettings settings;
    settings.ShortDatePattern = shortDate.toStdString();
    return std::make_shared<const TTextFormats>(settings);
}

// One record with "ID" and the field "V" of the given type and value, in a grid that is shown.
struct DateGrid {
    // Fields are defined and the formats set before the record is appended and the dataset opened,
    // so the value is kept in V's type and shown with `shortDate` from the start. The grid is a
    // child of `window`, which owns it.
    DateGrid(TFieldType type, const TFieldValue& value, const QString& shortDate) {
        data.DefineField("ID", TFieldType::ftInteger);
        data.DefineField("V", type);
        data.SetTextFormats(FormatsWith(shortDate));
        data.AppendRecord({std::int64_t{1}, value});
        data.Open();
        source.SetDataSet(&data);
        grid = new TDBGrid(source, &window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(grid);
        // Errors from the grid reach `errors` instead of escaping, so a refused text can be
        // compared as a message.
        grid->SetErrorHook([this](const std::exception& error) { errors << error.what(); });
        window.show();
    }
    // Row 0 is the only record and column 1 is V.
    QModelIndex Cell() const { return grid->model()->index(0, 1); }
    QString Shown() const { return Cell().data().toString(); }
    // Opens the cell's editor and returns it.
    QLineEdit* Edit() {
        grid->setCurrentIndex(Cell());
        grid->edit(Cell());
        // Null when the delegate did not open a QLineEdit; every caller checks that.
        return qobject_cast<QLineEdit*>(grid->indexWidget(Cell()));
    }
    // Types `text` over the editor's text, commits it and posts the record.
    void Type(QLineEdit& editor, const QString& text) {
        // setText replaces the whole editor text rather than inserting at the cursor.
        editor.setText(text);
        QTest::keyClick(&editor, Qt::Key_Return);
        QCoreApplication::processEvents();  // the delegate commits the typed text queued
        // Typing back the unchanged text leaves the dataset browsing, and then there is nothing to
        // post.
        if (data.State() != TDataSetState::dsBrowse) data.Post();
    }
    TFieldValue Stored() const {
        // A field without data yields the default value, which Text shows as "(null)".
        TFieldData read;
        if (!data.FieldNamed("V").ReadData(read)) return {};
        // Date and time fields are read through the same member, so all three field types compare
        // the same way.
        return read.dateTime;
    }

    TMemoryDataSet data;
    TDataSource source;
    QWidget window;
    TDBGrid* grid;
    QStringList errors;
};

// A row of string columns.
void AddRow(const char* name, const QStringList& columns) {
    // The list must give one string for each column the _data function added, in the same order.
    QTestData& row = QTest::newRow(name);
    for (const QString& column : columns) row << column;
}

// Writes every part down to the milliseconds, so a comparison also sees a lost century or a
// dropped ".345"; a value holding anything but a TDateTimeValue makes std::get throw.
QString Text(const TFieldValue& value) {
    if (IsNullValue(value)) return "(null)";
    const auto dateTime = std::get<TDateTimeValue>(value);
    const TCivilDate date = DecodeDate(dateTime.days);
    const TTimeOfDay time = DecodeTime(dateTime.msecs);
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", date.year, date.month, date.day,
                             time.hour, time.minute, time.second, time.msec);
}

}  // namespace

class GridDateEditTest : public QObject {
    Q_OBJECT

  private slots:
    void editorShowsTheYearInFull_data();
    void editorShowsTheYearInFull();
    void editKeepsWhatWasNotTouched_data();
    void editKeepsWhatWasNotTouched();
    void newRecordTakesTheTypedDate();
    void tableFileKeepsTheCentury();
    void editingPatterns_data();
    void editingPatterns();
};

void GridDateEditTest::editorShowsTheYearInFull_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("shortDate");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");   // in the grid
    QTest::addColumn<QString>("editor");  // in the cell editor
    // 2099 and 1999 both show "12/31/99" in the grid; only the editor tells them apart.
    AddRow("2099", {"date", "m/d/yy", "2099-12-31", "12/31/99", "12/31/2099"});
    AddRow("1999", {"date", "m/d/yy", "1999-12-31", "12/31/99", "12/31/1999"});
    AddRow("1900", {"date", "m/d/yy", "1900-01-01", "1/1/00", "1/1/1900"});
    AddRow("2000", {"date", "m/d/yy", "2000-01-01", "1/1/00", "1/1/2000"});
    // Year 99 keeps its four digits in the editor as "0099", so it is not read back as 2099.
    AddRow("year 99", {"date", "m/d/yy", "0099-12-31", "12/31/99", "12/31/0099"});
    // The milliseconds show neither in the grid nor in the editor, yet the unchanged commit must
    // keep them.
    AddRow("timestamp", {"datetime", "m/d/yy", "2099-12-31 22:11:12.345", "12/31/99 10:11:12 pm",
                         "12/31/2099 10:11:12 pm"});
    // A timestamp at midnight shows only its date.
    AddRow("timestamp at midnight",
           {"datetime", "m/d/yy", "1950-06-01 00:00:00", "6/1/50", "6/1/1950"});
    // A time field hides its date part, which must survive a commit as well.
    AddRow("time", {"time", "m/d/yy", "2099-12-31 10:11:12", "10:11:12 am", "10:11:12 am"});
    AddRow("four-digit locale", {"date", "dd.mm.yyyy", "2099-12-31", "31.12.2099", "31.12.2099"});
    // Month names become numbers in the editor, as the "month names" row of editingPatterns
    // expects.
    AddRow("month names", {"date", "dd-mmm-yy", "2099-12-31", "31-Dec-99", "31-12-2099"});
    AddRow("quoted letters",
           {"date", "d 'de' mm 'de' yy", "2099-12-31", "31 de 12 de 99", "31 de 12 de 2099"});
    AddRow("no value", {"date", "m/d/yy", "", "(null)", ""});
}

void GridDateEditTest::editorShowsTheYearInFull() {
    QFETCH(QString, type);
    QFETCH(QString, shortDate);
    QFETCH(QString, value);
    DateGrid view(TypeNamed(type), Iso(value), shortDate);
    QTEST(view.Shown(), "shown");
    QLineEdit* editor = view.Edit();
    QVERIFY(editor != nullptr);
    QTEST(editor->text(), "editor");
    // Leaving the editor as it was changes nothing.
    view.Type(*editor, editor->text());
    QCOMPARE(view.data.State(), TDataSetState::dsBrowse);
    QCOMPARE(Text(view.Stored()), Text(Iso(value)));
    QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
}

void GridDateEditTest::editKeepsWhatWasNotTouched_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("shortDate");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");  // the value afterwards
    QTest::addColumn<QString>("shown");   // in the grid afterwards
    QTest::addColumn<QString>("error");   // the message of a refused text, else empty
    AddRow("day of 2099",
           {"date", "m/d/yy", "2099-12-31", "12/30/2099", "2099-12-30", "12/30/99", ""});
    AddRow("day of 1900", {"date", "m/d/yy", "1900-01-01", "1/2/1900", "1900-01-02", "1/2/00", ""});
    // Only the day changes; the time and the ".345" the editor never showed are kept.
    AddRow("timestamp's day: time and milliseconds kept",
           {"datetime", "m/d/yy", "2099-12-31 22:11:12.345", "12/30/2099 10:11:12 pm",
            "2099-12-30 22:11:12.345", "12/30/99 10:11:12 pm", ""});
    // A typed time carries whole seconds, so changing the time resets the milliseconds to .000.
    AddRow("timestamp's time",
           {"datetime", "m/d/yy", "2099-12-31 22:11:12.345", "12/31/2099 3:04:05 am",
            "2099-12-31 03:04:05.000", "12/31/99 3:04:05 am", ""});
    // The editor text has no time here, yet the half second after midnight is kept.
    AddRow("timestamp at midnight and a half second: the day",
           {"datetime", "m/d/yy", "2099-06-01 00:00:00.500", "6/2/2099", "2099-06-02 00:00:00.500",
            "6/2/99", ""});
    // The date part of a time field, never shown, is kept; the milliseconds become .000 since the
    // time was typed.
    AddRow("time: the second", {"time", "m/d/yy", "2099-12-31 10:11:12.345", "10:11:13 am",
                                "2099-12-31 10:11:13.000", "10:11:13 am", ""});
    AddRow("date pattern with blanks",
           {"datetime", "yyyy. mm. dd.", "2099-12-31 10:11:12", "2099. 12. 30. 10:11:12 am",
            "2099-12-30 10:11:12.000", "2099. 12. 30. 10:11:12 am", ""});
    AddRow("month names",
           {"date", "dd-mmm-yy", "2099-12-31", "30-12-2099", "2099-12-30", "30-Dec-99", ""});
    // Four digits are taken as written: "0099" is year 99, not 2099.
    AddRow("year 99 in four digits",
           {"date", "m/d/yy", "2099-12-31", "12/30/0099", "0099-12-30", "12/30/99", ""});
    // In each refused row the stored value and the grid stay as they were, and one message reaches
    // the error hook.
    AddRow("two-digit year refused",
           {"date", "m/d/yy", "2099-12-31", "12/30/99", "2099-12-31", "12/31/99",
            "'12/30/99' is not a valid date: write the year with four digits"});
    AddRow("one-digit year refused",
           {"datetime", "m/d/yy", "2099-12-31 10:00:00", "1/1/5 10:00:00 am", "2099-12-31 10:00:00",
            "12/31/99 10:00:00 am",
            "'1/1/5 10:00:00 am' is not a valid date: write the year with four digits"});
    AddRow("day that does not exist", {"date", "m/d/yy", "2099-12-31", "2/30/2099", "2099-12-31",
                                       "12/31/99", "'2/30/2099' is not a valid value"});
    AddRow("hour out of range",
           {"datetime", "m/d/yy", "2099-12-31", "12/31/2099 24:00", "2099-12-31", "12/31/99",
            "'12/31/2099 24:00' is not a valid value"});
    AddRow("date without a year", {"date", "m/d/yy", "2099-12-31", "12/30", "2099-12-31",
                                   "12/31/99", "'12/30' is not a valid value"});
    // A year too large for a number gets the general message, not the four-digit one.
    AddRow("huge year", {"date", "m/d/yy", "2099-12-31", "12/30/99999999999999999999", "2099-12-31",
                         "12/31/99", "'12/30/99999999999999999999' is not a valid value"});
    // Emptying the editor stores no value; Iso("") gives the default, which Text shows as
    // "(null)".
    AddRow("emptied: no value", {"date", "m/d/yy", "2099-12-31", "", "", "(null)", ""});
}

void GridDateEditTest::editKeepsWhatWasNotTouched() {
    QFETCH(QString, type);
    QFETCH(QString, shortDate);
    QFETCH(QString, value);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, error);
    DateGrid view(TypeNamed(type), Iso(value), shortDate);
    QLineEdit* editor = view.Edit();
    QVERIFY(editor != nullptr);
    view.Type(*editor, typed);
    // Exactly the one expected message, or none at all.
    QCOMPARE(view.errors, error.isEmpty() ? QStringList() : QStringList{error});
    // Refused or not, the record is back in browse state afterwards.
    QCOMPARE(view.data.State(), TDataSetState::dsBrowse);
    QCOMPARE(Text(view.Stored()), Text(Iso(stored)));
    QTEST(view.Shown(), "shown");
}

void GridDateEditTest::newRecordTakesTheTypedDate() {
    DateGrid view(TFieldType::ftDateTime, Iso("2099-12-31"), "m/d/yy");
    view.data.Insert();
    QLineEdit* editor = view.Edit();
    QVERIFY(editor != nullptr);
    // The inserted record's V starts without a value, so its editor is empty.
    QCOMPARE(editor->text(), QString());
    view.Type(*editor, "2/29/2004 1:02:03 pm");
    QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
    // The leap day is accepted and "1:02:03 pm" is stored as 13:02:03.
    QCOMPARE(Text(view.Stored()), Text(Iso("2004-02-29 13:02:03")));
}

void GridDateEditTest::tableFileKeepsTheCentury() {
    testing::SqliteFixture file(
        "CREATE TABLE T (ID INTEGER PRIMARY KEY, D DATE, TS TIMESTAMP);"
        "INSERT INTO T VALUES (1, '2099-12-31', '2099-12-31 22:11:12.345');");
    // A real SQLite table, where D and TS are read from and written back as text.
    TTable table("tbTable", file.Database());
    table.SetTableName("T");
    TDataSource source;
    source.SetDataSet(&table);
    QWidget window;
    auto* grid = new TDBGrid(source, &window);
    (new QVBoxLayout(&window))->addWidget(grid);
    QStringList errors;
    grid->SetErrorHook([&errors](const std::exception& error) { errors << error.what(); });
    window.show();
    table.Open();
    // The day of each cell changes; the century, the time and its milliseconds stay.
    for (const auto& [column, typed] :
         {std::pair{1, "12/30/2099"}, std::pair{2, "12/30/2099 10:11:12 pm"}}) {
        const QModelIndex cell = grid->model()->index(0, column);
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(cell));
        QVERIFY(editor != nullptr);
        editor->setText(typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    table.Post();
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    // Both stored texts keep "2099" and the time with its milliseconds, although the grid showed
    // only "99".
    QCOMPARE(file.Scalar("SELECT D || ' / ' || TS FROM T"),
             std::string("2099-12-30 / 2099-12-30 22:11:12.345"));
    // After the post the grid shows the short date again, two-digit year and all.
    QCOMPARE(grid->model()->index(0, 1).data().toString(), QString("12/30/99"));
}

void GridDateEditTest::editingPatterns_data() {
    QTest::addColumn<QString>("shortDate");
    QTest::addColumn<QString>("editing");
    // The expected rows: an unquoted two-digit year becomes "yyyy", month names become "mm", and a
    // pattern without a year gets one added.
    AddRow("C locale", {"m/d/yy", "m/d/yyyy"});
    AddRow("already four digits", {"dd.mm.yyyy", "dd.mm.yyyy"});
    // Upper-case "YY" becomes lower-case "yyyy", while "DD" and "MM" keep their case.
    AddRow("upper case", {"DD/MM/YY", "DD/MM/yyyy"});
    AddRow("month names", {"d mmmm yy", "d mm yyyy"});
    AddRow("day names stay", {"ddd dd/mm/yy", "ddd dd/mm/yyyy"});
    // Only the leading unquoted "yy" widens; the y's in single and double quotes are literal text.
    AddRow("quoted y stays", {"yy' yy'\"y\"mm/dd", "yyyy' yy'\"y\"mm/dd"});
    // After an unterminated quote the rest stays literal, so its "y" is not widened.
    AddRow("unterminated quote", {"m/d/yy 'y", "m/d/yyyy 'y"});
    AddRow("designator stays", {"m/d/yy AMPM", "m/d/yyyy AMPM"});
    AddRow("no year", {"m/d", "m/d/yyyy"});
    // A pattern that has only a year gets "/d/m" after it, and the empty pattern gets "/d/m/yyyy".
    AddRow("only a year", {"yy", "yyyy/d/m"});
    AddRow("empty", {"", "/d/m/yyyy"});
}

void GridDateEditTest::editingPatterns() {
    QFETCH(QString, shortDate);
    // EditingDatePattern takes and returns std::string.
    QTEST(QString::fromStdString(EditingDatePattern(shortDate.toStdString())), "editing");
}

KESTROW_QTEST_MAIN(grid_date_edit_test, GridDateEditTest)
#include "grid_date_edit_test.moc"
