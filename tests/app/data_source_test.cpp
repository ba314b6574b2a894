// The data source: the two switching steps and the state-change signal.
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "app/data_source.h"
#include "generate/memory_dataset.h"
#include "qtest_entry.h"

using namespace kestrow;

// Registering TDataSetState lets it be a data column and be compared with QTEST.
Q_DECLARE_METATYPE(TDataSetState)

namespace {

// Which dataset a row of the table attaches: none, a closed one, an open one.
enum class TKind { kNone, kClosed, kOpen };

// The dataset has one integer field ID and one record. It is opened only when asked, so a closed
// one stays dsInactive, as the "none to closed" row expects.
std::unique_ptr<TMemoryDataSet> MakeDataSet(bool open) {
    auto data = std::make_unique<TMemoryDataSet>();
    data->DefineField("ID", TFieldType::ftInteger);
    data->AppendRecord({std::int64_t{1}});
    if (open) data->Open();
    return data;
}

}  // namespace

class DataSourceTest : public QObject {
    Q_OBJECT

  private slots:
    void switching_data();
    void switching();
    void writingTheSameDataSet_data();
    void writingTheSameDataSet();
    void followsTheDataSet();
    void staysInactiveWhenTheDataSetCloses();
};

// The "signals" column counts the stateChanged signals of the second SetDataSet only. A change is
// signalled only when the state differs, so "closed to closed" gives 0. "Open to open" gives 2
// because the source passes through dsInactive on its way from the first dataset to the second.
void DataSourceTest::switching_data() {
    QTest::addColumn<TKind>("from");
    QTest::addColumn<TKind>("to");
    QTest::addColumn<int>("signals");
    QTest::addColumn<TDataSetState>("state");
    QTest::newRow("none to closed") << TKind::kNone << TKind::kClosed << 0 << TDataSetState::dsInactive;
    QTest::newRow("closed to closed") << TKind::kClosed << TKind::kClosed << 0 << TDataSetState::dsInactive;
    QTest::newRow("closed to open") << TKind::kClosed << TKind::kOpen << 1 << TDataSetState::dsBrowse;
    QTest::newRow("none to open") << TKind::kNone << TKind::kOpen << 1 << TDataSetState::dsBrowse;
    QTest::newRow("open to closed") << TKind::kOpen << TKind::kClosed << 1 << TDataSetState::dsInactive;
    QTest::newRow("open to open") << TKind::kOpen << TKind::kOpen << 2 << TDataSetState::dsBrowse;
    QTest::newRow("open to none") << TKind::kOpen << TKind::kNone << 1 << TDataSetState::dsInactive;
}

// Both datasets are always made, even for kNone rows, so first can still be closed and reopened
// below. The spy is connected after the first attach, so that attach is not counted.
void DataSourceTest::switching() {
    QFETCH(TKind, from);
    QFETCH(TKind, to);
    auto first = MakeDataSet(from == TKind::kOpen);
    auto second = MakeDataSet(to == TKind::kOpen);
    TDataSource source;
    source.SetDataSet(from == TKind::kNone ? nullptr : first.get());
    QSignalSpy changes(&source, &TDataSource::stateChanged);
    source.SetDataSet(to == TKind::kNone ? nullptr : second.get());
    QTEST(static_cast<int>(changes.count()), "signals");
    QTEST(source.State(), "state");
    QCOMPARE(source.DataSet(), to == TKind::kNone ? nullptr : second.get());
    // The detached dataset is no longer followed.
    first->Close();
    // Closing and reopening the detached dataset must add nothing: the same expected count is
    // checked again.
    first->Open();
    QTEST(static_cast<int>(changes.count()), "signals");
}

void DataSourceTest::writingTheSameDataSet_data() {
    QTest::addColumn<bool>("open");
    QTest::addColumn<int>("signals");
    QTest::newRow("closed") << false << 0;
    QTest::newRow("open: through inactive") << true << 2;
}

// Attaching the same dataset again is not skipped. An open one goes to dsInactive and back, giving
// two signals; a closed one stays inactive and gives none.
void DataSourceTest::writingTheSameDataSet() {
    QFETCH(bool, open);
    auto data = MakeDataSet(open);
    TDataSource source;
    source.SetDataSet(data.get());
    QSignalSpy changes(&source, &TDataSource::stateChanged);
    source.SetDataSet(data.get());
    QTEST(static_cast<int>(changes.count()), "signals");
}

// The lambda reads State() when the signal arrives, so each entry is the state after the change.
// Post and Cancel both lead back to dsBrowse.
void DataSourceTest::followsTheDataSet() {
    auto data = MakeDataSet(false);
    TDataSource source;
    source.SetDataSet(data.get());
    std::vector<TDataSetState> seen;
    connect(&source, &TDataSource::stateChanged, this, [&] { seen.push_back(source.State()); });
    data->Open();
    data->Edit();
    data->Fields(0).SetValue(std::int64_t{2});
    data->Post();
    data->Edit();
    data->Cancel();
    data->Insert();
    data->Cancel();
    data->MoveNext();  // no state change
    data->Close();
    using S = TDataSetState;
    const std::vector<S> expected = {S::dsBrowse, S::dsEdit,   S::dsBrowse, S::dsEdit,
                                     S::dsBrowse, S::dsInsert, S::dsBrowse, S::dsInactive};
    QVERIFY(seen == expected);
}

// Closing signals one dataChanged, and reopening signals one scrolled. Detaching before the
// dataset is destroyed is required; afterwards the source keeps no hold on it and stays
// dsInactive.
void DataSourceTest::staysInactiveWhenTheDataSetCloses() {
    auto data = MakeDataSet(true);
    TDataSource source;
    source.SetDataSet(data.get());
    QSignalSpy records(&source, &TDataSource::dataChanged);
    QSignalSpy moves(&source, &TDataSource::scrolled);
    data->Close();
    QCOMPARE(source.State(), TDataSetState::dsInactive);
    QCOMPARE(records.count(), 1);
    data->Open();
    QCOMPARE(moves.count(), 1);
    source.SetDataSet(nullptr);
    data.reset();  // no longer attached: destroying it leaves the source unharmed
    QCOMPARE(source.State(), TDataSetState::dsInactive);
}

// The first argument is the name the runner picks this test by.
KESTROW_QTEST_MAIN(data_source_test, DataSourceTest)
#include "data_source_test.moc"
