// Where a table's b-tree divides its rows: the row ids that the interior pages of a table with row
// ids hold, read from the database file itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrow {

// The row ids of the interior pages of the b-tree rooted at page `rootPage` of the database file
// `path`, level by level from the root until there are at least `wanted` (or the leaves are
// reached), ascending, no two alike. Consecutive ones bound subtrees of the same height, of about
// the same number of rows. A page that does not read as an interior or leaf page of a table ends
// the walk there; a file that cannot be read gives none. Only the caller's balance depends on it.
std::vector<std::int64_t> BTreeDividers(const std::string& path, std::int64_t pageSize,
                                        std::int64_t rootPage, std::size_t wanted);

// `parts` - 1 of `dividers`, evenly spaced among them; fewer when there are not enough.
std::vector<std::int64_t> EvenlySpaced(const std::vector<std::int64_t>& dividers, int parts);

}  // namespace kestrow
