// The order in which the rows of several tables load into tables that check their foreign keys:
// parents before children.
#pragma once

#include <string>
#include <vector>

namespace kestrow {

// A table and the tables its foreign keys refer to.
struct TTableParents {
    std::string table;
    std::vector<std::string> parents;
};

// The tables with every table after its parents, where the keys allow it; tables the keys do not
// order keep their given order. Parents outside the list and a table's keys to itself do not
// count. Keys that form a cycle are broken the same way on every run: of the tables of a cycle,
// the first in the given order comes first (before its parents within the cycle).
std::vector<std::string> ParentsFirst(const std::vector<TTableParents>& tables);

}  // namespace kestrow
