/*
 * Reads and writes one column of the current record through the dataset that owns the field. Every
 * reading goes through ReadExactData, which clears the per-reading members of TFieldData and asks
 * the dataset for the value. ReadData adds the refusal of values the type cannot hold, and
 * TextValue, TruthValue and ValueIsNull are built on ReadData. Subclasses change only the virtual
 * hooks for the null test, text, quoted text and truth, and CreateField picks the subclass for a
 * data type.
 */
#include "field.h"

#include <algorithm>

#include "dataset.h"
#include "datetime_text.h"
#include "errors.h"
#include "number_text.h"

namespace kestrow {

TField::TField(TDataSet& dataSet, std::string fieldName, TFieldType dataType, int size)
    : dataSet_(dataSet), fieldName_(std::move(fieldName)), dataType_(dataType), size_(size) {}

// The dataset may leave these members alone, so they are reset here; otherwise parts, exact text
// or an unheld reason from an earlier reading would carry over into this one.
bool TField::ReadExactData(TFieldData& data) const {
    data.hasParts = false;
    data.exact = {};
    data.unheld = {};
    // No value when the dataset delivers nothing, or when the subclass counts what it delivered as
    // null.
    return dataSet_.ReadField(*this, data) && !DataIsNull(data);
}

bool TField::ReadData(TFieldData& data) const {
    const bool hasValue = ReadExactData(data);
    // A value that only the engine's text can give is an error for callers that need a typed
    // value; the text in `unheld` becomes the message.
    if (!data.unheld.empty()) throw EDatabaseError(std::string(data.unheld));
    return hasValue;
}

bool TField::ValueIsNull() const {
    TFieldData data;
    return !ReadData(data);
}

std::string TField::TextValue() const {
    std::string text;
    TFieldData data;
    // A null field leaves the text empty, and WriteText is not called.
    if (ReadData(data)) WriteText(data, text);
    return text;
}

bool TField::TruthValue() const {
    TFieldData data;
    // Null reads as false before the type is asked, so even a field that refuses truth readings
    // gives false when it holds no value.
    if (!ReadData(data)) return false;
    return DataTruth(data);
}

void TField::SetValue(const TFieldValue& value) {
    dataSet_.SetFieldValue(*this, value);
}

// Whatever the dataset delivers counts as a value here; TBlobField narrows this.
bool TField::DataIsNull(const TFieldData&) const {
    return false;
}

void TField::WriteText(const TFieldData& data, std::string& out) const {
    out.append(data.bytes);
}

void TField::WriteQuotedText(const TFieldData& data, std::string& out, char quote) const {
    out.push_back(quote);
    WriteText(data, out);
    out.push_back(quote);
}

// Types that do not override this refuse; for example, a field named "city" raises "Field 'city'
// is not a truth-value field".
bool TField::DataTruth(const TFieldData&) const {
    throw EDatabaseError(FormatMessage("Field '%s' is not a truth-value field", fieldName_));
}

void TIntegerField::WriteText(const TFieldData& data, std::string& out) const {
    AppendIntegerText(out, data.integer);
}

void TFloatField::WriteText(const TFieldData& data, std::string& out) const {
    // The separator comes from the dataset's current text settings, so the same value can read
    // "1.5" or "1,5".
    AppendFloatText(out, data.real, DataSet().TextFormats().Settings().DecimalSeparator);
}

void TBCDField::WriteText(const TFieldData& data, std::string& out) const {
    // BCD values arrive as ten-thousandths in `integer`; for example, 12345 is the value 1.2345.
    AppendBcdText(out, TBcdValue{data.integer},
                  DataSet().TextFormats().Settings().DecimalSeparator);
}

void TBooleanField::WriteText(const TFieldData& data, std::string& out) const {
    out.append(data.integer != 0 ? "True" : "False");
}

bool TBooleanField::DataTruth(const TFieldData& data) const {
    return data.integer != 0;
}

void TDateTimeField::WriteText(const TFieldData& data, std::string& out) const {
    // A NUL quote asks WriteDateTime for the text without quotes.
    WriteDateTime(data, out, '\0');
}

void TDateTimeField::WriteQuotedText(const TFieldData& data, std::string& out, char quote) const {
    WriteDateTime(data, out, quote);
}

void TDateTimeField::WriteDateTime(const TFieldData& data, std::string& out, char quote) const {
    bool date = false, time = false;
    Shown(data, date, time);
    // Parts that the reader kept from the engine's text are passed on, so the calendar parts need
    // not be worked out again; without them a null pointer is passed.
    DataSet().TextFormats().AppendDateTime(
        out, data.dateTime, data.hasParts ? &data.parts : nullptr, date, time, quote);
}

void TDateTimeField::Shown(const TFieldData& data, bool& date, bool& time) const {
    date = true;
    // Only whole seconds count: msecs 999 gives 999 / 1000 = 0 and no time, while 1000 gives a
    // time.
    time = data.dateTime.msecs / 1000 != 0;
}

void TDateField::Shown(const TFieldData&, bool& date, bool& time) const {
    date = true;
    time = false;
}

void TTimeField::Shown(const TFieldData&, bool& date, bool& time) const {
    date = false;
    time = true;
}

// Empty content counts as null only while the record is being edited and this field was changed in
// it; while browsing, empty content stays a value.
bool TBlobField::DataIsNull(const TFieldData& data) const {
    return data.bytes.empty() && DataSet().State() != TDataSetState::dsBrowse &&
           DataSet().FieldChanged(Index());
}

std::unique_ptr<TField> CreateField(TDataSet& dataSet, std::string fieldName, TFieldType dataType,
                                    int size) {
    using enum TFieldType;
    // Each case returns straight away, so `fieldName` is moved from only once.
    auto make = [&]<typename T>() -> std::unique_ptr<TField> {
        return std::make_unique<T>(dataSet, std::move(fieldName), dataType, size);
    };
    // Several types share one class; the field stores the exact type it was made for, so DataType
    // still tells them apart.
    switch (dataType) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
        case ftGuid:
            return make.operator()<TStringField>();
        case ftSmallint:
            return make.operator()<TSmallintField>();
        case ftInteger:
            return make.operator()<TIntegerField>();
        case ftWord:
            return make.operator()<TWordField>();
        case ftAutoInc:
            return make.operator()<TAutoIncField>();
        case ftLargeint:
            return make.operator()<TLargeintField>();
        case ftBoolean:
            return make.operator()<TBooleanField>();
        case ftFloat:
            return make.operator()<TFloatField>();
        case ftCurrency:
            return make.operator()<TCurrencyField>();
        case ftBCD:
            return make.operator()<TBCDField>();
        case ftDate:
            return make.operator()<TDateField>();
        case ftTime:
            return make.operator()<TTimeField>();
        case ftDateTime:
            return make.operator()<TDateTimeField>();
        case ftMemo:
        case ftFmtMemo:
        case ftOraClob:
            return make.operator()<TMemoField>();
        case ftBytes:
        case ftVarBytes:
        case ftBlob:
        case ftGraphic:
        case ftParadoxOle:
        case ftDBaseOle:
        case ftTypedBinary:
        case ftOraBlob:
            return make.operator()<TBlobField>();
        // Types with no class of their own get the base class, which writes the delivered bytes as
        // they are.
        default:
            return make.operator()<TField>();
    }
}

}  // namespace kestrow
