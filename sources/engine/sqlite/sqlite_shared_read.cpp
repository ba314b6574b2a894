// Several connections reading one state of an SQLite file. The gate takes the write lock (BEGIN
// IMMEDIATE), so no writer can commit while the readers start their read transactions: in WAL
// mode they all read the same snapshot, and writers go on once the gate lets go. In rollback
// journal mode the readers' shared locks keep every writer from committing until the last reader
// is done, so the state holds for the whole run (a writer waits, or fails after its busy timeout).
#include <sqlite3.h>

#include "sources/engine/sqlite/sqlite_btree_split.h"
#include "sources/engine/sqlite/sqlite_driver.h"

namespace kestrow {

std::string TSqliteConnection::DoHoldState(const std::string&) {
    Execute("BEGIN IMMEDIATE");
    return {};
}

void TSqliteConnection::DoJoinState(const std::string&) {
    Execute("BEGIN");
    // A deferred transaction takes its snapshot at its first read.
    TSqliteStatement read(db_, "SELECT 1 FROM sqlite_schema LIMIT 1");
    while (read.Step()) {
    }
}

void TSqliteConnection::DoReleaseState() {
    Execute("ROLLBACK");
}

std::vector<std::string> TSqliteConnection::DoKeySplitPoints(const std::string& table,
                                                             const TTableKey& key, int parts) {
    std::vector<std::string> points;
    if (parts < 2 || !(key.rowId || IsRowIdAlias(table, key))) return points;
    const char* path = sqlite3_db_filename(db_, "main");
    if (path == nullptr || *path == '\0') return points;
    TSqliteStatement root(db_, "SELECT rootpage FROM sqlite_schema WHERE type = 'table' AND name = ?");
    root.Bind({{TFieldType::ftMemo, table}});
    if (!root.Step()) return points;
    const std::int64_t rootPage = sqlite3_column_int64(root.Get(), 0);
    TSqliteStatement size(db_, "PRAGMA page_size");
    if (!size.Step()) return points;
    const std::int64_t pageSize = sqlite3_column_int64(size.Get(), 0);
    const std::vector<std::int64_t> dividers =
        BTreeDividers(path, pageSize, rootPage, 64 * static_cast<std::size_t>(parts));
    for (const std::int64_t point : EvenlySpaced(dividers, parts)) {
        points.push_back(std::to_string(point));
    }
    return points;
}

}  // namespace kestrow
