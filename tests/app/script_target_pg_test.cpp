// A script the window writes for PostgreSQL from an SQLite table loads into the ctest fixture's
// throwaway PostgreSQL server with every value exact; with update on conflict it loads twice, and
// a row changed at the source in between arrives.
#include <QLabel>
#include <QTemporaryDir>
#include <memory>

#include "generate/test_support.h"
#include "script_target_window.h"
#include "sources/engine/pg_test_server.h"
#include "qtest_entry.h"

namespace kestrow {

namespace {

using testing::ChooseTarget;
using testing::Generate;
using testing::PgExecAsSuperuser;

constexpr const char* kTarget =
    "DROP TABLE IF EXISTS window_item;"
    "CREATE TABLE window_item(id int8 PRIMARY KEY, name text NOT NULL, price float8, data bytea);";

// The rows of testing::kItems as PostgreSQL values; row 2 takes `second` as its name.
std::string Expected(const std::string& second) {
    return "VALUES (1::int8, 'O''Brien; -- not a comment', 1.5::float8, '\\x00ff27'::bytea),"
           " (2, " + second + ", -0.1, NULL),"
           " (3, 'é ü ' || chr(128512), 1e300, '\\x'),"
           " (4, '', NULL, NULL),"
           " (5, ':param ?', 3.141592653589793, '\\x0a'),"
           " (6, 'tiny', 5e-324, NULL)";
}

// The rows in the table and not among `expected`, and the other way round.
std::string Differences(const std::string& expected) {
    return PgExecAsSuperuser("SELECT count(*) FROM ((TABLE window_item EXCEPT ALL " + expected +
                             ") UNION ALL (" + expected + " EXCEPT ALL TABLE window_item)) d");
}

}  // namespace

class ScriptTargetPgTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home_;

  private slots:
    void init() {
        home_ = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", home_->filePath("config").toUtf8());
        qputenv("XDG_DATA_HOME", home_->filePath("data").toUtf8());
    }

    void ScriptLoadsIntoPostgres_data() {
        QTest::addColumn<int>("rowsPerStatement");
        QTest::addColumn<bool>("transaction");
        QTest::addColumn<QString>("onConflict");
        QTest::addColumn<bool>("createTable");
        QTest::newRow("one row a statement") << 1 << false << "error" << false;
        QTest::newRow("grouped in a transaction, update on conflict")
            << 4 << true << "update" << false;
        QTest::newRow("table created from the SQLite columns, update on conflict")
            << 3 << true << "update" << true;
    }
    void ScriptLoadsIntoPostgres() {
        QFETCH(int, rowsPerStatement);
        QFETCH(bool, transaction);
        QFETCH(QString, onConflict);
        QFETCH(bool, createTable);
        testing::TPeopleWindow w("", testing::kItems);
        w.OpenTable("item");
        ChooseTarget(w.form, "PostgreSQL",
                     {rowsPerStatement, transaction, 0, onConflict, "", createTable});
        const std::string file = w.fixture.Dir().File("item.sql");
        Generate(w.form, file, "window_item");
        QVERIFY2(w.errors.empty(), qPrintable(testing::ErrorTexts(w)));
        QCOMPARE(w.Find<QLabel>("laDone")->text(), QString("Done: 6 records."));
        PgExecAsSuperuser(createTable ? "DROP TABLE IF EXISTS window_item" : kTarget);
        PgExecAsSuperuser(testing::ReadBytes(file));
        QCOMPARE(Differences(Expected("E'two\\nlines'")), std::string("0"));
        if (onConflict == "error") return;
        w.fixture.Exec("UPDATE item SET name = 'changed' WHERE id = 2");
        w.DoubleClick("lbTables", static_cast<int>(w.Items("lbTables").indexOf("item")));
        Generate(w.form, file, "window_item");
        QVERIFY2(w.errors.empty(), qPrintable(testing::ErrorTexts(w)));
        PgExecAsSuperuser(testing::ReadBytes(file));
        QCOMPARE(Differences(Expected("'changed'")), std::string("0"));
    }
};

}  // namespace kestrow

KESTROW_QTEST_MAIN(script_target_pg_test, kestrow::ScriptTargetPgTest)
#include "script_target_pg_test.moc"
