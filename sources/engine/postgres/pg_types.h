// How PostgreSQL's types and text forms map onto field types and field data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "generate/field_type.h"
#include "generate/field_value.h"
#include "sources/engine/driver.h"

namespace kestrow {

// Field type of a result column from its type OID and type modifier (as PQftype / PQfmod give
// them): bool -> ftBoolean; int2 -> ftSmallint; int4 -> ftInteger; int8 -> ftLargeint; float4,
// float8 -> ftFloat; money -> ftCurrency; numeric -> ftBCD; date -> ftDate; time, timetz ->
// ftTime; timestamp, timestamptz -> ftDateTime; bpchar(n), varchar(n) with n up to 8192 ->
// ftString of size n; bytea -> ftBlob; text, varchar without length, name, uuid, json, jsonb,
// xml, inet, arrays and every other type -> ftMemo.
TColumnInfo PgColumnType(std::uint32_t typeOid, int typeModifier);

// Reads the server's text form of a value (DateStyle ISO, lc_monetary C, bytea_output hex) as a
// field of `type`. `scratch` receives decoded bytes (bytea) and must outlive the use of `data`;
// other text values point into `text`. A value the type cannot hold (infinite or BC dates and
// timestamps, a numeric beyond the signed 64-bit count of ten-thousandths, unparsable text)
// throws EDatabaseError "Invalid value '%s' for field '%s'" naming the value (at most 40
// characters) and the field. numeric values with more than four decimals are rounded to four,
// half away from zero; timetz and timestamptz drop their offset (the value is in the session's
// time zone).
void ReadPgText(std::string_view text, TFieldType type, const std::string& fieldName,
                std::string& scratch, TFieldData& data);

// The text form and type OID to send a value as a parameter of `type` (ISO dates and times,
// "t"/"f", decimal texts, bytea in hex "\x..."). A null value gives isNull.
struct TPgParam {
    std::string text;
    std::uint32_t typeOid = 0;  // 0: let the server infer it
    bool isNull = false;
};
TPgParam PgParamText(TFieldType type, const TFieldValue& value);

// Decodes one field of a COPY text-format row in place: "\N" is null (returns false); backslash
// escapes (\b \f \n \r \t \v \\, \ooo octal, \xhh hex, and a backslash before any other
// character) give their bytes. `field` is the raw text between tabs.
bool DecodeCopyField(std::string_view field, std::string& decoded);

}  // namespace kestrow
