/*
 * Converts between TVariant and the v1::Variant oneof, recursing through array items. Empty maps
 * to an unset oneof and back, so Empty and Null stay distinct across the wire.
 */
#include "sources/remote/variant_proto.h"

namespace kestrow {

namespace v1 = remote::v1;

void VariantToProto(const TVariant& value, v1::Variant& target) {
    // Clearing first drops any earlier kind and array items of a reused message. Empty relies on
    // this to leave the oneof unset.
    target.Clear();
    switch (value.Kind()) {
        case TVariantKind::Empty:
            break;
        case TVariantKind::Null:
            // Setting the null member, even as an empty message, marks the oneof as set, unlike
            // Empty.
            target.mutable_null();
            break;
        case TVariantKind::Integer:
            target.set_integer(value.AsInteger());
            break;
        case TVariantKind::Float:
            target.set_real(value.AsFloat());
            break;
        case TVariantKind::Boolean:
            target.set_boolean(value.AsBoolean());
            break;
        case TVariantKind::Text:
            target.set_text(value.AsText());
            break;
        case TVariantKind::Bytes:
            target.set_bytes(value.AsBytes());
            break;
        case TVariantKind::Array: {
            v1::VariantArray* array = target.mutable_array();
            array->set_lower_bound(value.LowBound());
            // Each item is written in place into a freshly added element, at any depth of nesting.
            for (const TVariant& item : value.Items()) VariantToProto(item, *array->add_items());
            break;
        }
        case TVariantKind::Object:
            target.set_object(value.AsObject());
            break;
    }
}

TVariant VariantFromProto(const v1::Variant& value) {
    switch (value.kind_case()) {
        case v1::Variant::kNull:
            return TVariant::Null();
        case v1::Variant::kInteger:
            return TVariant::Integer(value.integer());
        case v1::Variant::kReal:
            return TVariant::Float(value.real());
        case v1::Variant::kText:
            return TVariant::Text(value.text());
        case v1::Variant::kBytes:
            return TVariant::Bytes(value.bytes());
        case v1::Variant::kArray: {
            std::vector<TVariant> items;
            items.reserve(value.array().items_size());
            for (const v1::Variant& item : value.array().items())
                items.push_back(VariantFromProto(item));
            return TVariant::Array(value.array().lower_bound(), std::move(items));
        }
        case v1::Variant::kObject:
            return TVariant::Object(value.object());
        case v1::Variant::kBoolean:
            return TVariant::Boolean(value.boolean());
        // An unset oneof becomes the default-constructed Empty value through the return below.
        case v1::Variant::KIND_NOT_SET:
            break;
    }
    return TVariant();
}

}  // namespace kestrow
