// Checks on the values of the application-server protocol that both sides decode.
#pragma once

#include <cmath>
#include <string>

#include "fuzz/fuzz_support.h"
#include "generate/field_type.h"
#include "generate/field_value.h"
#include <google/protobuf/stubs/logging.h>

#include "kestrow_remote.pb.h"
#include "sources/remote/variant_proto.h"

namespace kestrow::fuzz {

// Protobuf reports every malformed text field on stderr; the fuzzer makes millions of them.
inline void QuietProtobuf() {
    static const bool quiet = (google::protobuf::SetLogHandler(nullptr), true);
    (void)quiet;
}

// Whether two owned values are the same, a NaN being the same as a NaN.
inline bool SameValue(const TFieldValue& a, const TFieldValue& b) {
    if (std::holds_alternative<double>(a) && std::holds_alternative<double>(b)) {
        const double x = std::get<double>(a), y = std::get<double>(b);
        return (std::isnan(x) && std::isnan(y)) || x == y;
    }
    return a == b;
}

// The value holds the alternative its field type carries, and a time lies within its day.
inline void CheckValueFitsType(TFieldType type, const TFieldValue& value) {
    if (IsNullValue(value)) return;
    bool fits = false;
    switch (ValueKindOf(type)) {
        case TValueKind::Integer:
            fits = std::holds_alternative<std::int64_t>(value) ||
                   (type == TFieldType::ftBoolean && std::holds_alternative<bool>(value)) ||
                   (type == TFieldType::ftBCD && std::holds_alternative<TBcdValue>(value));
            break;
        case TValueKind::Real:
            fits = std::holds_alternative<double>(value);
            break;
        case TValueKind::DateTime:
            fits = std::holds_alternative<TDateTimeValue>(value) &&
                   std::get<TDateTimeValue>(value).msecs >= 0 &&
                   std::get<TDateTimeValue>(value).msecs < 86'400'000;
            break;
        case TValueKind::Bytes:
            fits = std::holds_alternative<std::string>(value);
            break;
    }
    Check(fits, "a decoded value suits its field type", FieldTypeName(type));
}

// A late-bound value decodes, encodes again and decodes to the same encoding.
inline void CheckVariant(const remote::v1::Variant& wire) {
    const TVariant value = VariantFromProto(wire);
    remote::v1::Variant again;
    VariantToProto(value, again);
    remote::v1::Variant third;
    VariantToProto(VariantFromProto(again), third);
    Check(again.SerializeAsString() == third.SerializeAsString(),
          "a variant decodes and encodes back the same");
}

}  // namespace kestrow::fuzz
