/*
 * Maps each field type to its name, to the TFieldData member its values travel in, and to whether
 * its bytes are binary.
 */
#include "field_type.h"

#include <array>

namespace kestrow {

std::string_view FieldTypeName(TFieldType type) {
    // The names stand in ordinal order, so the type's ordinal indexes them directly; the array
    // size is tied to kFieldTypeCount.
    static constexpr std::array<std::string_view, kFieldTypeCount> kNames = {
        "ftUnknown",    "ftString",     "ftSmallint", "ftInteger",     "ftWord",      "ftBoolean",
        "ftFloat",      "ftCurrency",   "ftBCD",      "ftDate",        "ftTime",      "ftDateTime",
        "ftBytes",      "ftVarBytes",   "ftAutoInc",  "ftBlob",        "ftMemo",      "ftGraphic",
        "ftFmtMemo",    "ftParadoxOle", "ftDBaseOle", "ftTypedBinary", "ftCursor",    "ftFixedChar",
        "ftWideString", "ftLargeint",   "ftADT",      "ftArray",       "ftReference", "ftDataSet",
        "ftOraBlob",    "ftOraClob",    "ftVariant",  "ftInterface",   "ftIDispatch", "ftGuid"};
    const auto ordinal = static_cast<std::size_t>(type);
    // An ordinal past the table, such as one from a cast integer, reads as "ftUnknown".
    return ordinal < kNames.size() ? kNames[ordinal] : kNames[0];
}

TValueKind ValueKindOf(TFieldType type) {
    using enum TFieldType;
    switch (type) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftLargeint:
        // Truth values travel as 0 or 1 and BCD values as ten-thousandths, so both use the integer
        // member.
        case ftBoolean:
        case ftBCD:
            return TValueKind::Integer;
        case ftFloat:
        case ftCurrency:
            return TValueKind::Real;
        case ftDate:
        case ftTime:
        case ftDateTime:
            return TValueKind::DateTime;
        // Strings, memos, blobs and every type not listed above, ftUnknown included, use bytes.
        default:
            return TValueKind::Bytes;
    }
}

bool IsBinaryType(TFieldType type) {
    using enum TFieldType;
    switch (type) {
        case ftBytes:
        case ftVarBytes:
        case ftBlob:
        case ftGraphic:
        case ftParadoxOle:
        case ftDBaseOle:
        case ftTypedBinary:
        case ftOraBlob:
            return true;
        default:
            return false;
    }
}

}  // namespace kestrow
