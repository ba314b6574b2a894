// What the server checks of a Delta before it writes any of it: every change of a kind the
// protocol defines, and every field of the Delta a distinct field of the table.
#pragma once

#include <string>
#include <vector>

#include "kestrow_remote.pb.h"

namespace kestrow::appserver {

// The position in `tableFields` of each field of the Delta, matched by name as the table's
// fields are found (letter case aside). Throws EBadDelta for a change of unknown kind, a field
// the table does not have, or two fields of the Delta naming the same field of the table.
std::vector<int> MatchDeltaFields(const remote::v1::Delta& delta,
                                  const std::vector<std::string>& tableFields,
                                  const std::string& table);

}  // namespace kestrow::appserver
