// The navigator bar: which buttons are enabled in each state and position, what each one does.
#include <QTest>
#include <memory>

#include "app/db_navigator.h"
#include "generate/memory_dataset.h"
#include "qtest_entry.h"

using namespace kestrow;

namespace {

// Builds an unopened dataset with one integer field, ID, holding 1 to count in order, so count 3
// gives IDs 1, 2 and 3 and count 0 gives an empty table; read-only is switched on only after the
// rows are appended.
std::unique_ptr<TMemoryDataSet> Records(int count, bool readOnly) {
    auto data = std::make_unique<TMemoryDataSet>();
    data->DefineField("ID", TFieldType::ftInteger);
    for (int i = 1; i <= count; ++i) data->AppendRecord({std::int64_t{i}});
    data->SetReadOnly(readOnly);
    return data;
}

// The enabled buttons as letters in bar order: f p n l i d e o c r.
QString Enabled(const TDBNavigator& navigator) {
    // Letter i stands for button i, so this string must follow the enum order that buttonsInOrder
    // checks; for instance the first of three open records yields "nlider": next, last, insert,
    // delete, edit and refresh.
    static const char letters[] = "fpnlideocr";
    QString shown;
    for (int i = 0; i < TDBNavigator::kButtonCount; ++i) {
        if (navigator.Button(static_cast<TDBNavigator::TButton>(i))->isEnabled()) {
            shown += QChar(letters[i]);
        }
    }
    return shown;
}

// An open dataset of `count` records with a navigator on it.
struct OpenBar {
    // Members are built in declaration order, so data and source exist before the navigator, and
    // the dataset is opened and attached only afterwards, in the constructor body; destruction
    // runs the other way, navigator first.
    explicit OpenBar(int count) : data(Records(count, false)) {
        data->Open();
        source.SetDataSet(data.get());
    }
    std::unique_ptr<TMemoryDataSet> data;
    TDataSource source;
    TDBNavigator navigator{source};
};

}  // namespace

class DBNavigatorTest : public QObject {
    Q_OBJECT

  private slots:
    void buttonsInOrder();
    void enabling_data();
    void enabling();
    void actions_data();
    void actions();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void failedPostGoesToTheErrorHook();
};

// With a source that has no dataset, each button still carries its name and a tooltip, and none is
// enabled.
void DBNavigatorTest::buttonsInOrder() {
    TDataSource source;
    TDBNavigator navigator(source);
    const QStringList names = {"nbFirst", "nbPrior", "nbNext",   "nbLast",   "nbInsert",
                               "nbDelete", "nbEdit", "nbPost", "nbCancel", "nbRefresh"};
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(navigator.Button(static_cast<TDBNavigator::TButton>(i))->objectName(), names[i]);
        QVERIFY(!navigator.Button(static_cast<TDBNavigator::TButton>(i))->toolTip().isEmpty());
    }
    QCOMPARE(Enabled(navigator), QString());
}

void DBNavigatorTest::enabling_data() {
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("steps");  // o open, n next, l last, e edit, i insert, c close
    QTest::addColumn<QString>("enabled");
    QTest::newRow("closed") << 3 << false << "" << "";
    // Opening lands on the first record, so first and prior are off, and post and cancel are off
    // while browsing.
    QTest::newRow("first record") << 3 << false << "o" << "nlider";
    QTest::newRow("middle record") << 3 << false << "on" << "fpnlider";
    QTest::newRow("last record") << 3 << false << "ol" << "fpider";
    // With no records every move and delete are off, yet insert, edit and refresh stay on.
    QTest::newRow("empty") << 0 << false << "o" << "ier";
    // Editing turns off edit and refresh and turns on post and cancel; the moves still follow the
    // position, here the first record.
    QTest::newRow("editing") << 3 << false << "oe" << "nlidoc";
    QTest::newRow("inserting") << 3 << false << "oi" << "fpnlidoc";
    QTest::newRow("read-only") << 3 << true << "on" << "fpnlr";
    QTest::newRow("closed again") << 3 << false << "onc" << "";
}

// The navigator is created before any step, so every expected state must reach it through the
// source while the steps run; a letter the switch does not handle is ignored.
void DBNavigatorTest::enabling() {
    QFETCH(int, records);
    QFETCH(bool, readOnly);
    QFETCH(QString, steps);
    auto data = Records(records, readOnly);
    TDataSource source;
    source.SetDataSet(data.get());
    TDBNavigator navigator(source);
    for (const QChar step : steps) {
        switch (step.toLatin1()) {
            case 'o': data->Open(); break;
            case 'n': data->MoveNext(); break;
            case 'l': data->MoveLast(); break;
            case 'e': data->Edit(); break;
            case 'i': data->Insert(); break;
            case 'c': data->Close(); break;
        }
    }
    QTEST(Enabled(navigator), "enabled");
}

// Each row clicks the listed buttons on five open records, then checks the zero-based position,
// the state and the count; for example last then prior goes to 4 then 3, and next, insert, post
// stays at 1 with the count grown to 6.
void DBNavigatorTest::actions_data() {
    QTest::addColumn<QList<int>>("buttons");
    QTest::addColumn<int>("record");  // the current record's index afterwards
    QTest::addColumn<TDataSetState>("state");
    QTest::addColumn<int>("count");
    using N = TDBNavigator;
    using S = TDataSetState;
    QTest::newRow("next") << QList<int>{N::nbNext, N::nbNext} << 2 << S::dsBrowse << 5;
    QTest::newRow("last") << QList<int>{N::nbLast} << 4 << S::dsBrowse << 5;
    QTest::newRow("last, prior") << QList<int>{N::nbLast, N::nbPrior} << 3 << S::dsBrowse << 5;
    QTest::newRow("next, first") << QList<int>{N::nbNext, N::nbFirst} << 0 << S::dsBrowse << 5;
    QTest::newRow("edit") << QList<int>{N::nbEdit} << 0 << S::dsEdit << 5;
    QTest::newRow("edit, cancel") << QList<int>{N::nbEdit, N::nbCancel} << 0 << S::dsBrowse << 5;
    QTest::newRow("insert") << QList<int>{N::nbNext, N::nbInsert} << 1 << S::dsInsert << 5;
    QTest::newRow("insert, post") << QList<int>{N::nbNext, N::nbInsert, N::nbPost} << 1
                                  << S::dsBrowse << 6;
    QTest::newRow("insert, cancel") << QList<int>{N::nbNext, N::nbInsert, N::nbCancel} << 1
                                    << S::dsBrowse << 5;
    QTest::newRow("delete") << QList<int>{N::nbNext, N::nbDelete} << 1 << S::dsBrowse << 4;
    // Refresh is disabled while editing, and a mouse click on a disabled button does nothing, so
    // the state stays dsEdit.
    QTest::newRow("refresh is off while editing") << QList<int>{N::nbEdit, N::nbRefresh} << 0
                                                 << S::dsEdit << 5;
}

void DBNavigatorTest::actions() {
    QFETCH(QList<int>, buttons);
    OpenBar bar(5);
    auto& [data, source, navigator] = bar;
    // The confirmation is answered yes without a dialog, so the delete row runs unattended.
    navigator.SetConfirm([](const QString&) { return true; });
    for (const int button : buttons) {
        QTest::mouseClick(navigator.Button(static_cast<TDBNavigator::TButton>(button)),
                          Qt::LeftButton);
    }
    QTEST(static_cast<int>(data->CurrentIndex()), "record");
    QTEST(data->State(), "state");
    QTEST(static_cast<int>(data->RecordCount()), "count");
}

void DBNavigatorTest::deleteAsksFirst_data() {
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("count");
    QTest::newRow("OK") << true << 2;
    QTest::newRow("Cancel") << false << 3;
}

// Click(nbDelete) must ask through the confirm hook exactly once with this text, and only a true
// answer deletes: OK leaves 2 of the 3 records, Cancel keeps all 3.
void DBNavigatorTest::deleteAsksFirst() {
    QFETCH(bool, answer);
    OpenBar bar(3);
    auto& [data, source, navigator] = bar;
    QStringList asked;
    navigator.SetConfirm([&](const QString& text) {
        asked << text;
        return answer;
    });
    navigator.Click(TDBNavigator::nbDelete);
    QCOMPARE(asked, QStringList{"Delete record?"});
    QTEST(static_cast<int>(data->RecordCount()), "count");
}

void DBNavigatorTest::failedPostGoesToTheErrorHook() {
    OpenBar bar(3);
    auto& [data, source, navigator] = bar;
    QStringList errors;
    // The hook collects the error text; Click must not let the exception out, or the test would
    // stop here.
    navigator.SetErrorHook([&](const std::exception& error) { errors << error.what(); });
    // A required ID field makes posting a fresh record that has no value fail.
    data->Fields(0).SetRequired(true);
    navigator.Click(TDBNavigator::nbInsert);
    navigator.Click(TDBNavigator::nbPost);
    QCOMPARE(errors.size(), 1);
    QVERIFY(errors[0].contains("must have a value"));
    // After the failed post the record stays in insert state and post stays enabled, so the user
    // can fill in the value and post again.
    QCOMPARE(data->State(), TDataSetState::dsInsert);
    QVERIFY(navigator.Button(TDBNavigator::nbPost)->isEnabled());
}

KESTROW_QTEST_MAIN(db_navigator_test, DBNavigatorTest)
#include "db_navigator_test.moc"
