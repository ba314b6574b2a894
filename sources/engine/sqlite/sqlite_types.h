// How SQLite's declared column types and stored values map onto field types and field data.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>

#include "generate/field_type.h"
#include "generate/field_value.h"

namespace kestrow {

struct TColumnType {
    TFieldType type = TFieldType::ftMemo;
    int size = 0;  // string length for ftString, else 0
};

// Field type from a declared column type (case ignored, first match wins):
//   BOOL, BOOLEAN -> ftBoolean; SMALLINT, INT2, TINYINT -> ftSmallint; other types containing
//   INT -> ftLargeint; containing REAL, FLOA, DOUB -> ftFloat; MONEY, CURRENCY -> ftCurrency;
//   NUMERIC(p,s), DECIMAL(p,s) -> ftBCD; NUMERIC, DECIMAL without precision -> ftFloat;
//   DATE -> ftDate; TIME -> ftTime; DATETIME, TIMESTAMP -> ftDateTime; CHAR(n), VARCHAR(n),
//   CHARACTER(n), NCHAR(n), NVARCHAR(n) with n up to 8192 -> ftString of size n; BLOB ->
//   ftBlob; TEXT, CLOB, JSON, those without a length or longer than 8192, any other name ->
//   ftMemo. An empty declared type gives ftUnknown: the caller decides from the values.
TColumnType ColumnTypeFromDeclared(std::string_view declared);

// Field type of a column without declared type, from the storage class of its first non-null
// value (SQLITE_INTEGER -> ftLargeint, SQLITE_FLOAT -> ftFloat, SQLITE_TEXT -> ftMemo,
// SQLITE_BLOB -> ftBlob); ftMemo when all values are null (SQLITE_NULL).
TFieldType ColumnTypeFromStorage(int storageClass);

// Parses ISO-8601 texts: "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.fff]]" (blank or T between),
// "HH:MM[:SS[.fff]]". Returns false for anything else or a date/time that does not exist.
bool ParseIsoDate(std::string_view text, TDateTimeValue& value);
bool ParseIsoDateTime(std::string_view text, TDateTimeValue& value);
bool ParseIsoTime(std::string_view text, TDateTimeValue& value);

// Text of a value as SQLite stores dates and times ("1970-03-05", "1970-03-05 14:05:09",
// "14:05:09", with ".fff" when there are milliseconds).
std::string IsoText(TFieldType type, TDateTimeValue value);

// Reads column `column` of the current row of `statement` as a field of `type`. Returns false
// for NULL. A stored value that the type cannot hold (text 'abc' in an integer column, a real
// with a fraction in an integer column, an unreadable date, a number out of the type's range)
// throws EDatabaseError "Invalid value '%s' for field '%s'" naming the value and `fieldName`;
// nothing is truncated or turned into zero silently. A float column takes a stored integer only
// when its double holds it exactly. Text and blob bytes point into SQLite's memory and stay valid
// until the statement steps again. NUMERIC(p,s) values with more than four decimals are rounded
// to four, half away from zero. Booleans accept 0/1 and the texts true/false/t/f (any case).
bool ReadSqliteColumn(sqlite3_stmt* statement, int column, TFieldType type,
                      const std::string& fieldName, TFieldData& data);

// The stored form of a decimal, date or time column's value, for readers that want more than the
// field keeps (TFieldData::exact): a stored text as it is, a number as its shortest text (written
// into `scratch`); of a float or currency column, the digits of a stored integer (an integer past
// 2^53 the field's double may not hold: reading it throws "Invalid value"). Empty for other types,
// other values and NULL.
std::string_view SqliteExactText(sqlite3_stmt* statement, int column, TFieldType type,
                                 std::string& scratch);

// Binds `value` as parameter `index` (1-based) in the form SQLite stores for `type` (dates and
// times as ISO texts, booleans as 0/1, BCD as a real when it has decimals else an integer, texts
// and blobs as bytes).
void BindSqliteValue(sqlite3_stmt* statement, int index, TFieldType type, const TFieldValue& value);

}  // namespace kestrow
