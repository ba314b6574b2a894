// Several connections reading one state of a MariaDB table. The gate locks the table for reading
// (LOCK TABLES ... READ): it waits for the writers that already changed it to end, and keeps new
// ones from changing it, while each reader starts a transaction WITH CONSISTENT SNAPSHOT. So every
// reader sees the same committed state of that table (not of the whole database: other tables
// may change in between); once the gate unlocks, writers go on and the readers keep their
// snapshots (InnoDB; an engine without transactions gives no such guarantee).
#include <optional>
#include <string>

#include "generate/field_convert.h"
#include "sources/engine/mariadb/mariadb_driver.h"

namespace kestrow {

namespace {

// The first column of the first row of `sql` as a whole number; nothing for NULL, no row, or a
// value that is not one.
std::optional<std::int64_t> WholeNumber(TConnection& connection, const std::string& sql,
                                        const std::string& column = "") {
    std::unique_ptr<TResultCursor> cursor = connection.OpenCursor(sql, {});
    if (!cursor || !cursor->Next()) return std::nullopt;
    const std::vector<TColumnInfo>& columns = cursor->Columns();
    std::size_t at = 0;
    while (!column.empty() && at < columns.size() && columns[at].name != column) ++at;
    if (at == columns.size()) return std::nullopt;
    TFieldData data;
    std::optional<std::int64_t> number;
    if (cursor->Read(static_cast<int>(at), data)) {
        const TFieldValue value = ValueFromData(columns[at].type, data);
        if (const auto* integer = std::get_if<std::int64_t>(&value)) {
            number = *integer;
        } else if (const auto* text = std::get_if<std::string>(&value)) {
            try {
                std::size_t used = 0;
                number = std::stoll(*text, &used);
                if (used != text->size()) number.reset();
            } catch (const std::exception&) {
            }
        }
    }
    while (cursor->Next()) {
    }
    return number;
}

}  // namespace

std::string TMariaDbConnection::DoHoldState(const std::string& table) {
    Query("LOCK TABLES " + DoQuoteTableName(table) + " READ");
    return {};
}

void TMariaDbConnection::DoJoinState(const std::string&) {
    Query("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ");
    Query("START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY");
}

void TMariaDbConnection::DoReleaseState() {
    Query("UNLOCK TABLES");
}

// For a whole-number key: the optimizer's estimates of the rows in ranges of it, which InnoDB
// makes by diving into the key's b-tree, searched by halving the key values. InnoDB reports a
// range of more than half the table as half of it, so each estimate spans at most about half: the
// rows up to a value for the first half of the points, the rows after it for the second half.
std::vector<std::string> TMariaDbConnection::DoKeySplitPoints(const std::string& table,
                                                              const TTableKey& key, int parts) {
    std::vector<std::string> points;
    if (parts < 2 || key.fields.empty()) return points;
    const std::string column = QuoteIdentifier(key.fields.front());
    const std::string from = " FROM " + DoQuoteTableName(table);
    const auto low = WholeNumber(*this, "SELECT MIN(" + column + ")" + from);
    const auto high = WholeNumber(*this, "SELECT MAX(" + column + ")" + from);
    if (!low || !high || *low >= *high) return points;
    const auto rowsIn = [&](std::int64_t first, std::int64_t last) -> std::int64_t {
        if (first > last) return 0;
        return WholeNumber(*this,
                           "EXPLAIN SELECT " + column + from + " FORCE INDEX (PRIMARY) WHERE " +
                               column + " BETWEEN " + std::to_string(first) + " AND " +
                               std::to_string(last),
                           "rows")
            .value_or(0);
    };
    const auto before = [&](std::int64_t value) { return rowsIn(*low, value); };
    const auto after = [&](std::int64_t value) { return rowsIn(value + 1, *high); };
    // The least value from `start` for which `reached(value)` holds (it holds for all above).
    const auto least = [&](std::int64_t start, auto&& reached) {
        std::int64_t lo = start, hi = *high;
        while (lo < hi) {
            const std::int64_t middle = lo + (hi - lo) / 2;
            if (reached(middle)) {
                hi = middle;
            } else {
                lo = middle + 1;
            }
        }
        return lo;
    };
    const std::int64_t middle =
        least(*low, [&](std::int64_t value) { return before(value) >= after(value); });
    const std::int64_t total = before(middle) + after(middle);
    if (total <= 0) return points;
    std::int64_t start = *low;
    for (int i = 1; i < parts; ++i) {
        const std::int64_t wanted = total * i / parts;
        const std::int64_t point =
            2 * i <= parts
                ? least(start, [&](std::int64_t value) { return before(value) >= wanted; })
                : least(start, [&](std::int64_t value) { return after(value) <= total - wanted; });
        if (point >= *high) break;
        if (points.empty() || std::stoll(points.back()) < point) {
            points.push_back(std::to_string(point));
        }
        start = point;
    }
    return points;
}

}  // namespace kestrow
