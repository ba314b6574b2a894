// The columns of a MariaDB table as information_schema declares them.
#include <string>

#include "sources/engine/mariadb/mariadb_driver.h"

namespace kestrow {

namespace {

// Every cell as a text; the numbers -1 where the type has none.
constexpr const char* kColumns =
    "SELECT c.COLUMN_NAME, c.COLUMN_TYPE,"
    " CONCAT(c.DATA_TYPE, IF(c.COLUMN_TYPE LIKE '%unsigned%', ' unsigned', '')),"
    " CAST(COALESCE(c.CHARACTER_MAXIMUM_LENGTH, -1) AS CHAR),"
    " CAST(IF(c.DATA_TYPE = 'decimal', c.NUMERIC_PRECISION, -1) AS CHAR),"
    " CAST(IF(c.DATA_TYPE = 'decimal', c.NUMERIC_SCALE, -1) AS CHAR),"
    " IF(c.IS_NULLABLE = 'NO', '1', '0'),"
    " CAST(COALESCE(s.SEQ_IN_INDEX, 0) AS CHAR),"
    " IF(c.EXTRA LIKE '%auto\\_increment%', '1', '0'),"
    " IF(c.IS_GENERATED <> 'NEVER', '1', '0')"
    " FROM information_schema.COLUMNS c LEFT JOIN information_schema.STATISTICS s"
    " ON s.TABLE_SCHEMA = c.TABLE_SCHEMA AND s.TABLE_NAME = c.TABLE_NAME"
    " AND s.COLUMN_NAME = c.COLUMN_NAME AND s.INDEX_NAME = 'PRIMARY'"
    " WHERE c.TABLE_SCHEMA = COALESCE(?, DATABASE()) AND c.TABLE_NAME = ?"
    " ORDER BY c.ORDINAL_POSITION";

}  // namespace

// Reads the table's columns in ordinal order with one query, one row per column.
TTableSchema TMariaDbConnection::DoTableSchema(const std::string& table) {
    TTableSchema schema;
    schema.engine = TSourceEngine::Mariadb;
    const auto [database, name] = SplitTableName(table);
    // An empty database part is passed as NULL, so the query falls back to DATABASE(); the LEFT
    // JOIN on PRIMARY gives each column's key position, 0 for columns outside the primary key.
    std::unique_ptr<TResultCursor> cursor = OpenCursor(
        kColumns, {{TFieldType::ftMemo, database.empty() ? TFieldValue{} : TFieldValue{database}},
                   {TFieldType::ftMemo, name}});
    TFieldData data;
    while (cursor->Next()) {
        // CatalogueColumn reads cells by index through this lambda; a cell that Read does not
        // deliver becomes an empty text, and `data` is reused for every cell and row.
        schema.columns.push_back(CatalogueColumn([&](int column) {
            return cursor->Read(column, data) ? std::string(data.bytes) : std::string();
        }));
    }
    return schema;
}

}  // namespace kestrow
