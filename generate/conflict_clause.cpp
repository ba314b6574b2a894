/*
 * Appends an upsert tail to a statement: ON CONFLICT on the key columns, then DO NOTHING when no
 * column is updated, or otherwise "col = excluded.col" for each updated column, with the names
 * written as given.
 */
#include <string>
#include <vector>

#include "target_literal.h"

namespace kestrow {

void AppendOnConflictClause(std::string& out, const std::vector<std::string>& key,
                            const std::vector<std::string>& updated) {
    out.append(" \r\nON CONFLICT (");
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (i > 0) out.append(", ");
        out.append(key[i]);
    }
    if (updated.empty()) {
        out.append(") DO NOTHING");
        return;
    }
    out.append(") DO UPDATE SET ");
    for (std::size_t i = 0; i < updated.size(); ++i) {
        if (i > 0) out.append(", ");
        out.append(updated[i]).append(" = excluded.").append(updated[i]);
    }
}

}  // namespace kestrow
