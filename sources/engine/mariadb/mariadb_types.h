// How MariaDB's column types and values map onto field types and field data.
#pragma once

#include <mysql.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "generate/field_type.h"
#include "generate/field_value.h"
#include "sources/engine/driver.h"

namespace kestrow {

// Field type of a result column:
//   BOOLEAN (TINYINT(1)) -> ftBoolean; TINYINT, SMALLINT, YEAR -> ftSmallint; SMALLINT UNSIGNED -> ftWord; MEDIUMINT, INT ->
//   ftInteger; INT UNSIGNED, BIGINT, BIGINT UNSIGNED, BIT(n) -> ftLargeint; FLOAT, DOUBLE ->
//   ftFloat; DECIMAL -> ftBCD; DATE -> ftDate; TIME -> ftTime; DATETIME, TIMESTAMP -> ftDateTime;
//   CHAR(n), VARCHAR(n), ENUM, SET, UUID, INET4, INET6 with n up to 8192 characters ->
//   ftString of size n; TEXT, JSON, longer texts -> ftMemo; BINARY(n) -> ftBytes,
//   VARBINARY(n) -> ftVarBytes, BLOB and spatial types -> ftBlob (spatial values in the server's
//   binary form: a four-byte SRID and the WKB).
TColumnInfo MariaDbColumnType(const MYSQL_FIELD& field);

// Whether a column of `field`'s type is read as a whole number (integers, YEAR, BIT).
bool MariaDbIntegerColumn(const MYSQL_FIELD& field);

// An unsigned whole number as field data: one beyond the signed 64-bit range is kept as its
// digits in `exact`, the field holding none (`unheld` says why).
void ReadMariaDbUnsigned(std::uint64_t value, const std::string& fieldName, std::string& scratch,
                         TFieldData& data);

// A whole number as field data: unsigned ones as ReadMariaDbUnsigned reads them; a truth value
// other than 0 or 1 is `unheld`.
void ReadMariaDbInteger(std::int64_t value, bool isUnsigned, TFieldType type,
                        const std::string& fieldName, std::string& scratch, TFieldData& data);

// The server's text of a value of a date, time or timestamp column of type `type`, with `decimals`
// digits of a second.
std::string MariaDbTimeText(const MYSQL_TIME& time, enum_field_types type, unsigned decimals);

// Reads the server's text of a value (decimal, date, time, timestamp) as a field of `type`; the
// text goes to `exact`, and a value the field cannot hold (a zero date, a time beyond a day or
// negative, a decimal beyond the BCD range) is `unheld`. `scratch` keeps the message.
void ReadMariaDbExactText(std::string_view text, TFieldType type, const std::string& fieldName,
                          std::string& scratch, TFieldData& data);

// A text value of any other type as the text protocol gives it.
void ReadMariaDbPlainText(std::string_view text, const MYSQL_FIELD& field, TFieldType type,
                          const std::string& fieldName, std::string& scratch, TFieldData& data);

}  // namespace kestrow
