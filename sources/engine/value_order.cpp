/*
 * Maps a field type to the order its values keep: Boolean is checked first, and everything else
 * goes through the type's value kind.
 */
#include "sources/engine/value_order.h"

namespace kestrow {

TValueOrder ValueOrderOf(TFieldType type) {
    using enum TFieldType;
    if (type == ftBoolean) return TValueOrder::Boolean;
    switch (ValueKindOf(type)) {
        case TValueKind::Integer:
            // An ftBCD that falls under the integer kind gets no order.
            return type == ftBCD ? TValueOrder::None : TValueOrder::Whole;
        case TValueKind::Real:
            return TValueOrder::Real;
        case TValueKind::DateTime:
            return TValueOrder::None;
        case TValueKind::Bytes:
            return IsBinaryType(type) ? TValueOrder::Binary : TValueOrder::Text;
    }
    // Reached only for a kind that none of the cases above covers.
    return TValueOrder::None;
}

}  // namespace kestrow
