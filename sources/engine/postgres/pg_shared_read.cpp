// Several connections reading one state of a PostgreSQL database: the gate exports the snapshot
// of its repeatable-read transaction, each reader's transaction takes it over. The gate stays open
// until every reader has it (a snapshot can be imported only while its exporter is open).
#include <algorithm>
#include <cstdlib>

#include "sources/engine/postgres/pg_driver.h"

namespace kestrow {

namespace {

// About this many keys make a sample fine enough for any number of readers.
constexpr double kSampleRows = 20000;

std::string QuoteLiteral(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') quoted.push_back(c);
        quoted.push_back(c);
    }
    return quoted + "'";
}

}  // namespace

std::string TPgConnection::DoHoldState(const std::string&) {
    Run("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY");
    const TPgResult snapshot = Run("SELECT pg_export_snapshot()");
    return PQgetvalue(snapshot.Get(), 0, 0);
}

void TPgConnection::DoJoinState(const std::string& state) {
    Run("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY");
    Run("SET TRANSACTION SNAPSHOT " + QuoteLiteral(state));
}

void TPgConnection::DoReleaseState() {
    Run("COMMIT");
}

std::vector<std::string> TPgConnection::DoKeySplitPoints(const std::string& table,
                                                         const TTableKey& key, int parts) {
    std::vector<std::string> points;
    if (parts < 2 || key.fields.empty()) return points;
    const std::string name = DoQuoteTableName(table);
    // The planner's estimate of the rows decides how much of the table the sample reads: whole
    // pages, a share of them, never every row of a large table.
    const TPgResult estimate = Run(
        "SELECT reltuples::float8 FROM pg_class WHERE oid = to_regclass($1)",
        {{TFieldType::ftMemo, name}});
    const double rows =
        PQntuples(estimate.Get()) == 1 ? std::atof(PQgetvalue(estimate.Get(), 0, 0)) : -1;
    const double percent = rows <= kSampleRows * 5 ? 100 : std::max(0.001, kSampleRows * 100 / rows);
    std::string fractions;
    for (int i = 1; i < parts; ++i) {
        fractions += (i > 1 ? "," : "") + std::to_string(static_cast<double>(i) / parts);
    }
    const std::string column = QuoteIdentifier(key.fields.front());
    const TPgResult sample = Run(
        "SELECT quote_literal(k) FROM (SELECT DISTINCT k FROM unnest((SELECT percentile_disc("
        "ARRAY[" + fractions + "]::float8[]) WITHIN GROUP (ORDER BY " + column + ") FROM " +
        name + " TABLESAMPLE SYSTEM (" + std::to_string(percent) +
        "))) AS u(k) WHERE k IS NOT NULL) AS s ORDER BY k");
    for (int i = 0; i < PQntuples(sample.Get()); ++i) points.emplace_back(PQgetvalue(sample.Get(), i, 0));
    return points;
}

}  // namespace kestrow
