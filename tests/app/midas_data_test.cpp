// The remote data of the "Midas" page against the real kestrow-appserver over loopback: opening a
// provider into cdClient, its order, the update buttons, Apply and Cancel Updates, the reconcile
// box and write-through mode; the grid after each change of the rows, refused rows marked in it,
// and the question before changes not yet applied would be dropped.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <stdexcept>

#include "app/db_grid.h"
#include "app/db_grid_model.h"
#include "app/db_navigator.h"
#include "app/main_form.h"
#include "app/text_list_box.h"
#include "generate/test_support.h"
#include "grid_mirror.h"
#include "midas_window.h"
#include "script_target_window.h"
#include "sources/engine/query.h"
#include "sources/engine/sqlite_fixture.h"
#include "sources/engine/table.h"
#include "qtest_entry.h"

namespace kestrow {

namespace {

using testing::RecordTexts;
using Window = testing::TMidasWindow;
using testing::TGridMirror;

constexpr const char* kSchema =
    "CREATE TABLE person(id INTEGER PRIMARY KEY, name VARCHAR(20), city VARCHAR(20), born DATE,"
    " score REAL, amount NUMERIC(10,2), active BOOLEAN, note TEXT, seen TIMESTAMP);";

// Delivered in this order; by name then city (letter case counting): 4, 2, 5, 3, 1.
constexpr const char* kRows =
    "DELETE FROM person;"
    "INSERT INTO person VALUES"
    " (1, 'b', 'Oslo', '1970-03-05', 1.5, 12.25, 1, 'first', '2020-02-29 13:45:10'),"
    " (2, 'B', 'Rome', NULL, -2, 0.5, 0, NULL, NULL),"
    " (3, 'a', 'Oslo', '2001-12-31', NULL, NULL, NULL, 'O''Brien', '1999-12-31 23:59:59'),"
    " (4, 'A', 'Rome', '1999-01-01', 3.25, 100, 1, '', '2000-01-01 00:00:00'),"
    " (5, 'a', 'Bonn', '1980-07-14', 0, -7.75, 0, 'last', NULL);";

constexpr const char* kRefused =
    "Record not found or changed by another user\r\nModify of a row of person (id=3)";

std::string ServerClasses() {
    return "[class Kestrow.Open]\nCLSID=3d9a1f60-7b2c-4e8d-a5f1-0c6e2b4d8a01\nKIND=appserver\n"
           "LOGIN=none\n\n"
           "[provider Kestrow.Open/People]\nALIAS=DEMO\nTABLE=person\nKEY=id\n\n"
           "[provider Kestrow.Open/Cities]\nALIAS=DEMO\n"
           "SQL=SELECT city, count(*) AS n FROM person GROUP BY city ORDER BY city\n"
           "READ ONLY=yes\n";
}

// One column of every record, in the dataset's order.
QStringList Column(TDataSet& dataSet, const char* field) {
    QStringList values;
    for (dataSet.MoveFirst(); !dataSet.AtEnd(); dataSet.MoveNext()) {
        values << QString::fromStdString(dataSet.FieldNamed(field).TextValue());
    }
    return values;
}

void MoveToId(TDataSet& dataSet, int id) {
    for (dataSet.MoveFirst(); !dataSet.AtEnd(); dataSet.MoveNext()) {
        if (dataSet.FieldNamed("id").TextValue() == std::to_string(id)) return;
    }
    qFatal("no row %d", id);
}

// Changes the name of a row and posts it, as the grid does.
void SetName(TDataSet& dataSet, int id, const std::string& name) {
    MoveToId(dataSet, id);
    dataSet.Edit();
    dataSet.FieldNamed("name").SetValue(name);
    dataSet.Post();
}

const QStringList kNames{"b", "B", "a", "A", "a"};
const QString kCurrent = QString(QChar(0x25B6));

// The row indicators with the current record's at `row` and no other.
QStringList CurrentAt(int row, int rows) {
    QStringList indicators;
    for (int i = 0; i < rows; ++i) indicators << (i == row ? kCurrent : QString());
    return indicators;
}

}  // namespace

class MidasDataTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::SqliteFixture> data_;
    std::unique_ptr<testing::TRegisteredServer> server_;
    std::unique_ptr<QTemporaryDir> config_;

    std::string Name(int id) const {
        return data_->Scalar("SELECT name FROM person WHERE id = " + std::to_string(id));
    }
    // A window connected to the test server, with People open in cdClient.
    void OpenPeople(Window& w) {
        w.Connect({}, server_->Port());
        w.DoubleClickProvider("People");
        QVERIFY(w.form.ClientDataSet().Active());
        QCOMPARE(w.errors, QStringList{});
    }
    static TDBGridModel& Model(Window& w) { return w.Find<TDBGrid>("dgGrid")->Model(); }
    static TDBNavigator& Navigator(Window& w) { return *w.Find<TDBNavigator>("nvNavigator"); }

  private slots:
    void initTestCase() {
        data_ = std::make_unique<testing::SqliteFixture>(kSchema);
        server_ = std::make_unique<testing::TRegisteredServer>(
            "[DEMO]\nDRIVER=SQLITE\nPATH=" + data_->Path() + "\n", ServerClasses());
    }
    void cleanupTestCase() { server_.reset(); }

    // Every case starts from the same rows and from settings of its own.
    void init() {
        data_->Exec(kRows);
        config_ = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", config_->path().toUtf8());
    }

    // Skip and update on a provider find rows by the provider's key: the script loads twice into
    // a copy of the table, and a row changed at the source in between arrives. A provider without
    // a key is refused before a file is made.
    void generateFindsRowsByTheProvidersKey_data() {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("error");
        QTest::newRow("People, keyed by id") << "People" << "";
        QTest::newRow("Cities, without a key")
            << "Cities"
            << "On conflict skip and update need key fields for the provider Cities, which has no "
               "key.";
    }
    void generateFindsRowsByTheProvidersKey() {
        QFETCH(QString, provider);
        QFETCH(QString, error);
        Window w;
        w.Connect({}, server_->Port());
        w.DoubleClickProvider(provider);
        testing::ChooseTarget(w.form, "SQLite", {2, true, 0, "update", ""});
        QTemporaryDir out;
        const std::string file = out.filePath("people.sql").toStdString();
        testing::Generate(w.form, file, "person");
        QCOMPARE(w.errors.join('\n'), error);
        if (!error.isEmpty()) {
            QVERIFY(!QFile::exists(QString::fromStdString(file)));
            return;
        }
        const char* rows = "SELECT group_concat(quote(id) || quote(name) || quote(born) ||"
                           " quote(amount) || quote(note), ';') FROM (SELECT * FROM person"
                           " ORDER BY id)";
        testing::SqliteFixture copy(kSchema);
        copy.Exec(testing::ReadBytes(file));
        QCOMPARE(copy.Scalar(rows), data_->Scalar(rows));
        data_->Exec("UPDATE person SET name = 'changed' WHERE id = 3");
        w.DoubleClickProvider(provider);
        testing::Generate(w.form, file, "person");
        copy.Exec(testing::ReadBytes(file));
        QCOMPARE(copy.Scalar(rows), data_->Scalar(rows));
        QCOMPARE(copy.Scalar("SELECT name FROM person WHERE id = 3"), std::string("changed"));
    }

    // With no item to take: the message with -1; cdClient stays closed and its order cleared.
    void doubleClickOnAnEmptyList() {
        Window w;
        w.ShowMidasPage();
        w.Find<QLineEdit>("edOrder")->setText("name");
        w.Click("cmApplyOrder");
        QCOMPARE(w.form.ClientDataSet().IndexFieldNames(), std::string("name"));
        auto* list = w.Find<TTextListBox>("lbProvList");
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
        QApplication::processEvents();
        QCOMPARE(w.errors, QStringList{"List index out of bounds (-1)"});
        QVERIFY(!w.form.ClientDataSet().Active());
        QCOMPARE(w.form.ClientDataSet().IndexFieldNames(), std::string());
    }

    // Fields and values as the engine gives them for the same table or statement.
    void openAsTheEngineGivesThem_data() {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("sql");
        QTest::newRow("table") << "People"
                               << "person"
                               << "";
        QTest::newRow("statement")
            << "Cities"
            << ""
            << "SELECT city, count(*) AS n FROM person GROUP BY city ORDER BY city";
    }
    void openAsTheEngineGivesThem() {
        QFETCH(QString, provider);
        QFETCH(QString, table);
        QFETCH(QString, sql);
        Window w;
        w.Connect({}, server_->Port());
        QCOMPARE(w.Items("lbProvList"), (QStringList{"People", "Cities"}));
        w.DoubleClickProvider(provider);
        QCOMPARE(w.errors, QStringList{});
        TvgClientDataSet& remote = w.form.ClientDataSet();
        QVERIFY(remote.Active());
        QCOMPARE(remote.ProviderName(), provider.toStdString());
        // On the first record: the navigator cannot go back.
        QVERIFY(remote.AtStart());
        QVERIFY(!w.Find<TDBNavigator>("nvNavigator")->Button(TDBNavigator::nbPrior)->isEnabled());
        QVERIFY(w.Find<TDBNavigator>("nvNavigator")->Button(TDBNavigator::nbNext)->isEnabled());

        std::unique_ptr<TCursorDataSet> local;
        if (!table.isEmpty()) {
            auto tbTable = std::make_unique<TTable>("tbTable", data_->Database());
            tbTable->SetTableName(table.toStdString());
            local = std::move(tbTable);
        } else {
            auto quQuery = std::make_unique<TQuery>("quQuery", data_->Database());
            quQuery->SetSQLText(sql.toStdString());
            local = std::move(quQuery);
        }
        local->Open();
        QCOMPARE(remote.FieldCount(), local->FieldCount());
        QStringList names;
        for (int i = 0; i < local->FieldCount(); ++i) {
            names << QString::fromStdString(local->Fields(i).FieldName());
            QCOMPARE(remote.Fields(i).FieldName(), local->Fields(i).FieldName());
            QCOMPARE(remote.Fields(i).DataType(), local->Fields(i).DataType());
            QCOMPARE(remote.Fields(i).Size(), local->Fields(i).Size());
        }
        // The field list follows the current dataset.
        QCOMPARE(w.Items("lbFields"), names);
        int rows = 0;
        for (local->MoveFirst(), remote.MoveFirst(); !local->AtEnd();
             local->MoveNext(), remote.MoveNext()) {
            QVERIFY(!remote.AtEnd());
            QCOMPARE(RecordTexts(remote), RecordTexts(*local));
            ++rows;
        }
        QVERIFY(remote.AtEnd());
        QVERIFY(rows > 0);
        local->Close();
        data_->Database().Close();
    }

    // Two fields sort by the first, ties by the second, letter case counting; an empty order
    // returns to the delivered order; a missing field is refused and the order stays; a new
    // open starts unsorted whatever edOrder holds.
    void order() {
        Window w;
        OpenPeople(w);
        TvgClientDataSet& cdClient = w.form.ClientDataSet();
        auto* edOrder = w.Find<QLineEdit>("edOrder");
        const auto applyOrder = [&](const QString& text) {
            edOrder->setText(text);
            w.Click("cmApplyOrder");
            return Column(cdClient, "id");
        };
        QCOMPARE(applyOrder(" name ; city "), (QStringList{"4", "2", "5", "3", "1"}));
        QCOMPARE(applyOrder("city;id"), (QStringList{"5", "1", "3", "2", "4"}));
        QCOMPARE(applyOrder(""), (QStringList{"1", "2", "3", "4", "5"}));
        QCOMPARE(w.errors, QStringList{});

        applyOrder("name");
        QCOMPARE(applyOrder("name;nowhere"), (QStringList{"4", "2", "3", "5", "1"}));
        QCOMPARE(w.errors, QStringList{"cdClient: Field 'nowhere' not found."});
        QCOMPARE(cdClient.IndexFieldNames(), std::string("name"));

        w.DoubleClickProvider("People");
        QCOMPARE(Column(cdClient, "id"), (QStringList{"1", "2", "3", "4", "5"}));
        QCOMPARE(edOrder->text(), QString("name;nowhere"));
        QCOMPARE(cdClient.IndexFieldNames(), std::string());
    }

    // Enabled exactly while cdClient is open; the auto-post flag follows the box at every open
    // and close.
    void updateButtonsFollowOpenAndClose() {
        Window w;
        auto* apply = w.Find<QPushButton>("cmApplyUpdates");
        auto* cancel = w.Find<QPushButton>("cmCancelUpdates");
        const auto enabled = [&] { return QList<bool>{apply->isEnabled(), cancel->isEnabled()}; };
        QCOMPARE(enabled(), (QList<bool>{false, false}));
        OpenPeople(w);
        QCOMPARE(enabled(), (QList<bool>{true, true}));

        // Set without a click: only the next open or close passes it on.
        w.Find<QCheckBox>("chAutoPost")->setChecked(true);
        QVERIFY(!w.form.ClientDataSet().AutoPost());
        w.Connect({}, server_->Port());
        QVERIFY(!w.form.ClientDataSet().Active());
        QCOMPARE(enabled(), (QList<bool>{false, false}));
        QVERIFY(w.form.ClientDataSet().AutoPost());

        w.DoubleClickProvider("Cities");
        QCOMPARE(enabled(), (QList<bool>{true, true}));
        w.Find<QCheckBox>("chAutoPost")->setChecked(false);
        w.DoubleClickProvider("People");
        QVERIFY(!w.form.ClientDataSet().AutoPost());

        // A double click with nothing selected closes cdClient before it fails.
        w.Find<TTextListBox>("lbProvList")->setCurrentRow(-1);
        QVERIFY_THROWS_EXCEPTION(EListError, w.form.lbProvListDblClick());
        QVERIFY(!w.form.ClientDataSet().Active());
        QCOMPARE(enabled(), (QList<bool>{false, false}));
    }

    // Closing the window, Connect and a double click on a provider, with two changes posted and
    // one being typed: the question, and what each answer leaves. Yes keeps everything as it was
    // when a change is refused or the server cannot be reached.
    void changesAreOfferedBeforeTheyWouldBeDropped_data() {
        QTest::addColumn<QString>("action");  // close, connect or open (another provider)
        QTest::addColumn<int>("answer");      // a TAnswer
        // What happened meanwhile: nothing; "refused": the table lost row 3; "no server": the
        // connection dropped and the port now refuses.
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<bool>("visible");  // the window afterwards
        // Changes left in cdClient when it is open afterwards; -1 when it is closed (or the
        // window is, and the dataset is not looked at).
        QTest::addColumn<int>("pending");
        QTest::addColumn<QString>("provider");  // the provider open afterwards, if any
        QTest::addColumn<QString>("name1");     // row 1 in the table afterwards
        const auto row = [](const char* name, const char* action, TAnswer answer,
                            const char* meanwhile, bool visible, int pending, const char* provider,
                            bool applied) {
            QTest::newRow(name) << action << static_cast<int>(answer) << meanwhile << visible
                                << pending << provider << (applied ? "one" : "b");
        };
        using enum TAnswer;
        row("close, cancel", "close", Cancel, "", true, 3, "People", false);
        row("close, no", "close", No, "", false, -1, "", false);
        row("close, yes", "close", Yes, "", false, -1, "", true);
        row("close, yes, refused", "close", Yes, "refused", true, 1, "People", true);
        row("close, yes, no server", "close", Yes, "no server", true, 3, "People", false);
        row("connect, cancel", "connect", Cancel, "", true, 3, "People", false);
        row("connect, no", "connect", No, "", true, -1, "", false);
        row("connect, yes", "connect", Yes, "", true, -1, "", true);
        row("connect, yes, refused", "connect", Yes, "refused", true, 1, "People", true);
        row("open, cancel", "open", Cancel, "", true, 3, "People", false);
        row("open, no", "open", No, "", true, 0, "Cities", false);
        row("open, yes", "open", Yes, "", true, 0, "Cities", true);
        row("open, yes, refused", "open", Yes, "refused", true, 1, "People", true);
        row("open, yes, no server", "open", Yes, "no server", true, 3, "People", false);
    }
    void changesAreOfferedBeforeTheyWouldBeDropped() {
        QFETCH(QString, action);
        QFETCH(int, answer);
        QFETCH(QString, meanwhile);
        Window w;
        OpenPeople(w);
        TvgClientDataSet& cdClient = w.form.ClientDataSet();
        SetName(cdClient, 1, "one");
        SetName(cdClient, 3, "three");
        MoveToId(cdClient, 5);
        cdClient.Edit();
        cdClient.FieldNamed("name").SetValue(std::string("five"));
        if (meanwhile == "refused") data_->Exec("DELETE FROM person WHERE id = 3");
        if (meanwhile == "no server") {
            w.form.RemoteServer().SetConnected(false);
            w.form.MidasConnection().SetServerPort(1);
        }
        w.answer = static_cast<TAnswer>(answer);
        if (action == "close") {
            w.form.close();
            QApplication::processEvents();
        } else if (action == "connect") {
            w.Click("cmConnect");
        } else {
            w.DoubleClickProvider("Cities");
        }
        QCOMPARE(w.questions, QStringList{"Apply 3 pending changes before closing?"});
        QCOMPARE(w.errors.size(), meanwhile == "no server" ? 1 : 0);
        QCOMPARE(w.messages.size(), meanwhile == "refused" ? 1 : 0);
        QFETCH(bool, visible);
        QFETCH(int, pending);
        QFETCH(QString, provider);
        QFETCH(QString, name1);
        QCOMPARE(w.form.isVisible(), visible);
        if (pending >= 0) {
            QVERIFY(cdClient.Active());
            QCOMPARE(QString::fromStdString(cdClient.ProviderName()), provider);
            QCOMPARE(cdClient.ChangeCount(), pending);
        } else if (visible) {
            QVERIFY(!cdClient.Active());
        }
        QCOMPARE(QString::fromStdString(Name(1)), name1);
        QCOMPARE(Name(5), std::string(name1 == "one" ? "five" : "a"));
    }

    // Nothing pending (an edit begun but unchanged included): no question.
    void nothingPendingAsksNothing() {
        Window w;
        OpenPeople(w);
        w.form.ClientDataSet().Edit();
        w.DoubleClickProvider("Cities");
        QVERIFY(w.form.ClientDataSet().Active());
        w.form.close();
        QCOMPARE(w.questions, QStringList{});
        QVERIFY(!w.form.isVisible());
    }
    // Nothing to send, also with an edit that changed nothing: no request reaches the server, so
    // a disconnected rsRemote stays disconnected.
    void applyWithNothingChanged() {
        Window w;
        OpenPeople(w);
        TvgClientDataSet& cdClient = w.form.ClientDataSet();
        w.form.RemoteServer().SetConnected(false);
        w.Click("cmApplyUpdates");
        cdClient.Edit();
        w.Click("cmApplyUpdates");
        QCOMPARE(cdClient.State(), TDataSetState::dsBrowse);
        QCOMPARE(w.errors, QStringList{});
        QVERIFY(!w.Connected());

        // The next request connects again.
        SetName(cdClient, 1, "again");
        w.Click("cmApplyUpdates");
        QCOMPARE(w.errors, QStringList{});
        QVERIFY(w.Connected());
        QCOMPARE(Name(1), std::string("again"));
    }

    // Three changed rows, one of them gone from the table meanwhile: one box with its message,
    // CR LF and its context; the other two are in the table and no longer pending. The refused
    // one stays pending with the user's value.
    void applyWithOneRefused() {
        Window w;
        OpenPeople(w);
        TvgClientDataSet& cdClient = w.form.ClientDataSet();
        SetName(cdClient, 1, "one");
        SetName(cdClient, 3, "three");
        SetName(cdClient, 5, "five");
        data_->Exec("DELETE FROM person WHERE id = 3");
        QCOMPARE(cdClient.ChangeCount(), 3);
        w.Click("cmApplyUpdates");
        QCOMPARE(w.messages, QStringList{kRefused});
        QCOMPARE(w.errors, QStringList{});
        QCOMPARE(cdClient.ChangeCount(), 1);
        QCOMPARE(Name(1), std::string("one"));
        QCOMPARE(Name(5), std::string("five"));
        QCOMPARE(Column(cdClient, "name"), (QStringList{"one", "B", "three", "A", "five"}));

        // Sent again, it is refused again; cancelled, the row is as fetched.
        w.Click("cmApplyUpdates");
        QCOMPARE(w.messages, (QStringList{kRefused, kRefused}));
        w.Click("cmCancelUpdates");
        QCOMPARE(cdClient.ChangeCount(), 0);
        QCOMPARE(Column(cdClient, "name"), (QStringList{"one", "B", "a", "A", "five"}));
    }

    // A failure inside the reconcile handler goes to the error box and aborts: the refusals not
    // yet reported stay pending without a box.
    void errorInsideTheReconcileHandler() {
        Window w;
        OpenPeople(w);
        TvgClientDataSet& cdClient = w.form.ClientDataSet();
        int boxes = 0;
        w.form.MessageDisplay().SetHook([&](const QString&, const QString&) {
            ++boxes;
            throw EInvalidOp("The box could not be shown");
        });
        SetName(cdClient, 2, "two");
        SetName(cdClient, 3, "three");
        SetName(cdClient, 4, "four");
        data_->Exec("DELETE FROM person WHERE id IN (2, 3)");
        w.Click("cmApplyUpdates");
        QCOMPARE(boxes, 1);
        QCOMPARE(w.errors, QStringList{"The box could not be shown."});
        QCOMPARE(cdClient.ChangeCount(), 2);
        QCOMPARE(Name(4), std::string("four"));
    }

    // Every change not yet applied is undone: edits, an insert and a delete; the table is as it
    // was.
    void cancelUpdates() {
        Window w;
        OpenPeople(w);
        TvgClientDataSet& cdClient = w.form.ClientDataSet();
        SetName(cdClient, 1, "one");
        SetName(cdClient, 2, "two");
        MoveToId(cdClient, 4);
        cdClient.Delete();
        cdClient.Insert();
        cdClient.FieldNamed("id").SetValue(std::int64_t{9});
        cdClient.FieldNamed("name").SetValue(std::string("nine"));
        cdClient.Post();
        MoveToId(cdClient, 5);
        cdClient.Edit();
        cdClient.FieldNamed("name").SetValue(std::string("editing"));
        QCOMPARE(cdClient.ChangeCount(), 4);

        w.Click("cmCancelUpdates");
        QCOMPARE(cdClient.State(), TDataSetState::dsBrowse);
        QCOMPARE(cdClient.ChangeCount(), 0);
        QCOMPARE(Column(cdClient, "id"), (QStringList{"1", "2", "3", "4", "5"}));
        QCOMPARE(Column(cdClient, "name"), (QStringList{"b", "B", "a", "A", "a"}));
        QCOMPARE(data_->Scalar("SELECT count(*) FROM person"), std::string("5"));
        QCOMPARE(w.errors, QStringList{});
    }

    // Ticking the box with two edits pending (and a third being typed) undoes all of them.
    void tickingAutoPostUndoesPendingEdits() {
        Window w;
        OpenPeople(w);
        TvgClientDataSet& cdClient = w.form.ClientDataSet();
        SetName(cdClient, 1, "one");
        SetName(cdClient, 2, "two");
        MoveToId(cdClient, 3);
        cdClient.Edit();
        cdClient.FieldNamed("name").SetValue(std::string("three"));
        w.Click("chAutoPost");
        QVERIFY(cdClient.AutoPost());
        QCOMPARE(cdClient.State(), TDataSetState::dsBrowse);
        QCOMPARE(cdClient.ChangeCount(), 0);
        QCOMPARE(Column(cdClient, "name"), (QStringList{"b", "B", "a", "A", "a"}));
        QCOMPARE(Name(1), std::string("b"));
        QCOMPARE(w.errors, QStringList{});
    }

    // After Cancel Updates, ticking Auto post, applying an order and clearing it, the grid has
    // been told of every row that reads differently: what it shows is what the dataset holds.
    void gridShowsEachChangeOfTheRowsAtOnce() {
        Window w;
        OpenPeople(w);
        TvgClientDataSet& cdClient = w.form.ClientDataSet();
        TGridMirror mirror(Model(w));
        QCOMPARE(mirror.Column("name"), kNames);

        SetName(cdClient, 1, "one");
        SetName(cdClient, 3, "three");
        QCOMPARE(mirror.Column("name"), (QStringList{"one", "B", "three", "A", "a"}));
        w.Click("cmCancelUpdates");
        QVERIFY(mirror.Current());
        QCOMPARE(mirror.Column("name"), kNames);

        // Two posted edits and one being typed are dropped by ticking the box.
        SetName(cdClient, 2, "two");
        SetName(cdClient, 4, "four");
        MoveToId(cdClient, 5);
        cdClient.Edit();
        cdClient.FieldNamed("name").SetValue(std::string("five"));
        w.Click("chAutoPost");
        QVERIFY(cdClient.AutoPost());
        QCOMPARE(cdClient.ChangeCount(), 0);
        QVERIFY(mirror.Current());
        QCOMPARE(mirror.Column("name"), kNames);
        w.Click("chAutoPost");

        // Ordered on id 4, then First: the indicator on the first row.
        TDBNavigator& navigator = Navigator(w);
        MoveToId(cdClient, 4);
        w.Find<QLineEdit>("edOrder")->setText("city;id");
        w.Click("cmApplyOrder");
        QVERIFY(mirror.Current());
        QCOMPARE(mirror.Column("id"), (QStringList{"5", "1", "3", "2", "4"}));
        QCOMPARE(mirror.Indicators(), CurrentAt(4, 5));
        navigator.Click(TDBNavigator::nbFirst);
        QVERIFY(mirror.Current());
        QCOMPARE(Model(w).ActiveRow(), 0);
        QCOMPARE(mirror.Indicators(), CurrentAt(0, 5));
        QCOMPARE(mirror.Column("id"), (QStringList{"5", "1", "3", "2", "4"}));

        // Cleared on the last row of that order (id 4): delivered order again.
        navigator.Click(TDBNavigator::nbLast);
        w.Find<QLineEdit>("edOrder")->clear();
        w.Click("cmApplyOrder");
        QVERIFY(mirror.Current());
        QCOMPARE(mirror.Column("id"), (QStringList{"1", "2", "3", "4", "5"}));
        QCOMPARE(mirror.Indicators(), CurrentAt(3, 5));
        navigator.Click(TDBNavigator::nbFirst);
        QCOMPARE(mirror.Indicators(), CurrentAt(0, 5));

        // An edit that moves its row in the order is shown in its new place.
        w.Find<QLineEdit>("edOrder")->setText("name");
        w.Click("cmApplyOrder");
        QCOMPARE(mirror.Column("id"), (QStringList{"4", "2", "3", "5", "1"}));
        SetName(cdClient, 4, "c");
        QVERIFY(mirror.Current());
        QCOMPARE(mirror.Column("id"), (QStringList{"2", "3", "5", "1", "4"}));
        QCOMPARE(w.errors, QStringList{});
    }

    // A refused change marks its row (background, indicator, the server's message and context
    // as tooltip) until it is applied or undone; the box's context line is the server's.
    void refusedRowsAreMarkedUntilSettled() {
        Window w;
        OpenPeople(w);
        TvgClientDataSet& cdClient = w.form.ClientDataSet();
        TGridMirror mirror(Model(w));
        SetName(cdClient, 1, "one");
        SetName(cdClient, 3, "three");
        SetName(cdClient, 5, "five");
        data_->Exec("DELETE FROM person WHERE id = 3");
        w.Click("cmApplyUpdates");
        QCOMPARE(w.errors, QStringList{});
        QCOMPARE(w.messages.size(), 1);
        const QStringList box = w.messages.front().split("\r\n");
        QCOMPARE(box.size(), 2);
        QCOMPARE(box[0], QString("Record not found or changed by another user"));
        QVERIFY(!box[1].isEmpty());

        QVERIFY(mirror.Current());
        QCOMPARE(mirror.Marked(), (QList<bool>{false, false, true, false, false}));
        const TGridMirror::TRow& refused = mirror.Rows()[2];
        QCOMPARE(refused.cells[0].tip, box.join("\n"));
        QCOMPARE(refused.indicator, TDBGridModel::RefusedIndicator());
        QCOMPARE(refused.indicatorTip, box.join("\n"));
        QCOMPARE(mirror.Rows()[0].cells[0].tip, QString());
        QCOMPARE(mirror.Column("name"), (QStringList{"one", "B", "three", "A", "five"}));

        // Still marked when the cursor comes to the row and leaves it.
        MoveToId(cdClient, 3);
        QCOMPARE(mirror.Indicators()[2], kCurrent);
        QCOMPARE(mirror.Marked(), (QList<bool>{false, false, true, false, false}));
        Navigator(w).Click(TDBNavigator::nbFirst);
        QCOMPARE(mirror.Marked(), (QList<bool>{false, false, true, false, false}));
        QCOMPARE(mirror.Indicators()[2], TDBGridModel::RefusedIndicator());

        // The row is back in the table as it was read: applied, no longer marked.
        data_->Exec("INSERT INTO person VALUES (3, 'a', 'Oslo', '2001-12-31', NULL, NULL, NULL,"
                    " 'O''Brien', '1999-12-31 23:59:59')");
        w.Click("cmApplyUpdates");
        QCOMPARE(w.messages.size(), 1);
        QCOMPARE(Name(3), std::string("three"));
        QVERIFY(mirror.Current());
        QCOMPARE(mirror.Marked(), (QList<bool>(5, false)));

        // Refused again, then undone: no longer marked.
        SetName(cdClient, 2, "two");
        data_->Exec("DELETE FROM person WHERE id = 2");
        w.Click("cmApplyUpdates");
        QCOMPARE(w.messages.size(), 2);
        QCOMPARE(mirror.Marked(), (QList<bool>{false, true, false, false, false}));
        w.Click("cmCancelUpdates");
        QVERIFY(mirror.Current());
        QCOMPARE(mirror.Marked(), (QList<bool>(5, false)));
        QCOMPARE(mirror.Column("name"), (QStringList{"one", "B", "three", "A", "five"}));
        QCOMPARE(w.errors, QStringList{});
    }

    // Write-through: an accepted post, insert and delete reach the table at once and leave
    // nothing pending; a refused post shows the server's message and keeps the row in editing
    // with the user's value until Cancel restores it.
    void writeThrough() {
        Window w;
        OpenPeople(w);
        TvgClientDataSet& cdClient = w.form.ClientDataSet();
        auto* navigator = w.Find<TDBNavigator>("nvNavigator");
        navigator->SetConfirm([](const QString&) { return true; });
        w.Click("chAutoPost");
        QVERIFY(cdClient.AutoPost());

        MoveToId(cdClient, 1);
        cdClient.Edit();
        cdClient.FieldNamed("name").SetValue(std::string("written"));
        navigator->Click(TDBNavigator::nbPost);
        QCOMPARE(w.errors, QStringList{});
        QCOMPARE(Name(1), std::string("written"));
        QCOMPARE(cdClient.ChangeCount(), 0);
        w.Click("cmCancelUpdates");
        QCOMPARE(cdClient.FieldNamed("name").TextValue(), std::string("written"));

        MoveToId(cdClient, 4);
        navigator->Click(TDBNavigator::nbDelete);
        QCOMPARE(data_->Scalar("SELECT count(*) FROM person WHERE id = 4"), std::string("0"));
        cdClient.Insert();
        cdClient.FieldNamed("id").SetValue(std::int64_t{9});
        cdClient.FieldNamed("name").SetValue(std::string("nine"));
        navigator->Click(TDBNavigator::nbPost);
        QCOMPARE(Name(9), std::string("nine"));
        QCOMPARE(cdClient.ChangeCount(), 0);
        QCOMPARE(w.errors, QStringList{});

        data_->Exec("DELETE FROM person WHERE id = 2");
        MoveToId(cdClient, 2);
        cdClient.Edit();
        cdClient.FieldNamed("name").SetValue(std::string("lost"));
        navigator->Click(TDBNavigator::nbPost);
        QCOMPARE(w.errors, QStringList{"Record not found or changed by another user."});
        QCOMPARE(w.messages, QStringList{});
        QCOMPARE(cdClient.State(), TDataSetState::dsEdit);
        QCOMPARE(cdClient.FieldNamed("name").TextValue(), std::string("lost"));
        navigator->Click(TDBNavigator::nbCancel);
        QCOMPARE(cdClient.State(), TDataSetState::dsBrowse);
        QCOMPARE(cdClient.FieldNamed("name").TextValue(), std::string("B"));
        QCOMPARE(cdClient.ChangeCount(), 0);
    }
};

}  // namespace kestrow

KESTROW_QTEST_ENTRY(midas_data_test) {
    QApplication application(argc, argv);
    kestrow::MidasDataTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "midas_data_test.moc"
