// The target dialects that the generation tests write for, each found once by its name.
#pragma once

#include "generate/dialect_registry.h"

namespace kestrow::testing {

inline const TTargetDialect* const kClassic = nullptr;  // the program's own form
inline const TTargetDialect* const kSqlite = FindTargetDialect("sqlite");
inline const TTargetDialect* const kPostgres = FindTargetDialect("postgres");

}  // namespace kestrow::testing
