/*
 * Builds and reads the tagged variant. Each factory sets the kind and stores the payload in a
 * shared slot: integer_ also holds booleans as 0/1, object handles and array lower bounds, while
 * text_ holds both text and bytes. Each accessor demands the exact kind and throws through
 * ConversionError otherwise, so an Integer is never read as a Float or as text.
 */
#include "sources/remote/variant.h"

#include "generate/errors.h"
#include "generate/number_text.h"

namespace kestrow {

TVariant TVariant::Null() { return TVariant(TVariantKind::Null); }

TVariant TVariant::Integer(std::int64_t value) {
    TVariant v(TVariantKind::Integer);
    v.integer_ = value;
    return v;
}

TVariant TVariant::Float(double value) {
    TVariant v(TVariantKind::Float);
    v.float_ = value;
    return v;
}

TVariant TVariant::Boolean(bool value) {
    TVariant v(TVariantKind::Boolean);
    v.integer_ = value ? 1 : 0;
    return v;
}

TVariant TVariant::Text(std::string value) {
    TVariant v(TVariantKind::Text);
    v.text_ = std::move(value);
    return v;
}

TVariant TVariant::Bytes(std::string value) {
    TVariant v(TVariantKind::Bytes);
    v.text_ = std::move(value);
    return v;
}

TVariant TVariant::Array(int lowerBound, std::vector<TVariant> items) {
    TVariant v(TVariantKind::Array);
    v.integer_ = lowerBound;
    v.items_ = std::move(items);
    return v;
}

TVariant TVariant::Object(std::uint64_t handle) {
    TVariant v(TVariantKind::Object);
    // The handle is kept as the same bits in a signed slot, and AsObject casts it back, so handles
    // above the signed range come back unchanged.
    v.integer_ = static_cast<std::int64_t>(handle);
    return v;
}

void TVariant::ConversionError() { throw Exception("Invalid variant type conversion"); }

std::int64_t TVariant::AsInteger() const {
    if (kind_ != TVariantKind::Integer) ConversionError();
    return integer_;
}

double TVariant::AsFloat() const {
    if (kind_ != TVariantKind::Float) ConversionError();
    return float_;
}

bool TVariant::AsBoolean() const {
    if (kind_ != TVariantKind::Boolean) ConversionError();
    return integer_ != 0;
}

const std::string& TVariant::AsText() const {
    if (kind_ != TVariantKind::Text) ConversionError();
    return text_;
}

const std::string& TVariant::AsBytes() const {
    if (kind_ != TVariantKind::Bytes) ConversionError();
    return text_;
}

std::uint64_t TVariant::AsObject() const {
    if (kind_ != TVariantKind::Object) ConversionError();
    return static_cast<std::uint64_t>(integer_);
}

int TVariant::LowBound() const {
    if (kind_ != TVariantKind::Array) ConversionError();
    return static_cast<int>(integer_);
}

int TVariant::HighBound() const {
    // LowBound checks the kind first. An empty array gives one below its lower bound: lower bound
    // 1 with no items gives 0.
    return LowBound() + static_cast<int>(items_.size()) - 1;
}

const std::vector<TVariant>& TVariant::Items() const {
    if (kind_ != TVariantKind::Array) ConversionError();
    return items_;
}

std::string TVariant::ToText(std::string_view decimalSeparator) const {
    std::string out;
    switch (kind_) {
        // Empty and Null both give "", so the text cannot tell them apart.
        case TVariantKind::Empty:
        case TVariantKind::Null:
            break;
        case TVariantKind::Integer:
            AppendIntegerText(out, integer_);
            break;
        case TVariantKind::Float:
            AppendFloatText(out, float_, decimalSeparator);
            break;
        case TVariantKind::Boolean:
            // These are fixed words, independent of the decimal separator.
            out = integer_ != 0 ? "True" : "False";
            break;
        case TVariantKind::Text:
        case TVariantKind::Bytes:
            out = text_;
            break;
        case TVariantKind::Array:
        case TVariantKind::Object:
            // ConversionError never returns, so nothing falls out of the switch here.
            ConversionError();
    }
    return out;
}

}  // namespace kestrow
