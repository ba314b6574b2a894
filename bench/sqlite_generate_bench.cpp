// A whole generation run over the rows of an SQLite table, in each dialect, and the engine's own
// share of it: the same rows stepped through with every column looked up, and nothing written.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench_records.h"
#include "generate/dialect_registry.h"
#include "generate/field_convert.h"
#include "generate/generate_run.h"
#include "sources/engine/database.h"
#include "sources/engine/session.h"
#include "sources/engine/sqlite/sqlite_types.h"
#include "sources/engine/table.h"

namespace kestrow::bench {
namespace {

constexpr int kRows = 200'000;

void Check(int result, sqlite3* db) {
    if (result != SQLITE_OK && result != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
}

// A file removed when the program ends.
struct TTemporaryFile {
    std::string path;
    ~TTemporaryFile() {
        std::error_code error;
        std::filesystem::remove(path, error);
    }
};

// The benchmark records stored in table t of a database file, with the declared types of the
// shared benchmark data; made once per run of the program.
const std::string& DatabaseFile() {
    static const TTemporaryFile file{[] {
        const std::string path =
            (std::filesystem::temp_directory_path() / "kestrow-bench.db").string();
        std::filesystem::remove(path);
        TMemoryDataSet records("mdBench");
        FillBenchRecords(records, kRows);
        records.Open();
        sqlite3* db = nullptr;
        Check(sqlite3_open(path.c_str(), &db), db);
        Check(sqlite3_exec(db,
                           "CREATE TABLE t(id integer PRIMARY KEY, name text, city text, "
                           "amount real, ratio double precision, born date, updated timestamp, "
                           "active boolean); BEGIN",
                           nullptr, nullptr, nullptr),
              db);
        sqlite3_stmt* insert = nullptr;
        Check(sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?, ?, ?, ?, ?, ?, ?)", -1, &insert,
                                 nullptr),
              db);
        for (; !records.AtEnd(); records.MoveNext()) {
            for (int i = 0; i < records.FieldCount(); ++i) {
                const TField& field = records.Fields(i);
                TFieldData data;
                const TFieldValue value =
                    field.ReadData(data) ? ValueFromData(field.DataType(), data) : TFieldValue{};
                BindSqliteValue(insert, i + 1, field.DataType(), value);
            }
            Check(sqlite3_step(insert), db);
            Check(sqlite3_reset(insert), db);
        }
        sqlite3_finalize(insert);
        Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        sqlite3_close(db);
        return path;
    }()};
    return file.path;
}

// The run in the dialect of the first argument; with a second one, 1 or 2, with --on-conflict
// skip or update on the primary key.
void GenerateFromSqlite(benchmark::State& state) {
    TSession session({TAlias{"B", {{"DRIVER", "SQLITE"}, {"PATH", DatabaseFile()}}}});
    TDatabase database(session);
    database.SetAliasName("B");
    for (auto _ : state) {
        TTable table("tbTable", database);
        table.SetTableName("t");
        table.Open();
        TGenerateRequest request{"t", "/dev/null", {}, TOrigin::FirstRecord};
        // 0: the classic form, 1: SQLite, 2: PostgreSQL, 3: MySQL.
        const TTargetDialect* const dialects[] = {nullptr, FindTargetDialect("sqlite"),
                                                  FindTargetDialect("postgres"),
                                                  FindTargetDialect("mysql")};
        request.shape.dialect = dialects[state.range(0)];
        if (state.range(1) != 0) {
            request.shape.onConflict = state.range(1) == 1 ? TOnConflict::Skip : TOnConflict::Update;
            request.shape.conflictKey = {"id"};
        }
        std::vector<std::string> names;
        table.ListFieldNames(names);
        for (const auto& name : names) request.fields.push_back({name, true});
        TGenerateHost host;
        benchmark::DoNotOptimize(RunGeneration(table, request, host));
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void StepThroughSqliteRows(benchmark::State& state) {
    sqlite3* db = nullptr;
    Check(sqlite3_open_v2(DatabaseFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db);
    for (auto _ : state) {
        sqlite3_stmt* select = nullptr;
        Check(sqlite3_prepare_v2(db, "SELECT * FROM t", -1, &select, nullptr), db);
        while (sqlite3_step(select) == SQLITE_ROW) {
            for (int i = 0; i < 8; ++i) {
                benchmark::DoNotOptimize(sqlite3_value_type(sqlite3_column_value(select, i)));
            }
        }
        sqlite3_finalize(select);
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The arguments: the dialect (0 classic, 1 SQLite, 2 PostgreSQL, 3 MySQL) and the conflict
// handling (0 plain INSERTs, 1 skip, 2 update).
BENCHMARK(GenerateFromSqlite)
    ->ArgNames({"dialect", "conflict"})
    ->ArgsProduct({{0, 1, 2, 3}, {0}})
    ->ArgsProduct({{1, 2, 3}, {1, 2}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(StepThroughSqliteRows)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrow::bench
