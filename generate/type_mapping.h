// The type a target engine's column gets for a source column: chosen so that it holds every
// value of the source column exactly, or where no type can, the closest that loses nothing.
#pragma once

#include <string>

#include "table_schema.h"
#include "target_dialect.h"

namespace kestrow {

// A target of the source's own engine takes the declared type as it stands; another one the
// type of the mapping, from the declared type where the mapping knows it, else from the field.
std::string TargetColumnType(TSourceEngine source, const TColumnSchema& column,
                             TTargetEngine target);

}  // namespace kestrow
