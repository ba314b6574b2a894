// How a refused change names its row for the user: by the values of its key fields, as in
// "id=12" or "code='AB', line=2".
#pragma once

#include <string>

#include "generate/field_type.h"
#include "kestrow_remote.pb.h"

namespace kestrow::appserver {

// One value as a person reads it: a number, 'a text' (cut after 40 bytes, control characters
// shown as '?'), an ISO date or time, NULL, or the size of binary data. A value that does not
// fit its type is shown as "?".
std::string ValueForPeople(TFieldType type, const remote::v1::FieldValue& value);

}  // namespace kestrow::appserver
