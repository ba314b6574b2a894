#include <string>

#include "number_text.h"
#include "target_literal.h"

namespace kestrow {

void AppendTargetFieldLiteral(std::string& out, const TField& field,
                              const TTargetDialect& dialect) {
    TFieldData data;
    if (!field.ReadExactData(data)) {
        out.append("NULL");
        return;
    }
    using enum TFieldType;
    const TFieldType type = field.DataType();
    if (!data.unheld.empty()) {
        // Only the engine's text holds the value: a decimal (or the integer of a float column) is
        // written from it, a date or a time as the text; nothing else is written from text.
        // An integer beyond the field's range (an unsigned 64-bit one) is written from its digits.
        const bool digits = type == ftFloat || type == ftCurrency || type == ftLargeint;
        if (type != ftBCD && type != ftDate && type != ftTime && type != ftDateTime &&
            !(digits && !data.exact.empty())) {
            throw EDatabaseError(std::string(data.unheld));
        }
    }
    switch (type) {
        case ftString:
        case ftMemo:
        case ftFixedChar:
        case ftWideString:
        case ftFmtMemo:
            dialect.AppendText(out, data.bytes);
            return;
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftLargeint:
            if (data.exact.empty()) {
                AppendIntegerText(out, data.integer);
            } else {
                out.append(data.exact);
            }
            return;
        case ftFloat:
        case ftCurrency:
            // A stored integer is written as its digits, whatever a double makes of it.
            if (data.exact.empty()) {
                dialect.AppendReal(out, data.real);
            } else {
                dialect.AppendDecimal(out, data.exact);
            }
            return;
        case ftBCD: {
            std::string units;
            std::string_view text = data.exact;
            if (text.empty()) {
                AppendBcdText(units, TBcdValue{data.integer}, ".");
                text = units;
            }
            dialect.AppendDecimal(out, text);
            return;
        }
        case ftBoolean:
            dialect.AppendBoolean(out, field.Truth(data));
            return;
        case ftDate:
        case ftTime:
        case ftDateTime:
            if (data.exact.empty()) {
                dialect.AppendDateTime(out, type, data.dateTime);
            } else {
                dialect.AppendDateTimeText(out, data.exact);
            }
            return;
        default:
            if (IsBinaryType(type)) {
                dialect.AppendBlob(out, data.bytes);
                return;
            }
            throw EInvalidOp(FormatMessage("Field: %s. Data type not suported", field.FieldName()));
    }
}

}  // namespace kestrow
