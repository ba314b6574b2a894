// The grid's vertical bar: where the cursor stands, and the moves its parts make.
#include <QTest>

#include "app/data_source.h"
#include "app/db_grid.h"
#include "generate/memory_dataset.h"
#include "qtest_entry.h"

using namespace kestrow;

class GridRecordBarTest : public QObject {
    Q_OBJECT

  private slots:
    void ShowsThePlaceAndMovesTheCursor_data() {
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("id");    // the current record afterwards
        QTest::addColumn<int>("place"); // the bar afterwards: 0 first, 1 between, 2 at the end
        QTest::newRow("arrow down") << int(QAbstractSlider::SliderSingleStepAdd) << 2 << 1;
        QTest::newRow("page down") << int(QAbstractSlider::SliderPageStepAdd) << 0 << 1;
        QTest::newRow("to the end") << int(QAbstractSlider::SliderToMaximum) << 50 << 2;
        QTest::newRow("arrow up at the start") << int(QAbstractSlider::SliderSingleStepSub) << 1
                                               << 0;
    }
    void ShowsThePlaceAndMovesTheCursor() {
        QFETCH(int, action);
        QFETCH(int, id);
        QFETCH(int, place);
        TMemoryDataSet data("mdNumbers");
        data.DefineField("ID", TFieldType::ftInteger);
        for (int i = 1; i <= 50; ++i) data.AppendRecord({std::int64_t{i}});
        data.Open();
        TDataSource source;
        source.SetDataSet(&data);
        TDBGrid grid(source);
        grid.resize(300, 200);
        grid.show();
        QCOMPARE(grid.RecordBar().value(), 0);
        grid.RecordBar().triggerAction(static_cast<QAbstractSlider::SliderAction>(action));
        QApplication::processEvents();
        // A page moves by the rows that fit; only its direction is fixed here.
        const int current = std::stoi(data.Fields(0).TextValue());
        if (id > 0) {
            QCOMPARE(current, id);
        } else {
            QVERIFY(current > 2);
        }
        // The bar gives the place out of its range; here only whether it is an end.
        const int value = grid.RecordBar().value();
        QCOMPARE(value == 0 ? 0 : (value == grid.RecordBar().maximum() ? 2 : 1), place);
        source.SetDataSet(nullptr);
    }
};

KESTROW_QTEST_MAIN(grid_record_bar_test, GridRecordBarTest)
#include "grid_record_bar_test.moc"
