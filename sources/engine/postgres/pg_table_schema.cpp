// The columns of a PostgreSQL table as its catalogue declares them.
#include <string>

#include "sources/engine/postgres/pg_driver.h"

namespace kestrow {

namespace {

// Lengths of character(n) and character varying(n), precision and scale of numeric(p,s), from
// the type modifier; -1 where the type has none. The key's columns are counted from 1 (indkey
// counts from 0). A serial is a column that owns its sequence.
constexpr const char* kColumns =
    "SELECT a.attname, format_type(a.atttypid, a.atttypmod), format_type(a.atttypid, NULL),"
    " CASE WHEN a.atttypid IN ('bpchar'::regtype, 'varchar'::regtype) AND a.atttypmod > 0"
    "  THEN a.atttypmod - 4 ELSE -1 END,"
    " CASE WHEN a.atttypid = 'numeric'::regtype AND a.atttypmod > 0"
    "  THEN ((a.atttypmod - 4) >> 16) & 65535 ELSE -1 END,"
    " CASE WHEN a.atttypid = 'numeric'::regtype AND a.atttypmod > 0"
    "  THEN (a.atttypmod - 4) & 65535 ELSE -1 END,"
    " a.attnotnull::int,"
    " COALESCE(array_position(i.indkey::int2[], a.attnum) + 1"
    "  - array_lower(i.indkey::int2[], 1), 0),"
    " CASE WHEN a.attidentity = 'a' THEN 2"
    "  WHEN a.attidentity = 'd' OR pg_get_serial_sequence($1::regclass::text, a.attname)"
    "  IS NOT NULL THEN 1 ELSE 0 END,"
    " (a.attgenerated <> '')::int"
    " FROM pg_attribute a LEFT JOIN pg_index i ON i.indrelid = a.attrelid AND i.indisprimary"
    " WHERE a.attrelid = $1::regclass AND a.attnum > 0 AND NOT a.attisdropped"
    " ORDER BY a.attnum";

}  // namespace

TTableSchema TPgConnection::DoTableSchema(const std::string& table) {
    TTableSchema schema;
    schema.engine = TSourceEngine::Postgres;
    const TPgResult result = Run(kColumns, {{TFieldType::ftMemo, DoQuoteTableName(table)}});
    for (int row = 0; row < PQntuples(result.Get()); ++row) {
        schema.columns.push_back(CatalogueColumn(
            [&](int column) { return std::string(PQgetvalue(result.Get(), row, column)); }));
    }
    return schema;
}

}  // namespace kestrow
