// The remote data of the "Midas" page on a provider over a PostgreSQL table (the ctest fixture's
// throwaway server): the fields and values of every common type as the engine gives them, before
// and after changes written through to the table.
#include <QApplication>
#include <QCheckBox>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/db_navigator.h"
#include "app/main_form.h"
#include "midas_window.h"
#include "sources/engine/pg_test_server.h"
#include "sources/engine/table.h"
#include "qtest_entry.h"

namespace kestrow {

namespace {

using testing::RecordTexts;
using Window = testing::TMidasWindow;

constexpr const char* kSchema = R"sql(
DROP TABLE IF EXISTS window_types;
CREATE TABLE window_types(
  id int PRIMARY KEY, f_bool bool, f_int2 int2, f_int8 int8, f_float4 float4, f_float8 float8,
  f_money money, f_numeric numeric(12,4), f_date date, f_time time, f_ts timestamp,
  f_char char(3), f_varchar varchar(10), f_text text, f_uuid uuid);
INSERT INTO window_types VALUES
  (1, true, -32768, -9223372036854775808, 1.5, 0.1, '1234.56', 12.3456, '1970-03-05',
   '14:05:09', '1970-03-05 00:00:00', 'ab', 'it''s', E'tab\there', 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'),
  (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
  (3, false, 7, 9000000000, -0.25, 1e300, '-0.01', -0.0001, '2024-02-29', '00:00:00',
   '1899-12-30 23:59:59', 'xyz', '', 'line', NULL);
GRANT ALL ON window_types TO kestrow;
)sql";

}  // namespace

class MidasDataPgTest : public QObject {
    Q_OBJECT

    testing::TPgTestServer pg_;
    std::unique_ptr<testing::TRegisteredServer> server_;
    std::unique_ptr<QTemporaryDir> config_;

    // The remote dataset holds what the engine gives for the table now: the same fields and,
    // record by record in key order, the same texts.
    void CompareWithTheEngine(TvgClientDataSet& remote) {
        testing::TPgTestDatabase engine(pg_);
        TTable local("tbTable", engine.Database());
        local.SetTableName("window_types");
        local.SetIndexFieldNames("id");
        local.Open();
        QCOMPARE(remote.FieldCount(), local.FieldCount());
        for (int i = 0; i < local.FieldCount(); ++i) {
            QCOMPARE(remote.Fields(i).FieldName(), local.Fields(i).FieldName());
            QCOMPARE(remote.Fields(i).DataType(), local.Fields(i).DataType());
            QCOMPARE(remote.Fields(i).Size(), local.Fields(i).Size());
        }
        remote.SetIndexFieldNames("id");
        remote.MoveFirst();
        for (; !local.AtEnd(); local.MoveNext(), remote.MoveNext()) {
            QVERIFY(!remote.AtEnd());
            QCOMPARE(RecordTexts(remote), RecordTexts(local));
        }
        QVERIFY(remote.AtEnd());
    }

  private slots:
    void initTestCase() {
        pg_ = testing::PgTestServer();
        testing::PgExecAsSuperuser(kSchema);
        // The server logs in as the alias's user; libpq takes the password from its environment.
        qputenv("PGPASSWORD", QByteArray::fromStdString(pg_.password));
        server_ = std::make_unique<testing::TRegisteredServer>(
            testing::PgTestAliasText(pg_),
            "[class Kestrow.Open]\nCLSID=5f0e2d13-8a4b-4c6d-9e7f-1a2b3c4d5e01\n"
            "KIND=appserver\nLOGIN=none\n\n"
            "[provider Kestrow.Open/Types]\nALIAS=PG\nTABLE=window_types\nKEY=id\n");
        qunsetenv("PGPASSWORD");
    }
    void cleanupTestCase() { server_.reset(); }

    // Every window starts from settings of its own.
    void init() {
        config_ = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", config_->path().toUtf8());
    }

    void openAndWriteThrough() {
        Window w;
        w.Connect({}, server_->Port());
        w.DoubleClickProvider("Types");
        QCOMPARE(w.errors, QStringList{});
        TvgClientDataSet& cdClient = w.form.ClientDataSet();
        QVERIFY(cdClient.Active());
        CompareWithTheEngine(cdClient);

        // Values of several types written through, then read back from the table.
        w.Click("chAutoPost");
        auto* navigator = w.Find<TDBNavigator>("nvNavigator");
        cdClient.MoveFirst();
        cdClient.Edit();
        cdClient.FieldNamed("f_bool").SetValue(false);
        cdClient.FieldNamed("f_numeric").SetValue(TBcdValue{-1234567});
        cdClient.FieldNamed("f_date").SetValue(TDateTimeValue{45000, 0});
        cdClient.FieldNamed("f_float8").SetValue(2.5);
        cdClient.FieldNamed("f_varchar").SetValue(std::string("changed"));
        cdClient.FieldNamed("f_text").Clear();
        navigator->Click(TDBNavigator::nbPost);
        QCOMPARE(w.errors, QStringList{});
        cdClient.MoveLast();
        cdClient.Insert();
        cdClient.FieldNamed("id").SetValue(std::int64_t{4});
        cdClient.FieldNamed("f_int8").SetValue(std::int64_t{42});
        cdClient.FieldNamed("f_ts").SetValue(TDateTimeValue{40000, 3600000});
        navigator->Click(TDBNavigator::nbPost);
        QCOMPARE(w.errors, QStringList{});
        QCOMPARE(cdClient.ChangeCount(), 0);
        QCOMPARE(testing::PgExecAsSuperuser(
                     "SELECT f_numeric || ' ' || f_varchar || ' ' || f_bool FROM window_types"
                     " WHERE id = 1"),
                 std::string("-123.4567 changed false"));

        // A value the table refuses: the database's message, the row still in editing.
        cdClient.Edit();
        cdClient.FieldNamed("f_varchar").SetValue(std::string("much too long"));
        navigator->Click(TDBNavigator::nbPost);
        QCOMPARE(w.errors.size(), 1);
        QVERIFY2(w.errors.front().contains("value too long"), qPrintable(w.errors.front()));
        QCOMPARE(cdClient.State(), TDataSetState::dsEdit);
        navigator->Click(TDBNavigator::nbCancel);

        w.DoubleClickProvider("Types");
        CompareWithTheEngine(cdClient);
    }
};

}  // namespace kestrow

KESTROW_QTEST_ENTRY(midas_data_pg_test) {
    QApplication application(argc, argv);
    kestrow::MidasDataPgTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "midas_data_pg_test.moc"
