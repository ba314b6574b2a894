// Field values of any type taken off a fuzz input, nulls among them.
#pragma once

#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "generate/field_type.h"
#include "generate/field_value.h"

namespace kestrow::fuzz {

// A value of the kind the type carries; now and then a null.
inline TFieldValue ValueFor(TFieldType type, TFuzzInput& input) {
    if (input.Byte() % 8 == 0) return {};
    if (type == TFieldType::ftBoolean) return (input.Byte() & 1) != 0;
    if (type == TFieldType::ftBCD) return TBcdValue{input.Number<std::int64_t>()};
    switch (ValueKindOf(type)) {
        case TValueKind::Integer:
            return input.Number<std::int64_t>();
        case TValueKind::Real:
            return input.Number<double>();
        case TValueKind::DateTime: {
            const auto days = input.Number<std::int32_t>();
            const auto msecs = input.Number<std::uint32_t>() % 86'400'000;
            return TDateTimeValue{days, static_cast<std::int32_t>(msecs)};
        }
        case TValueKind::Bytes:
            break;
    }
    return std::string(input.Rest());
}

}  // namespace kestrow::fuzz
