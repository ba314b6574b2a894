// A list of field names in one text, as an order of index fields is given ("city; id").
#pragma once

#include <string>
#include <vector>

namespace kestrow {

// The names separated by ";", blanks around a name dropped, empty names skipped.
std::vector<std::string> SplitFieldList(const std::string& names);

}  // namespace kestrow
