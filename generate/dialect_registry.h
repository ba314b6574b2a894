// The target dialects by their --dialect names.
#pragma once

#include <string>
#include <string_view>

#include "target_dialect.h"

namespace kestrow {

// The dialect named `name`; nullptr when none is ("classic", the program's own form, is not a
// target dialect).
const TTargetDialect* FindTargetDialect(std::string_view name);

// The names, as a message lists them after `first`: "classic, sqlite or postgres".
std::string TargetDialectNames(std::string_view first);

}  // namespace kestrow
