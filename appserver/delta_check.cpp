/*
 * Checks a Delta before anything is applied: every change kind is checked first, then each Delta
 * field is mapped to one distinct table field by name, letter case aside.
 */
#include "appserver/delta_check.h"

#include "appserver/apply_updates.h"
#include "generate/dataset.h"

namespace kestrow::appserver {

namespace v1 = remote::v1;

std::vector<int> MatchDeltaFields(const v1::Delta& delta,
                                  const std::vector<std::string>& tableFields,
                                  const std::string& table) {
    // Every change is checked before any field is looked at, so a Delta with an unknown kind is
    // refused whatever its fields are.
    for (int i = 0; i < delta.changes_size(); ++i) {
        const int kind = delta.changes(i).kind();
        if (kind != v1::CHANGE_MODIFY && kind != v1::CHANGE_INSERT && kind != v1::CHANGE_DELETE) {
            throw EBadDelta("Change " + std::to_string(i) + " is of unknown kind " +
                            std::to_string(kind) + ": nothing was applied");
        }
    }
    std::vector<int> positions;
    std::vector<int> namedBy(tableFields.size(), -1);  // the Delta field naming each table field
    for (int i = 0; i < delta.fields_size(); ++i) {
        const std::string& name = delta.fields(i).name();
        int found = -1;
        // The scan stops at the first match, so when two table fields differ only in case the
        // earlier one is taken.
        for (std::size_t f = 0; f < tableFields.size() && found < 0; ++f) {
            if (SameNameIgnoringCase(tableFields[f], name)) found = static_cast<int>(f);
        }
        if (found < 0) throw EBadDelta("The table " + table + " has no field '" + name + "'");
        // Example: table fields {id, name} and Delta fields {NAME, id} give positions {1, 0}; with
        // Delta fields {id, ID} both resolve to 0, and the second throws naming 'id' and 'ID'.
        int& first = namedBy[static_cast<std::size_t>(found)];
        if (first >= 0) {
            throw EBadDelta("The Delta names the field " + tableFields[found] + " twice ('" +
                            delta.fields(first).name() + "' and '" + name +
                            "'): nothing was applied");
        }
        first = i;
        positions.push_back(found);
    }
    return positions;
}

}  // namespace kestrow::appserver
