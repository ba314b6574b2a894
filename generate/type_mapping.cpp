#include "type_mapping.h"

#include <array>
#include <span>
#include <string_view>

namespace kestrow {

namespace {

// The types written for one source type, one per target engine (in TTargetEngine order). A type
// may hold sizes of the source column:
//   {L}   "(length)"
//   {S}   "(length)" of at most 255, which a MariaDB row always has room for
//   {P}   "(precision,scale)"
//   {M}   "(precision,scale)" of at most 65 digits and 30 places, MariaDB's DECIMAL
// A type whose sizes the column does not have gives way to the next one after a "|".
struct TTypeRow {
    TSourceEngine engine;
    std::string_view base;  // as TColumnSchema::base spells it
    std::array<std::string_view, 3> types;  // sqlite, postgres, mysql
};

using E = TSourceEngine;

// SQLite types are only names, and its columns hold any value: an SQLite source goes by the field
// that its driver reads the column as (kFieldTypes).
constexpr TTypeRow kTypes[] = {
    // PostgreSQL
    {E::Postgres, "smallint", {"INTEGER", "", "SMALLINT"}},
    {E::Postgres, "integer", {"INTEGER", "", "INT"}},
    {E::Postgres, "bigint", {"INTEGER", "", "BIGINT"}},
    {E::Postgres, "real", {"REAL", "", "FLOAT"}},
    {E::Postgres, "double precision", {"REAL", "", "DOUBLE"}},
    {E::Postgres, "numeric", {"NUMERIC", "", "DECIMAL{M}|DECIMAL(65,30)"}},
    {E::Postgres, "money", {"NUMERIC", "", "DECIMAL(65,2)"}},
    {E::Postgres, "character varying", {"TEXT", "", "VARCHAR{S}|LONGTEXT"}},
    {E::Postgres, "character", {"TEXT", "", "VARCHAR{S}|LONGTEXT"}},
    {E::Postgres, "text", {"TEXT", "", "LONGTEXT"}},
    {E::Postgres, "bytea", {"BLOB", "", "LONGBLOB"}},
    {E::Postgres, "boolean", {"BOOLEAN", "", "BOOLEAN"}},
    {E::Postgres, "date", {"DATE", "", "DATE"}},
    {E::Postgres, "time without time zone", {"TIME", "", "TIME(6)"}},
    {E::Postgres, "timestamp without time zone", {"TIMESTAMP", "", "DATETIME(6)"}},
    // The instant, in UTC: MariaDB keeps no offset, and its TIMESTAMP ends in 2038.
    {E::Postgres, "timestamp with time zone", {"TIMESTAMP", "", "DATETIME(6)"}},
    {E::Postgres, "uuid", {"TEXT", "", "CHAR(36)"}},
    // MariaDB
    {E::Mariadb, "tinyint", {"INTEGER", "smallint", ""}},
    {E::Mariadb, "tinyint unsigned", {"INTEGER", "smallint", ""}},
    {E::Mariadb, "smallint", {"INTEGER", "smallint", ""}},
    {E::Mariadb, "smallint unsigned", {"INTEGER", "integer", ""}},
    {E::Mariadb, "mediumint", {"INTEGER", "integer", ""}},
    {E::Mariadb, "mediumint unsigned", {"INTEGER", "integer", ""}},
    {E::Mariadb, "int", {"INTEGER", "integer", ""}},
    {E::Mariadb, "int unsigned", {"INTEGER", "bigint", ""}},
    {E::Mariadb, "bigint", {"INTEGER", "bigint", ""}},
    // Past the largest bigint: PostgreSQL has no unsigned 64-bit integer, SQLite keeps a number
    // past its integers as the nearest REAL.
    {E::Mariadb, "bigint unsigned", {"NUMERIC", "numeric(20)", ""}},
    {E::Mariadb, "decimal", {"NUMERIC", "numeric{P}|numeric", ""}},
    {E::Mariadb, "decimal unsigned", {"NUMERIC", "numeric{P}|numeric", ""}},
    {E::Mariadb, "float", {"REAL", "real", ""}},
    {E::Mariadb, "double", {"REAL", "double precision", ""}},
    {E::Mariadb, "char", {"TEXT", "varchar{L}|text", ""}},
    {E::Mariadb, "varchar", {"TEXT", "varchar{L}|text", ""}},
    {E::Mariadb, "tinytext", {"TEXT", "text", ""}},
    {E::Mariadb, "text", {"TEXT", "text", ""}},
    {E::Mariadb, "mediumtext", {"TEXT", "text", ""}},
    {E::Mariadb, "longtext", {"TEXT", "text", ""}},
    {E::Mariadb, "enum", {"TEXT", "text", ""}},
    {E::Mariadb, "set", {"TEXT", "text", ""}},
    {E::Mariadb, "binary", {"BLOB", "bytea", ""}},
    {E::Mariadb, "varbinary", {"BLOB", "bytea", ""}},
    {E::Mariadb, "tinyblob", {"BLOB", "bytea", ""}},
    {E::Mariadb, "blob", {"BLOB", "bytea", ""}},
    {E::Mariadb, "mediumblob", {"BLOB", "bytea", ""}},
    {E::Mariadb, "longblob", {"BLOB", "bytea", ""}},
    {E::Mariadb, "date", {"DATE", "date", ""}},
    {E::Mariadb, "time", {"TIME", "time", ""}},
    {E::Mariadb, "datetime", {"TIMESTAMP", "timestamp", ""}},
    // An instant as the script writes it, in UTC.
    {E::Mariadb, "timestamp", {"TIMESTAMP", "timestamp", ""}},
    {E::Mariadb, "year", {"INTEGER", "smallint", ""}},
};

// The types by the field a column is read as, where the declared type is not in kTypes.
struct TFieldTypeRow {
    TFieldType field;
    std::array<std::string_view, 3> types;
};

constexpr TFieldTypeRow kFieldTypes[] = {
    {TFieldType::ftSmallint, {"INTEGER", "bigint", "BIGINT"}},
    {TFieldType::ftInteger, {"INTEGER", "bigint", "BIGINT"}},
    {TFieldType::ftWord, {"INTEGER", "bigint", "BIGINT"}},
    {TFieldType::ftAutoInc, {"INTEGER", "bigint", "BIGINT"}},
    {TFieldType::ftLargeint, {"INTEGER", "bigint", "BIGINT"}},
    {TFieldType::ftBoolean, {"BOOLEAN", "boolean", "BOOLEAN"}},
    {TFieldType::ftFloat, {"REAL", "double precision", "DOUBLE"}},
    {TFieldType::ftCurrency, {"REAL", "double precision", "DOUBLE"}},
    {TFieldType::ftBCD, {"NUMERIC", "numeric", "DECIMAL(65,30)"}},
    {TFieldType::ftDate, {"DATE", "date", "DATE"}},
    {TFieldType::ftTime, {"TIME", "time", "TIME(6)"}},
    {TFieldType::ftDateTime, {"TIMESTAMP", "timestamp", "DATETIME(6)"}},
    {TFieldType::ftBytes, {"BLOB", "bytea", "LONGBLOB"}},
    {TFieldType::ftVarBytes, {"BLOB", "bytea", "LONGBLOB"}},
    {TFieldType::ftBlob, {"BLOB", "bytea", "LONGBLOB"}},
    {TFieldType::ftGraphic, {"BLOB", "bytea", "LONGBLOB"}},
    {TFieldType::ftTypedBinary, {"BLOB", "bytea", "LONGBLOB"}},
};
// Texts, and everything else a driver reads as text.
constexpr std::array<std::string_view, 3> kTextTypes = {"TEXT", "text", "LONGTEXT"};

std::string Size(int first, int second) {
    std::string size = "(" + std::to_string(first);
    if (second >= 0) size += "," + std::to_string(second);
    return size + ")";
}

// `type` with its sizes filled in; false when the column lacks one.
bool Fill(std::string_view type, const TColumnSchema& column, std::string& out) {
    out.clear();
    while (!type.empty()) {
        const std::size_t open = type.find('{');
        out.append(type.substr(0, open));
        if (open == std::string_view::npos) break;
        const char token = type[open + 1];
        type.remove_prefix(open + 3);
        const int scale = column.scale < 0 ? 0 : column.scale;
        if (token == 'L' && column.length > 0) {
            out.append(Size(column.length, -1));
        } else if (token == 'S' && column.length > 0 && column.length <= 255) {
            out.append(Size(column.length, -1));
        } else if (token == 'P' && column.precision > 0) {
            out.append(Size(column.precision, scale));
        } else if (token == 'M' && column.precision > 0 && column.precision <= 65 && scale <= 30) {
            out.append(Size(column.precision, scale));
        } else {
            return false;
        }
    }
    return true;
}

std::string FirstFilled(std::string_view types, const TColumnSchema& column) {
    std::string out;
    while (true) {
        const std::size_t bar = types.find('|');
        if (Fill(types.substr(0, bar), column, out) || bar == std::string_view::npos) return out;
        types.remove_prefix(bar + 1);
    }
}

bool SameEngine(TSourceEngine source, TTargetEngine target) {
    return (source == E::Sqlite && target == TTargetEngine::Sqlite) ||
           (source == E::Postgres && target == TTargetEngine::Postgres) ||
           (source == E::Mariadb && target == TTargetEngine::Mysql);
}

}  // namespace

std::string TargetColumnType(TSourceEngine source, const TColumnSchema& column,
                             TTargetEngine target) {
    const auto index = static_cast<std::size_t>(target);
    if (SameEngine(source, target) && !column.declared.empty()) return column.declared;
    // A field read as a truth value is written as one (MariaDB's BOOLEAN is a TINYINT(1)).
    const bool truth = column.fieldType == TFieldType::ftBoolean;
    for (const TTypeRow& row : truth ? std::span<const TTypeRow>() : std::span(kTypes)) {
        if (row.engine == source && row.base == column.base && !row.types[index].empty()) {
            return FirstFilled(row.types[index], column);
        }
    }
    for (const TFieldTypeRow& row : kFieldTypes) {
        if (row.field == column.fieldType) return std::string(row.types[index]);
    }
    return std::string(kTextTypes[index]);
}

}  // namespace kestrow
