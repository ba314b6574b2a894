// The data types a field can have, with their fixed ordinals.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestrow {

enum class TFieldType : std::uint8_t {
    ftUnknown = 0,
    ftString = 1,
    ftSmallint = 2,
    ftInteger = 3,
    ftWord = 4,
    ftBoolean = 5,
    ftFloat = 6,
    ftCurrency = 7,
    ftBCD = 8,
    ftDate = 9,
    ftTime = 10,
    ftDateTime = 11,
    ftBytes = 12,
    ftVarBytes = 13,
    ftAutoInc = 14,
    ftBlob = 15,
    ftMemo = 16,
    ftGraphic = 17,
    ftFmtMemo = 18,
    ftParadoxOle = 19,
    ftDBaseOle = 20,
    ftTypedBinary = 21,
    ftCursor = 22,
    ftFixedChar = 23,
    ftWideString = 24,
    ftLargeint = 25,
    ftADT = 26,
    ftArray = 27,
    ftReference = 28,
    ftDataSet = 29,
    ftOraBlob = 30,
    ftOraClob = 31,
    ftVariant = 32,
    ftInterface = 33,
    ftIDispatch = 34,
    ftGuid = 35,
};

inline constexpr int kFieldTypeCount = 36;

// Which member of a field's read value (TFieldData) carries a value of the type: whole numbers,
// truth values and four-decimal values travel as integers, floating values as reals, dates and
// times as date-times, everything else as bytes.
enum class TValueKind : std::uint8_t { Integer, Real, DateTime, Bytes };
TValueKind ValueKindOf(TFieldType type);

// Types whose bytes are binary data rather than text.
bool IsBinaryType(TFieldType type);

// The type's name as written in code ("ftString"); "ftUnknown" for a value out of range.
std::string_view FieldTypeName(TFieldType type);

}  // namespace kestrow
