// How the program orders the values of a field among themselves, by the kind of the field's type:
// what an engine must match to deliver rows in the program's own order.
#pragma once

#include "generate/field_type.h"

namespace kestrow {

enum class TValueOrder {
    None,     // no order an engine can be asked for (decimals, dates and times: the engine
              // orders them more finely than the program holds them)
    Whole,    // whole numbers, by value
    Boolean,  // false before true
    Real,     // floating-point numbers, by value
    Text,     // texts, by their bytes
    Binary,   // binary values, by their bytes
};

TValueOrder ValueOrderOf(TFieldType type);

}  // namespace kestrow
