// What the grid's cells and columns show on real SQLite tables: column widths from the fields,
// binary data as its size, NULL apart from an empty text, and why typing into read-only records
// does nothing.
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "app/db_grid.h"
#include "app/db_navigator.h"
#include "sources/engine/sqlite_fixture.h"
#include "sources/engine/table.h"
#include "qtest_entry.h"

using namespace kestrow;

namespace {

// A table of the SQLite file shown in a grid with a navigator, open on its first record.
struct TableWindow {
    TableWindow(const std::string& sql, const std::string& tableName)
        : file(sql), table("tbTable", file.Database()) {
        table.SetTableName(tableName);
        source.SetDataSet(&table);
        navigator = new TDBNavigator(source, &window);
        grid = new TDBGrid(source, &window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(navigator);
        layout->addWidget(grid);
        grid->SetErrorHook([this](const std::exception& error) { errors << error.what(); });
        navigator->SetErrorHook([this](const std::exception& error) { errors << error.what(); });
        window.resize(1000, 400);
        window.show();
        QApplication::setActiveWindow(&window);
        table.Open();
    }
    QModelIndex Cell(int row, int column) const { return grid->model()->index(row, column); }
    QString Shown(int row, int column) const { return Cell(row, column).data().toString(); }
    int Width(int column) const { return grid->columnWidth(column); }
    // What the text takes in a cell of the grid, margins included.
    int TextWidth(const QString& text) const {
        const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid);
        return grid->fontMetrics().horizontalAdvance(text) + 2 * (margin + 1);
    }

    testing::SqliteFixture file;
    TTable table;
    TDataSource source;
    QWidget window;
    TDBNavigator* navigator;
    TDBGrid* grid;
    QStringList errors;
};

const std::string kWidths =
    "CREATE TABLE W (N SMALLINT PRIMARY KEY, TS TIMESTAMP, BODY TEXT);"
    "INSERT INTO W VALUES (7, '2022-01-05 18:01:01', printf('%.5000c', 'x'));"
    "INSERT INTO W VALUES (8, '2022-12-25 08:30:00', 'short');";

// Numbers wider than their types' usual widths, the widest further down.
const std::string kNumbers =
    "CREATE TABLE NUM (ID INTEGER PRIMARY KEY, R REAL, BIG BIGINT, NOTE TEXT);"
    "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 60) "
    "INSERT INTO NUM SELECT I, -7916092.123456789 * I, -9007199254740993 + I, 'n' FROM N;"
    "UPDATE NUM SET R = -1.234567890123e-300 WHERE ID = 60;";

const std::string kCells =
    "CREATE TABLE C (ID INTEGER PRIMARY KEY, B BLOB, S VARCHAR(10));"
    "INSERT INTO C VALUES (1, zeroblob(2048), NULL);"
    "INSERT INTO C VALUES (2, x'89504E470D0A1A0A', '');"
    "INSERT INTO C VALUES (3, NULL, 'text');"
    "INSERT INTO C VALUES (4, x'', 'a');";

}  // namespace

class GridCellsTest : public QObject {
    Q_OBJECT

  private slots:
    void columnsFitTheirFields();
    void columnWidthsFollowTheFontAndKeepTheUsersSizes();
    void numbersAreShownWhole();
    void blobAndNullCells_data();
    void blobAndNullCells();
    void editingNullStartsEmpty_data();
    void editingNullStartsEmpty();
    void readOnlyTypingSaysWhyOnce();
    void editableTableSaysNothing();
};

void GridCellsTest::columnsFitTheirFields() {
    TableWindow w(kWidths, "W");
    QCOMPARE(w.grid->model()->columnCount(), 3);
    const QHeaderView& header = *w.grid->horizontalHeader();
    // The short integer: its title fits, and it takes less than a default column would.
    QVERIFY(w.Width(0) >= header.sectionSizeHint(0));
    QVERIFY2(w.Width(0) < header.defaultSectionSize(), qPrintable(QString::number(w.Width(0))));
    // Every timestamp shows whole.
    for (int row = 0; row < w.grid->model()->rowCount(); ++row) {
        const QString shown = w.Shown(row, 1);
        QVERIFY(shown.contains(':'));
        QVERIFY2(w.Width(1) >= w.TextWidth(shown),
                 qPrintable(
                     QString("%1 < %2 for %3").arg(w.Width(1)).arg(w.TextWidth(shown)).arg(shown)));
    }
    QVERIFY(w.Width(0) < w.Width(1));
    // The long text is the widest, within its cap.
    QVERIFY(w.Width(2) > w.Width(1));
    const int character = std::max(w.grid->fontMetrics().averageCharWidth(),
                                   w.grid->fontMetrics().horizontalAdvance(QLatin1Char('0')));
    QVERIFY2(w.Width(2) <= (TDBGrid::kMostCharacters + 2) * character,
             qPrintable(QString::number(w.Width(2))));
    QVERIFY(w.Width(2) < w.grid->viewport()->width() / 2);
    QVERIFY(w.errors.isEmpty());
}

void GridCellsTest::columnWidthsFollowTheFontAndKeepTheUsersSizes() {
    TableWindow w(kWidths, "W");
    QHeaderView& header = *w.grid->horizontalHeader();
    for (int column = 0; column < 3; ++column) {
        QCOMPARE(header.sectionResizeMode(column), QHeaderView::Interactive);
    }
    // A larger font widens the columns.
    const int before = w.Width(1);
    QFont large = w.grid->font();
    large.setPointSizeF(large.pointSizeF() * 2);
    w.grid->setFont(large);
    QVERIFY2(w.Width(1) > before, qPrintable(QString("%1 -> %2").arg(before).arg(w.Width(1))));
    // A width the user gave stays while the records move and are read again.
    header.resizeSection(2, 555);
    w.table.MoveNext();
    w.source.NotifyDataChanged();
    QCOMPARE(w.Width(2), 555);
    // Another field list opens with its own widths.
    w.table.Close();
    w.file.Exec("CREATE TABLE V2 (A SMALLINT PRIMARY KEY, B TEXT, C TEXT)");
    w.table.SetTableName("V2");
    w.table.Open();
    QVERIFY(w.Width(2) != 555);
}

void GridCellsTest::numbersAreShownWhole() {
    TableWindow w(kNumbers, "NUM");
    const auto verifyWhole = [&w] {
        for (int row = 0; row < w.grid->model()->rowCount(); ++row) {
            for (int column : {1, 2}) {
                const QString shown = w.Shown(row, column);
                QVERIFY2(w.Width(column) >= w.TextWidth(shown),
                         qPrintable(QString("%1 < %2 for %3")
                                        .arg(w.Width(column))
                                        .arg(w.TextWidth(shown))
                                        .arg(shown)));
            }
        }
    };
    verifyWhole();
    // Further down, wider numbers widen the column.
    const int before = w.Width(1);
    w.table.MoveLast();
    verifyWhole();
    QVERIFY(w.Width(1) > before);
    // A width the user gave stays, also where a number is cut.
    w.grid->horizontalHeader()->resizeSection(1, 30);
    w.table.MoveFirst();
    w.source.NotifyDataChanged();
    QCOMPARE(w.Width(1), 30);
    QVERIFY(w.errors.isEmpty());
}

void GridCellsTest::blobAndNullCells_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("null");
    QTest::newRow("blob of 2,048 bytes") << 0 << 1 << "(BLOB, 2,048 bytes)" << false;
    QTest::newRow("PNG header") << 1 << 1 << "(BLOB, 8 bytes)" << false;
    QTest::newRow("empty blob") << 3 << 1 << "(BLOB, 0 bytes)" << false;
    QTest::newRow("NULL blob") << 2 << 1 << "(null)" << true;
    QTest::newRow("NULL text") << 0 << 2 << "(null)" << true;
    QTest::newRow("empty text") << 1 << 2 << "" << false;
    QTest::newRow("text") << 2 << 2 << "text" << false;
}

void GridCellsTest::blobAndNullCells() {
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(bool, null);
    TableWindow w(kCells, "C");
    QVERIFY(w.grid->model()->rowCount() >= 4);
    QTEST(w.Shown(row, column), "shown");
    const QModelIndex cell = w.Cell(row, column);
    // NULL greyed, an empty text as any other.
    QCOMPARE(cell.data(Qt::ForegroundRole).isValid(), null);
    QCOMPARE(cell.data(Qt::FontRole).value<QFont>().italic(), null);
    if (null) QCOMPARE(cell.data(Qt::EditRole).toString(), QString());
    // Binary data is not edited as text.
    const bool binary = column == 1 && !null;
    QCOMPARE(bool(cell.flags() & Qt::ItemIsEditable), column == 2 || column == 0);
    if (binary) QVERIFY(!cell.data(Qt::EditRole).toString().contains(QChar(0xFFFD)));
}

void GridCellsTest::editingNullStartsEmpty_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("null");
    QTest::addColumn<QString>("stored");
    QTest::newRow("nothing typed: still NULL") << "" << true << "";
    QTest::newRow("a text typed") << "abc" << false << "abc";
}

void GridCellsTest::editingNullStartsEmpty() {
    QFETCH(QString, typed);
    TableWindow w(kCells, "C");
    const QModelIndex cell = w.Cell(0, 2);
    w.grid->setFocus();
    w.grid->setCurrentIndex(cell);
    w.grid->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(w.grid->indexWidget(cell));
    QVERIFY(editor != nullptr);
    QCOMPARE(editor->text(), QString());
    editor->insert(typed);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    if (w.table.State() != TDataSetState::dsBrowse) w.table.Post();
    QVERIFY(w.errors.isEmpty());
    w.table.Close();
    w.table.Open();
    QCOMPARE(w.table.Fields(0).TextValue(), std::string("1"));
    QTEST(w.table.Fields(2).ValueIsNull(), "null");
    QTEST(QString::fromStdString(w.table.Fields(2).TextValue()), "stored");
}

void GridCellsTest::readOnlyTypingSaysWhyOnce() {
    TableWindow w(kCells + "CREATE VIEW CV AS SELECT ID, S FROM C;", "CV");
    QVERIFY(!w.table.CanModify());
    const QString reason = QString::fromStdString(w.table.ReadOnlyReason());
    QVERIFY(!reason.isEmpty());
    QCOMPARE(ReadOnlyNotice(w.table), reason);
    QSignalSpy notices(w.grid, &TDBGrid::notice);
    w.grid->setFocus();
    w.grid->setCurrentIndex(w.Cell(0, 1));
    QTest::keyClicks(w.grid, "ab");
    QTest::keyClick(w.grid, Qt::Key_F2);
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.at(0).at(0).toString(), reason);
    QCOMPARE(w.table.State(), TDataSetState::dsBrowse);
    // The navigator's editing buttons tell the same.
    QVERIFY(w.navigator->Button(TDBNavigator::nbEdit)->toolTip().contains(reason));
    QVERIFY(!w.navigator->Button(TDBNavigator::nbNext)->toolTip().contains(reason));
    // Moving to a record is no typing, and Ctrl+letter neither.
    QTest::keyClick(w.grid, Qt::Key_Down);
    QTest::keyClick(w.grid, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(notices.size(), 1);
    // Shown again, the records say it again once.
    w.table.Close();
    w.table.SetTableName("C");
    w.table.Open();
    QVERIFY(!w.navigator->Button(TDBNavigator::nbEdit)->toolTip().contains(reason));
    w.table.Close();
    w.table.SetTableName("CV");
    w.table.Open();
    w.grid->setCurrentIndex(w.Cell(0, 1));
    QTest::keyClicks(w.grid, "x");
    QCOMPARE(notices.size(), 2);
    QVERIFY(w.errors.isEmpty());
}

void GridCellsTest::editableTableSaysNothing() {
    TableWindow w(kCells, "C");
    QSignalSpy notices(w.grid, &TDBGrid::notice);
    w.grid->setFocus();
    // Typing on a text cell starts editing.
    w.grid->setCurrentIndex(w.Cell(2, 2));
    QTest::keyClicks(w.grid, "z");
    QCOMPARE(notices.size(), 0);
    auto* editor = qobject_cast<QLineEdit*>(w.grid->indexWidget(w.Cell(2, 2)));
    QVERIFY(editor != nullptr);
    QCOMPARE(editor->text(), QString("z"));
    QTest::keyClick(editor, Qt::Key_Escape);
    // A blob cell says why it is not edited, on every try.
    w.grid->setCurrentIndex(w.Cell(0, 1));
    QTest::keyClicks(w.grid, "zz");
    QCOMPARE(notices.size(), 2);
    QCOMPARE(notices.at(0).at(0).toString(),
             QString("Field 'B' holds binary data; it cannot be edited here"));
    QVERIFY(ReadOnlyNotice(w.table).isEmpty());
}

KESTROW_QTEST_MAIN(grid_cells_test, GridCellsTest)
#include "grid_cells_test.moc"
