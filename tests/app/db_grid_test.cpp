// The record grid on real datasets: what it shows, how it follows and moves the cursor, editing,
// deleting, and how little it reads of a large table.
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "app/db_grid.h"
#include "generate/memory_dataset.h"
#include "sources/engine/sqlite_fixture.h"
#include "sources/engine/table.h"
#include "qtest_entry.h"

using namespace kestrow;

namespace {

// "ID" 1..count and "NAME" "name<ID>", open on the first record.
std::unique_ptr<TMemoryDataSet> Numbered(int count) {
    auto data = std::make_unique<TMemoryDataSet>();
    data->DefineField("ID", TFieldType::ftInteger);
    data->DefineField("NAME", TFieldType::ftString, 20);
    for (int i = 1; i <= count; ++i) {
        data->AppendRecord({std::int64_t{i}, "name" + std::to_string(i)});
    }
    data->Open();
    return data;
}

// A grid of about `shown` rows (ten unless told) on the data source, shown.
struct GridWindow {
    explicit GridWindow(TDataSet* data, int shown = 10) {
        source.SetDataSet(data);
        grid = new TDBGrid(source, &window);
        other = new QLineEdit(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(other);
        layout->addWidget(grid);
        grid->setFixedHeight(grid->horizontalHeader()->sizeHint().height() +
                             shown * grid->verticalHeader()->defaultSectionSize() + 4);
        grid->SetConfirm([this](const QString& text) {
            asked << text;
            return answer;
        });
        grid->SetErrorHook([this](const std::exception& error) { errors << error.what(); });
        window.show();
        QApplication::setActiveWindow(&window);
    }
    QString Cell(int row, int column) const {
        return grid->model()->index(row, column).data().toString();
    }
    // The ID shown in the grid's current row.
    QString CurrentId() const { return Cell(grid->currentIndex().row(), 0); }
    // The IDs of all rows, top to bottom.
    std::vector<int> Ids() const {
        std::vector<int> ids;
        for (int row = 0; row < grid->model()->rowCount(); ++row) {
            ids.push_back(Cell(row, 0).toInt());
        }
        return ids;
    }

    TDataSource source;
    QWidget window;
    TDBGrid* grid;
    QLineEdit* other;
    QStringList asked;
    QStringList errors;
    bool answer = true;
};

// Plays `steps` on the grid and its dataset. Grid keys: d(own), u(p), n (page down), p (page
// up), e (Ctrl+End), h (Ctrl+Home); b and t: down (up) until the current row is the last (first)
// row shown. Dataset moves: N(ext), P(rior), L(ast), F(irst), M (to the middle).
void Play(const GridWindow& view, TDataSet& data, const QString& steps) {
    QTableView* grid = view.grid;
    for (const QChar step : steps) {
        switch (step.toLatin1()) {
            case 'd': QTest::keyClick(grid, Qt::Key_Down); break;
            case 'u': QTest::keyClick(grid, Qt::Key_Up); break;
            case 'n': QTest::keyClick(grid, Qt::Key_PageDown); break;
            case 'p': QTest::keyClick(grid, Qt::Key_PageUp); break;
            case 'e': QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier); break;
            case 'h': QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier); break;
            case 'b':
                while (grid->currentIndex().row() < grid->model()->rowCount() - 1) {
                    QTest::keyClick(grid, Qt::Key_Down);
                }
                break;
            case 't':
                while (grid->currentIndex().row() > 0) QTest::keyClick(grid, Qt::Key_Up);
                break;
            case 'N': data.MoveNext(); break;
            case 'P': data.MovePrior(); break;
            case 'L': data.MoveLast(); break;
            case 'F': data.MoveFirst(); break;
            case 'M': data.MoveToPlace(0.5); break;
        }
    }
}

// Checks that every row shown is shown whole: the view is not scrolled, the top row not cut.
void VerifyRowsWhole(const QTableView& grid) {
    const int rows = grid.model()->rowCount();
    if (rows == 0) return;
    QCOMPARE(grid.visualRect(grid.model()->index(0, 0)).top(), 0);
    QVERIFY2(grid.visualRect(grid.model()->index(rows - 1, 0)).bottom() < grid.viewport()->height(),
             qPrintable(QString::number(grid.viewport()->height())));
}

// Checks that the grid shows records following each other (IDs one apart), as many as fit
// unless the dataset has fewer, with the dataset's current record in the current row.
// `whole`: and that they are shown whole, as they are unless a test gave the grid more rows.
void VerifyWindow(const GridWindow& view, const TDataSet& data, int records, bool whole = true) {
    if (whole) VerifyRowsWhole(*view.grid);
    const int rows = view.grid->model()->rowCount();
    QCOMPARE(rows, std::min(view.grid->Model().Capacity(), records));
    for (int row = 1; row < rows; ++row) {
        QCOMPARE(view.Cell(row, 0).toInt(), view.Cell(row - 1, 0).toInt() + 1);
    }
    QCOMPARE(view.grid->currentIndex().row(), view.grid->Model().ActiveRow());
    QCOMPARE(view.CurrentId(), QString::fromStdString(data.Fields(0).TextValue()));
}

// Counts the moves of the cursor the grid makes itself while it reads its rows.
struct GridMoves : TDataSetObserver {
    GridMoves(TDataSet& data, const TDBGridModel& model) : data(data), model(model) {
        data.AddObserver(this);
    }
    ~GridMoves() override { data.RemoveObserver(this); }
    void DataSetScrolled(TDataSet&) override {
        if (model.Reading()) ++count;
    }
    TDataSet& data;
    const TDBGridModel& model;
    int count = 0;
};

// A memory dataset that cannot tell where a record between the ends stands.
class PlacelessDataSet : public TMemoryDataSet {
  protected:
    std::optional<TRecordPlace> DoPlace() const override { return std::nullopt; }
    bool DoMoveToPlace(double fraction) override { return TDataSet::DoMoveToPlace(fraction); }
};

// "ID" 1..count, open on the first record; without places when `placeless`.
std::unique_ptr<TMemoryDataSet> NumberedIds(int count, bool placeless) {
    std::unique_ptr<TMemoryDataSet> data;
    if (placeless) {
        data = std::make_unique<PlacelessDataSet>();
    } else {
        data = std::make_unique<TMemoryDataSet>();
    }
    data->DefineField("ID", TFieldType::ftInteger);
    for (int i = 1; i <= count; ++i) data->AppendRecord({std::int64_t{i}});
    data->Open();
    return data;
}

}  // namespace

class DBGridTest : public QObject {
    Q_OBJECT

  private slots:
    void showsFieldsAndFirstRecords();
    void emptyWithoutOpenDataSet();
    void followsAndMovesTheCursor_data();
    void followsAndMovesTheCursor();
    void editingPostsWhenLeavingTheRow();
    void wrongValueGoesToTheErrorHook();
    void editingKeepsTheWholeText_data();
    void editingKeepsTheWholeText();
    void readOnlyCellsAreNotEditable();
    void controlDeleteAsksFirst_data();
    void controlDeleteAsksFirst();
    void leavingCancelsUnchangedInsert_data();
    void leavingCancelsUnchangedInsert();
    void suspendedWhileWalking();
    void largeTableIsReadOnlyAroundTheCursor();
    void fullWindowNearTheEnd_data();
    void fullWindowNearTheEnd();
    void fullWindowAfterPostingAnInsert_data();
    void fullWindowAfterPostingAnInsert();
    void fullWindowAfterARunFromTheCurrentRecord_data();
    void fullWindowAfterARunFromTheCurrentRecord();
    void readsOnlyWhatTheWindowLacks_data();
    void readsOnlyWhatTheWindowLacks();
    void recordBarShowsThePlace_data();
    void recordBarShowsThePlace();
    void recordBarDraggedAndLetGo_data();
    void recordBarDraggedAndLetGo();
    void wheelOverTheRecordBarMovesRecords();
    void recordBarOnATable();
    void focusStaysInTheColumnAfterPosting_data();
    void focusStaysInTheColumnAfterPosting();
    void horizontalBarRunsWithTheColumns();
};

namespace {

// SQLite table T of `count` records with the even IDs 2, 4, ..., 2 * count, and a grid of about
// twenty rows on it.
struct EvenTable {
    explicit EvenTable(int count)
        : file("CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(20));"
               "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < " +
               std::to_string(count) + ") INSERT INTO T SELECT 2 * I, 'name' || I FROM N;"),
          table("tbTable", file.Database()) {
        table.SetTableName("T");
        view = std::make_unique<GridWindow>(&table, 20);
        table.Open();
    }
    // Checks that the grid shows a full window of records following each other, with the
    // dataset's current record in the current row.
    void VerifyFullWindow() const {
        VerifyRowsWhole(*view->grid);
        const std::vector<int> ids = view->Ids();
        QCOMPARE(static_cast<int>(ids.size()), view->grid->Model().Capacity());
        for (std::size_t i = 1; i < ids.size(); ++i) QCOMPARE(ids[i], ids[i - 1] + 2);
        QCOMPARE(view->grid->currentIndex().row(), view->grid->Model().ActiveRow());
        QCOMPARE(view->CurrentId(), QString::fromStdString(table.Fields(0).TextValue()));
    }

    testing::SqliteFixture file;
    TTable table;
    std::unique_ptr<GridWindow> view;
};

}  // namespace

void DBGridTest::showsFieldsAndFirstRecords() {
    auto data = Numbered(100);
    GridWindow view(data.get());
    QCOMPARE(view.grid->model()->columnCount(), 2);
    QCOMPARE(view.grid->model()->headerData(0, Qt::Horizontal).toString(), QString("ID"));
    QCOMPARE(view.grid->model()->headerData(1, Qt::Horizontal).toString(), QString("NAME"));
    const int rows = view.grid->model()->rowCount();
    QVERIFY2(rows >= 9 && rows <= 12, qPrintable(QString::number(rows)));
    QCOMPARE(view.Cell(0, 0), QString("1"));
    QCOMPARE(view.Cell(rows - 1, 1), QString("name%1").arg(rows));
    QCOMPARE(view.grid->currentIndex().row(), 0);
    QVERIFY(!view.grid->model()->headerData(0, Qt::Vertical).toString().isEmpty());
    QVERIFY(view.grid->model()->headerData(1, Qt::Vertical).toString().isEmpty());
    // The cursor was put back on the first record, at the start.
    QCOMPARE(data->CurrentIndex(), 0);
    QVERIFY(data->AtStart());
}

void DBGridTest::emptyWithoutOpenDataSet() {
    auto data = Numbered(5);
    GridWindow view(data.get());
    data->Close();
    QCOMPARE(view.grid->model()->rowCount(), 0);
    QCOMPARE(view.grid->model()->columnCount(), 0);
    data->Open();
    QCOMPARE(view.grid->model()->columnCount(), 2);
    QCOMPARE(view.grid->model()->rowCount(), 5);
    view.source.SetDataSet(nullptr);
    QCOMPARE(view.grid->model()->rowCount(), 0);
}

void DBGridTest::followsAndMovesTheCursor_data() {
    QTest::addColumn<QString>("steps");  // grid keys (d u n p e h) or dataset moves (N P L F)
    QTest::addColumn<int>("record");     // index of the current record afterwards
    QTest::newRow("down") << "ddd" << 3;
    QTest::newRow("down past the rows shown") << QString(30, 'd') << 30;
    QTest::newRow("down and up past the top") << QString(30, 'd') + QString(25, 'u') << 5;
    QTest::newRow("page down and back") << "np" << 0;
    QTest::newRow("pages down and back, past the rows") << "nnnpdpp" << 1;
    QTest::newRow("ctrl+end") << "e" << 99;
    QTest::newRow("ctrl+end, up") << "euu" << 97;
    QTest::newRow("ctrl+end, ctrl+home") << "eh" << 0;
    QTest::newRow("dataset next") << "NNNN" << 4;
    QTest::newRow("dataset next past the rows") << QString(15, 'N') << 15;
    QTest::newRow("dataset last, prior") << "LPP" << 97;
    QTest::newRow("dataset last, first") << "LF" << 0;
    QTest::newRow("up at the start stays") << "uu" << 0;
    QTest::newRow("down at the end stays") << "edd" << 99;
}

void DBGridTest::followsAndMovesTheCursor() {
    QFETCH(QString, steps);
    auto data = Numbered(100);
    GridWindow view(data.get());
    Play(view, *data, steps);
    QTEST(static_cast<int>(data->CurrentIndex()), "record");
    // Rows next to each other are records next to each other, a full window of them.
    VerifyWindow(view, *data, 100);
}

void DBGridTest::editingPostsWhenLeavingTheRow() {
    auto data = Numbered(20);
    GridWindow view(data.get());
    const QModelIndex cell = view.grid->model()->index(0, 1);
    view.grid->setCurrentIndex(cell);
    view.grid->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(view.grid->indexWidget(cell));
    QVERIFY(editor != nullptr);
    editor->setText("changed");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();  // the delegate commits the typed text queued
    QCOMPARE(data->State(), TDataSetState::dsEdit);
    QCOMPARE(view.grid->model()->headerData(0, Qt::Vertical).toString(), QString("I"));
    QTest::keyClick(view.grid, Qt::Key_Down);
    QCOMPARE(data->State(), TDataSetState::dsBrowse);
    QCOMPARE(data->CurrentIndex(), 1);
    data->MoveFirst();
    QCOMPARE(data->Fields(1).TextValue(), std::string("changed"));
    QCOMPARE(view.Cell(0, 1), QString("changed"));
}

void DBGridTest::wrongValueGoesToTheErrorHook() {
    auto data = Numbered(3);
    GridWindow view(data.get());
    QVERIFY(!view.grid->model()->setData(view.grid->model()->index(0, 0), "not a number"));
    QCOMPARE(view.errors.size(), 1);
    QCOMPARE(data->Fields(0).TextValue(), std::string("1"));
}

void DBGridTest::editingKeepsTheWholeText_data() {
    QTest::addColumn<int>("type");  // a TFieldType
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("typed");  // added at the end of the editor's text
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("error");
    const auto memo = static_cast<int>(TFieldType::ftMemo);
    const auto string = static_cast<int>(TFieldType::ftString);
    const QByteArray longText(40000, 'x');
    const QByteArray nul("a\0b", 3);
    const QByteArray pastShown = QByteArray(9000, 'y');
    QTest::newRow("memo past a line edit's limit, unchanged")
        << memo << longText << "" << longText << "";
    QTest::newRow("memo past a line edit's limit, typed at the end")
        << memo << longText << "!" << longText + "!"
        << "";
    QTest::newRow("string holding NUL") << string << nul << "!" << nul + "!"
                                        << "";
    QTest::newRow("string past what a string field shows")
        << string << pastShown << "!" << pastShown + "!"
        << "";
    QTest::newRow("lines and tabs")
        << memo << QByteArray("a\r\nb\tc") << "!" << QByteArray("a\r\nb\tc!") << "";
    QTest::newRow("bytes that are not text")
        << memo << QByteArray("caf\xE9") << "!" << QByteArray("caf\xE9")
        << "Field 'V' holds bytes that are not text; it cannot be edited here";
    QTest::newRow("text too long for the editor")
        << memo << QByteArray(100001, 'z') << "!" << QByteArray(100001, 'z')
        << "Field 'V' holds a text too long to be edited in the grid";
}

void DBGridTest::editingKeepsTheWholeText() {
    QFETCH(int, type);
    QFETCH(QByteArray, value);
    QFETCH(QString, typed);
    QFETCH(QString, error);
    TMemoryDataSet data;
    data.DefineField("V", static_cast<TFieldType>(type), 20000);
    data.AppendRecord({value.toStdString()});
    data.Open();
    GridWindow view(&data);
    // A long text shows its start only.
    QVERIFY(view.Cell(0, 0).size() <= 1001);
    const QModelIndex cell = view.grid->model()->index(0, 0);
    view.grid->setCurrentIndex(cell);
    view.grid->edit(cell);
    if (auto* editor = qobject_cast<QLineEdit*>(view.grid->indexWidget(cell))) {
        editor->end(false);
        editor->insert(typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    QCOMPARE(view.errors, error.isEmpty() ? QStringList() : QStringList{error});
    if (data.State() != TDataSetState::dsBrowse) data.Post();
    TFieldData stored;
    QVERIFY(data.Fields(0).ReadData(stored));
    QTEST(QByteArray(stored.bytes.data(), static_cast<qsizetype>(stored.bytes.size())), "stored");
}

void DBGridTest::readOnlyCellsAreNotEditable() {
    auto data = Numbered(3);
    data->SetReadOnly(true);
    GridWindow view(data.get());
    QVERIFY(!(view.grid->model()->flags(view.grid->model()->index(0, 0)) & Qt::ItemIsEditable));
}

void DBGridTest::controlDeleteAsksFirst_data() {
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("left");
    QTest::addColumn<QString>("firstShown");
    QTest::newRow("OK deletes") << true << 4 << "2";
    QTest::newRow("Cancel keeps") << false << 5 << "1";
}

void DBGridTest::controlDeleteAsksFirst() {
    QFETCH(bool, answer);
    auto data = Numbered(5);
    GridWindow view(data.get());
    view.answer = answer;
    QTest::keyClick(view.grid, Qt::Key_Delete);  // without Ctrl: nothing
    QVERIFY(view.asked.isEmpty());
    QTest::keyClick(view.grid, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(view.asked, QStringList{"Delete record?"});
    QTEST(static_cast<int>(data->RecordCount()), "left");
    QTEST(view.Cell(0, 0), "firstShown");
    QTEST(view.grid->model()->rowCount(), "left");
    QCOMPARE(view.CurrentId(), QString::fromStdString(data->Fields(0).TextValue()));
}

void DBGridTest::leavingCancelsUnchangedInsert_data() {
    QTest::addColumn<bool>("typed");
    QTest::addColumn<TDataSetState>("state");
    QTest::addColumn<int>("rows");
    QTest::newRow("unchanged: cancelled") << false << TDataSetState::dsBrowse << 3;
    QTest::newRow("changed: kept") << true << TDataSetState::dsInsert << 4;
}

void DBGridTest::leavingCancelsUnchangedInsert() {
    QFETCH(bool, typed);
    auto data = Numbered(3);
    GridWindow view(data.get());
    QVERIFY(QTest::qWaitForWindowActive(&view.window));
    view.grid->setFocus();
    data->MoveNext();
    data->Insert();
    QCOMPARE(view.grid->model()->rowCount(), 4);
    QCOMPARE(view.grid->Model().ActiveRow(), 1);
    QCOMPARE(view.grid->model()->headerData(1, Qt::Vertical).toString(), QString("*"));
    if (typed) data->Fields(1).SetValue(std::string("new"));
    view.other->setFocus();
    QTEST(data->State(), "state");
    QTEST(view.grid->model()->rowCount(), "rows");
    QCOMPARE(view.CurrentId(), QString::fromStdString(data->Fields(0).TextValue()));
}

void DBGridTest::suspendedWhileWalking() {
    auto data = Numbered(1000);
    GridWindow view(data.get());
    const std::int64_t before = view.grid->Model().RecordsRead();
    view.grid->SetUpdatesSuspended(true);
    for (int i = 0; i < 500; ++i) {
        data->MoveNext();
        if (i % 10 == 0) view.grid->ShowCurrentRecord();
    }
    // One record read for each time the grid was brought to the cursor, none per step.
    QCOMPARE(view.grid->Model().RecordsRead() - before, 50);
    QCOMPARE(view.CurrentId(), QString("492"));
    view.grid->SetUpdatesSuspended(false);
    QCOMPARE(view.CurrentId(), QString("501"));
    QCOMPARE(view.grid->model()->rowCount(), view.grid->Model().Capacity());
}

void DBGridTest::largeTableIsReadOnlyAroundTheCursor() {
    testing::SqliteFixture file(
        "CREATE TABLE BIG (ID INTEGER PRIMARY KEY, NAME VARCHAR(20));"
        "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 200000) "
        "INSERT INTO BIG SELECT I, 'name' || I FROM N;");
    TTable table("tbTable", file.Database());
    table.SetTableName("BIG");
    GridWindow view(&table);
    table.Open();
    const TDBGridModel& model = view.grid->Model();
    QVERIFY2(model.RecordsRead() <= 2 * model.Capacity(),
             qPrintable(QString::number(model.RecordsRead())));
    QCOMPARE(view.Cell(0, 0), QString("1"));
    QCOMPARE(view.grid->model()->rowCount(), model.Capacity());
    QVERIFY(table.AtStart());

    const std::int64_t beforeLast = model.RecordsRead();
    table.MoveLast();
    QCOMPARE(view.CurrentId(), QString("200000"));
    QVERIFY(model.RecordsRead() - beforeLast <= 2 * model.Capacity());
    QVERIFY(table.AtEnd());

    const std::int64_t beforeUp = model.RecordsRead();
    for (int i = 0; i < 3; ++i) QTest::keyClick(view.grid, Qt::Key_Up);
    QCOMPARE(view.CurrentId(), QString("199997"));
    QVERIFY(model.RecordsRead() - beforeUp <= 3 * 2);
    QVERIFY(view.grid->model()->rowCount() <= model.Capacity());
}

void DBGridTest::fullWindowNearTheEnd_data() {
    QTest::addColumn<QString>("steps");  // L: dataset last; e: Ctrl+End; h: Ctrl+Home; u: up
    QTest::addColumn<int>("id");         // of the current record afterwards
    QTest::addColumn<int>("fromBottom");  // rows below the current one
    QTest::newRow("dataset last") << "L" << 200 << 0;
    QTest::newRow("ctrl+end") << "e" << 200 << 0;
    QTest::newRow("last, up") << "Lu" << 198 << 1;
    QTest::newRow("last, five up") << "Luuuuu" << 190 << 5;
    QTest::newRow("ctrl+end, ctrl+home, last") << "ehL" << 200 << 0;
}

void DBGridTest::fullWindowNearTheEnd() {
    QFETCH(QString, steps);
    EvenTable data(100);
    QVERIFY(data.view->grid->Model().Capacity() >= 18);
    Play(*data.view, data.table, steps);
    data.VerifyFullWindow();
    if (QTest::currentTestFailed()) return;
    QTEST(data.view->CurrentId().toInt(), "id");
    QCOMPARE(data.view->Ids().back(), 200);
    const int rows = data.view->grid->model()->rowCount();
    QTEST(rows - 1 - data.view->grid->currentIndex().row(), "fromBottom");
    QVERIFY(data.view->grid->Model().EndShown());
    // Reading the rows above left the cursor where it was, at the end after Last.
    QCOMPARE(data.table.AtEnd(), steps.endsWith('L') || steps.endsWith('e'));
    QVERIFY(!data.table.AtStart());
    // Paging up from there reads each record passed once, not the window again at every step.
    const std::int64_t before = data.view->grid->Model().RecordsRead();
    for (int i = 0; i < 3; ++i) QTest::keyClick(data.view->grid, Qt::Key_PageUp);
    const std::int64_t read = data.view->grid->Model().RecordsRead() - before;
    QVERIFY2(read <= 3 * rows, qPrintable(QString::number(read)));
    data.VerifyFullWindow();
}

void DBGridTest::fullWindowAfterPostingAnInsert_data() {
    QTest::addColumn<int>("before");  // ID of the record the new one is inserted before
    QTest::addColumn<int>("id");      // of the new record
    QTest::addColumn<bool>("last");   // whether the new record sorts last
    QTest::newRow("new last record, inserted at the end") << 200 << 1001 << true;
    QTest::newRow("new last record, inserted at the top") << 2 << 1001 << true;
    QTest::newRow("in the middle, where inserted") << 100 << 99 << false;
    QTest::newRow("in the middle, after the rows shown") << 2 << 151 << false;
}

void DBGridTest::fullWindowAfterPostingAnInsert() {
    QFETCH(int, before);
    QFETCH(int, id);
    QFETCH(bool, last);
    EvenTable data(100);
    while (data.table.Fields(0).TextValue() != std::to_string(before)) data.table.MoveNext();
    const int row = data.view->grid->currentIndex().row();
    data.table.Insert();
    QCOMPARE(data.view->grid->currentIndex().row(), row);
    data.table.Fields(0).SetValue(std::int64_t{id});
    data.table.Fields(1).SetValue(std::string("new"));
    data.table.Post();
    QCOMPARE(data.view->CurrentId(), QString::number(id));
    QCOMPARE(data.view->Cell(data.view->grid->currentIndex().row(), 1), QString("new"));
    const std::vector<int> ids = data.view->Ids();
    QCOMPARE(static_cast<int>(ids.size()), data.view->grid->Model().Capacity());
    QVERIFY(std::is_sorted(ids.begin(), ids.end()));
    QCOMPARE(data.view->grid->currentIndex().row(), data.view->grid->Model().ActiveRow());
    if (last) {
        // The window ends at the new record.
        QCOMPARE(ids.back(), id);
        QCOMPARE(data.view->grid->currentIndex().row(), static_cast<int>(ids.size()) - 1);
    } else if (id == before - 1) {
        // Posted where it was inserted: the rows stay where they were.
        QCOMPARE(data.view->grid->currentIndex().row(), row);
    }
}

void DBGridTest::fullWindowAfterARunFromTheCurrentRecord_data() {
    QTest::addColumn<int>("start");  // ID of the record the run starts from
    QTest::newRow("near the end") << 190;
    QTest::newRow("last record") << 200;
    QTest::newRow("in the middle") << 100;
    QTest::newRow("first record") << 2;
}

void DBGridTest::fullWindowAfterARunFromTheCurrentRecord() {
    QFETCH(int, start);
    EvenTable data(100);
    while (data.table.Fields(0).TextValue() != std::to_string(start)) {
        QTest::keyClick(data.view->grid, Qt::Key_Down);
    }
    const std::vector<int> shown = data.view->Ids();
    const int row = data.view->grid->currentIndex().row();
    // A run as the window makes it: the grid is suspended and brought to the cursor now and then;
    // the cursor walks to the end and goes back to its bookmark.
    const TMark mark = data.table.MarkRecord();
    data.view->grid->SetUpdatesSuspended(true);
    data.view->source.SetScrollingHeld(true);
    for (int i = 0; !data.table.AtEnd(); ++i) {
        data.table.MoveNext();
        if (i % 7 == 0) {
            data.view->source.FlushScrolled();
            data.view->grid->ShowCurrentRecord();
        }
    }
    data.view->grid->ShowCurrentRecord();
    data.table.ReturnToMark(mark);
    data.view->source.SetScrollingHeld(false);
    data.view->grid->SetUpdatesSuspended(false);
    data.VerifyFullWindow();
    if (QTest::currentTestFailed()) return;
    QCOMPARE(data.view->CurrentId(), QString::number(start));
    // The rows are those shown before the run, the current one in its place.
    QCOMPARE(data.view->Ids(), shown);
    QCOMPARE(data.view->grid->currentIndex().row(), row);
}

void DBGridTest::readsOnlyWhatTheWindowLacks_data() {
    QTest::addColumn<QString>("before");  // steps (see Play) before the move watched
    QTest::addColumn<QString>("move");
    // The most moves the grid makes and records it reads: `fixed` plus, with `page`, a page of
    // rows (what the window holds).
    QTest::addColumn<int>("moves");
    QTest::addColumn<int>("reads");
    QTest::addColumn<bool>("page");
    QTest::newRow("next past the last row") << "b" << "N" << 2 << 2 << false;
    QTest::newRow("prior before the first row") << "nnnt" << "P" << 2 << 2 << false;
    QTest::newRow("up past the first row") << "nnnt" << "u" << 0 << 1 << false;
    QTest::newRow("page up after last") << "L" << "p" << 0 << 0 << true;
    QTest::newRow("last") << "" << "L" << 1 << 0 << true;
    QTest::newRow("first after last") << "L" << "F" << 0 << 0 << true;
    QTest::newRow("to the middle") << "" << "M" << 0 << 0 << true;
    QTest::newRow("to the middle from the last row") << "b" << "M" << 1 << 0 << true;
    QTest::newRow("five rows more") << "" << "G" << 7 << 5 << false;
    QTest::newRow("five rows more after last") << "L" << "G" << 8 << 5 << false;
    QTest::newRow("posting a change") << "nnd" << "E" << 1 << 1 << true;
}

void DBGridTest::readsOnlyWhatTheWindowLacks() {
    QFETCH(QString, before);
    QFETCH(QString, move);
    QFETCH(bool, page);
    auto data = Numbered(100);
    GridWindow view(data.get());
    Play(view, *data, before);
    TDBGridModel& model = view.grid->Model();
    const int capacity = model.Capacity();
    GridMoves counter(*data, model);
    const std::int64_t readBefore = model.RecordsRead();
    if (move == "G") {
        model.SetCapacity(capacity + 5);
    } else if (move == "E") {
        data->Edit();
        data->Fields(1).SetValue(std::string("changed"));
        data->Post();
    } else {
        Play(view, *data, move);
    }
    const int pageRows = page ? capacity : 0;
    QFETCH(int, moves);
    QVERIFY2(counter.count <= moves + pageRows, qPrintable(QString::number(counter.count)));
    QFETCH(int, reads);
    const std::int64_t read = model.RecordsRead() - readBefore;
    QVERIFY2(read <= reads + pageRows, qPrintable(QString::number(read)));
    VerifyWindow(view, *data, 100, move != "G");
}

void DBGridTest::recordBarShowsThePlace_data() {
    QTest::addColumn<bool>("placeless");  // a dataset that cannot tell places between the ends
    QTest::addColumn<QString>("steps");    // see Play
    QTest::addColumn<int>("value");        // of the bar, out of TDBGrid::kBarRange
    QTest::newRow("first record") << false << "" << 0;
    QTest::newRow("second record") << false << "N" << 10;
    QTest::newRow("middle") << false << "M" << 500;
    QTest::newRow("last record") << false << "L" << 1000;
    QTest::newRow("last but one") << false << "LP" << 990;
    QTest::newRow("first again, stepped to") << false << "NP" << 0;
    QTest::newRow("without places: first record") << true << "" << 0;
    QTest::newRow("without places: between") << true << "N" << 500;
    QTest::newRow("without places: first, stepped to") << true << "NP" << 0;
    QTest::newRow("without places: last record") << true << "L" << 1000;
    QTest::newRow("without places: last but one") << true << "LP" << 500;
    QTest::newRow("without places: last, stepped to") << true << "LPN" << 1000;
}

void DBGridTest::recordBarShowsThePlace() {
    QFETCH(bool, placeless);
    QFETCH(QString, steps);
    auto data = NumberedIds(101, placeless);
    GridWindow view(data.get());
    Play(view, *data, steps);
    const QScrollBar& bar = view.grid->RecordBar();
    QCOMPARE(bar.objectName(), QString("recordBar"));
    QCOMPARE(bar.minimum(), 0);
    QCOMPARE(bar.maximum(), TDBGrid::kBarRange);
    QTEST(bar.value(), "value");
}

namespace {

// Where the parts of a scroll bar are drawn.
QRect BarPart(const QScrollBar& bar, QStyle::SubControl part) {
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    option.upsideDown = bar.invertedAppearance();
    return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, part, &bar);
}

}  // namespace

void DBGridTest::recordBarDraggedAndLetGo_data() {
    QTest::addColumn<bool>("placeless");
    QTest::addColumn<double>("to");  // where the thumb's middle is dragged: 0 top, 1 bottom
    QTest::addColumn<int>("record");  // index of the current record afterwards; -1: the middle
    QTest::newRow("to the middle") << false << 0.5 << -1;
    QTest::newRow("to the bottom") << false << 1.2 << 100;
    QTest::newRow("without places: to the middle") << true << 0.5 << 0;
    QTest::newRow("without places: to the bottom") << true << 1.2 << 100;
}

void DBGridTest::recordBarDraggedAndLetGo() {
    QFETCH(bool, placeless);
    QFETCH(double, to);
    auto data = NumberedIds(101, placeless);
    GridWindow view(data.get());
    QVERIFY(QTest::qWaitForWindowExposed(&view.window));
    QScrollBar& bar = view.grid->RecordBar();
    const QRect thumb = BarPart(bar, QStyle::SC_ScrollBarSlider);
    const QRect groove = BarPart(bar, QStyle::SC_ScrollBarGroove);
    QVERIFY(thumb.isValid() && groove.height() > 4 * thumb.height());
    const int y = groove.top() + static_cast<int>(to * groove.height());
    QTest::mousePress(&bar, Qt::LeftButton, {}, thumb.center());
    for (int step = 1; step <= 4; ++step) {
        const int at = thumb.center().y() + (y - thumb.center().y()) * step / 4;
        QTest::mouseMove(&bar, QPoint(thumb.center().x(), at));
    }
    // While dragged, the thumb follows the mouse and the cursor stays.
    QVERIFY(bar.isSliderDown());
    QVERIFY2(bar.sliderPosition() > TDBGrid::kBarRange / 3,
             qPrintable(QString::number(bar.sliderPosition())));
    QCOMPARE(data->CurrentIndex(), 0);
    QCOMPARE(view.CurrentId(), QString("1"));
    const int letGo = bar.sliderPosition();
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(thumb.center().x(), y));
    QFETCH(int, record);
    if (record < 0) {
        // Let go in the middle: the record at that place of the way, shown by the grid and the bar.
        QVERIFY2(letGo > 400 && letGo < 600, qPrintable(QString::number(letGo)));
        QCOMPARE(data->CurrentIndex(), std::lround(letGo / 10.0));
        QCOMPARE(bar.value(), static_cast<int>(data->CurrentIndex()) * 10);
    } else {
        QCOMPARE(static_cast<int>(data->CurrentIndex()), record);
        QCOMPARE(bar.value(), record == 0 ? 0 : TDBGrid::kBarRange);
    }
    QCOMPARE(bar.sliderPosition(), bar.value());
    VerifyWindow(view, *data, 101);
}

void DBGridTest::wheelOverTheRecordBarMovesRecords() {
    auto data = Numbered(100);
    GridWindow view(data.get());
    QScrollBar& bar = view.grid->RecordBar();
    const QPoint inside = bar.rect().center();
    QWheelEvent down(inside, bar.mapToGlobal(inside), {}, QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&bar, &down);
    // Three records on, as over the rows; not a jump to another place of the way.
    QCOMPARE(data->CurrentIndex(), 3);
    QCOMPARE(bar.value(), 30);
    VerifyWindow(view, *data, 100);
}

void DBGridTest::recordBarOnATable() {
    EvenTable data(100);
    QScrollBar& bar = data.view->grid->RecordBar();
    QCOMPARE(bar.value(), 0);
    data.table.MoveNext();
    // The second of a hundred records, by number or by the key's range.
    QVERIFY2(bar.value() > 0 && bar.value() < 50, qPrintable(QString::number(bar.value())));
    // Let go in the middle: one move to the record at the middle of the key's range.
    bar.setSliderDown(true);
    bar.setSliderPosition(TDBGrid::kBarRange / 2);
    QCOMPARE(data.table.Fields(0).TextValue(), std::string("4"));
    bar.setSliderDown(false);
    const int id = std::stoi(data.table.Fields(0).TextValue());
    QVERIFY2(id >= 90 && id <= 110, qPrintable(QString::number(id)));
    QVERIFY2(std::abs(bar.value() - TDBGrid::kBarRange / 2) <= 50,
             qPrintable(QString::number(bar.value())));
    data.VerifyFullWindow();
    data.table.MoveLast();
    QCOMPARE(bar.value(), TDBGrid::kBarRange);
}

namespace {

// SQLite table P of people "n01".."n30" (ID 1..30, CITY "c<ID>"), indexed by NAME, in a grid of
// about ten rows; ordered by NAME when `ordered`.
struct PeopleTable {
    explicit PeopleTable(bool ordered)
        : file("CREATE TABLE P (ID INTEGER PRIMARY KEY, NAME VARCHAR(20), CITY VARCHAR(20));"
               "CREATE INDEX P_NAME ON P (NAME);"
               "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 30) "
               "INSERT INTO P SELECT I, printf('n%02d', I), 'c' || I FROM N;"),
          table("tbTable", file.Database()) {
        table.SetTableName("P");
        if (ordered) table.SetIndexFieldNames("NAME");
        view = std::make_unique<GridWindow>(&table);
        table.Open();
    }
    // Types `text` into the cell and presses Enter: the record is changed, not yet posted.
    void Type(int row, int column, const QString& text) {
        QTableView& grid = *view->grid;
        const QModelIndex cell = grid.model()->index(row, column);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(cell).center());
        QCoreApplication::processEvents();
        grid.edit(cell);
        auto* editor = qobject_cast<QLineEdit*>(grid.indexWidget(cell));
        QVERIFY(editor != nullptr);
        editor->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();  // the delegate commits the typed text queued
        QCOMPARE(table.State(), TDataSetState::dsEdit);
    }
    QString Current(int column) const { return QString::fromStdString(table.Fields(column).TextValue()); }

    testing::SqliteFixture file;
    TTable table;
    std::unique_ptr<GridWindow> view;
};

}  // namespace

void DBGridTest::focusStaysInTheColumnAfterPosting_data() {
    QTest::addColumn<bool>("ordered");
    QTest::addColumn<int>("column");    // of the cell edited in row 2 (NAME "n03")
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("clicked");    // row clicked after Enter; -1: Down pressed instead
    QTest::addColumn<int>("clickedColumn");
    QTest::addColumn<QString>("name");  // of the record current afterwards
    QTest::newRow("down") << false << 2 << "Dublin 4" << -1 << 2 << "n04";
    QTest::newRow("click in the same column") << false << 2 << "Dublin 4" << 6 << 2 << "n07";
    QTest::newRow("click in another column") << false << 2 << "Dublin 4" << 5 << 1 << "n06";
    QTest::newRow("click above") << false << 1 << "m" << 0 << 1 << "n01";
    // The record posted moves to its place in the order, the rows with it.
    QTest::newRow("ordered: down after the record moved down")
        << true << 1 << "n075" << -1 << 1 << "n08";
    QTest::newRow("ordered: click after the record moved down")
        << true << 1 << "n075" << 5 << 1 << "n06";
    QTest::newRow("ordered: click after the record moved out of sight")
        << true << 1 << "n99" << 6 << 2 << "n07";
    QTest::newRow("ordered: click after the record moved up")
        << true << 1 << "n00" << 7 << 1 << "n08";
    QTest::newRow("ordered: the same column on a record that stays")
        << true << 2 << "Dublin 4" << 4 << 2 << "n05";
}

void DBGridTest::focusStaysInTheColumnAfterPosting() {
    QFETCH(bool, ordered);
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(int, clicked);
    QFETCH(int, clickedColumn);
    PeopleTable data(ordered);
    QTableView& grid = *data.view->grid;
    QVERIFY(grid.model()->rowCount() >= 8);
    data.Type(2, column, typed);
    if (QTest::currentTestFailed()) return;
    if (clicked < 0) {
        QTest::keyClick(&grid, Qt::Key_Down);
    } else {
        const QRect cell = grid.visualRect(grid.model()->index(clicked, clickedColumn));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    }
    QCoreApplication::processEvents();
    QCOMPARE(data.table.State(), TDataSetState::dsBrowse);
    QTEST(data.Current(1), "name");
    // The focus is on that record's row, in the column the user was in.
    QCOMPARE(grid.currentIndex().row(), data.view->grid->Model().ActiveRow());
    QCOMPARE(grid.currentIndex().column(), clickedColumn);
    QTEST(grid.currentIndex().siblingAtColumn(1).data().toString(), "name");
    QVERIFY(data.view->errors.isEmpty());
    // Text typed next goes into that column.
    data.Type(grid.currentIndex().row(), clickedColumn, "x");
    if (QTest::currentTestFailed()) return;
    data.table.Post();
    QCOMPARE(data.Current(clickedColumn), QString("x"));
    // The change was posted to the record it was typed into.
    data.table.MoveFirst();
    while (data.Current(0) != "3") data.table.MoveNext();
    QCOMPARE(data.Current(column), typed);
}

namespace {

// Drags the thumb of the bar by `dx` pixels.
void DragThumb(QScrollBar& bar, int dx) {
    const QPoint from = BarPart(bar, QStyle::SC_ScrollBarSlider).center();
    QTest::mousePress(&bar, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 4; ++step) {
        QTest::mouseMove(&bar, from + QPoint(dx * step / 4, 0));
    }
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, from + QPoint(dx, 0));
}

}  // namespace

void DBGridTest::horizontalBarRunsWithTheColumns() {
    auto data = std::make_unique<TMemoryDataSet>();
    for (int c = 0; c < 20; ++c) data->DefineField("F" + std::to_string(c), TFieldType::ftInteger);
    for (int i = 0; i < 50; ++i) data->AppendRecord(std::vector<TFieldValue>(20, std::int64_t{i}));
    data->Open();
    GridWindow view(data.get());
    view.window.resize(500, view.window.height());
    QVERIFY(QTest::qWaitForWindowExposed(&view.window));
    QScrollBar& bar = *view.grid->horizontalScrollBar();
    QVERIFY(bar.isVisible() && bar.maximum() > 2);
    const QRect groove = BarPart(bar, QStyle::SC_ScrollBarGroove);
    // The first column shown, and the thumb's middle from 0 (left) to 1 (right).
    const auto firstShown = [&] { return view.grid->columnAt(0); };
    const auto thumbAt = [&] {
        const QRect thumb = BarPart(bar, QStyle::SC_ScrollBarSlider);
        return double(thumb.center().x() - groove.left()) / groove.width();
    };
    QCOMPARE(firstShown(), 0);
    QVERIFY2(thumbAt() < 0.3, qPrintable(QString::number(thumbAt())));
    // Dragged right, later columns come; dragged left, the first ones again.
    DragThumb(bar, groove.width() / 2);
    const int later = firstShown();
    QVERIFY2(later > 2, qPrintable(QString::number(later)));
    QVERIFY(thumbAt() > 0.4);
    DragThumb(bar, -groove.width() / 4);
    QVERIFY2(firstShown() > 0 && firstShown() < later, qPrintable(QString::number(firstShown())));
    DragThumb(bar, -groove.width());
    QCOMPARE(firstShown(), 0);
    QVERIFY(thumbAt() < 0.3);
    // The bar and the columns shown stay together while the records move.
    DragThumb(bar, groove.width());
    QTest::keyClick(view.grid, Qt::Key_Down);
    QTest::keyClick(view.grid, Qt::Key_PageDown);
    QCOMPARE(firstShown() > 0, thumbAt() > 0.3);
    QCOMPARE(bar.value() == 0, firstShown() == 0);
}

KESTROW_QTEST_MAIN(db_grid_test, DBGridTest)
#include "db_grid_test.moc"
