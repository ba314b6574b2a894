/*
 * Builds, while the dataset is closed, the select that reads a table in the value order of chosen
 * fields and then by its natural key. Opening is refused until that select exists.
 */
#include "sources/engine/value_ordered_table.h"

#include <strings.h>

namespace kestrow {

bool TValueOrderedTable::SetOrder(const std::string& table, const std::vector<TOrderField>& fields) {
    if (Active()) Error("Cannot perform this operation on an open dataset");
    Database().Open();
    TConnection& connection = Database().Connection();
    const TTableKey natural = connection.NaturalKey(table);
    // On either refusal sql_ is left untouched, so an order set earlier stays.
    if (!natural.Keyed() || fields.empty()) return false;
    std::string list;
    const auto add = [&list](const std::string& item) {
        list += list.empty() ? "" : ", ";
        list += item;
    };
    for (const auto& [name, type] : fields) {
        const std::string item = connection.ValueOrderItem(connection.QuoteIdentifier(name), type);
        // An empty item means the engine cannot order this field by value; the return comes before
        // sql_ changes.
        if (item.empty()) return false;
        add(item);
    }
    // The natural key last, as the table's own order spells it, for the rows equal on the fields.
    for (const std::string& key : natural.fields) {
        bool listed = false;
        // Names are compared without regard to case, so a key field the caller already listed, in
        // any case, is not added twice.
        for (const auto& field : fields) listed = listed || strcasecmp(field.first.c_str(), key.c_str()) == 0;
        if (listed) continue;
        // A row-id key is written bare, not quoted as an identifier.
        add(natural.rowId && key == natural.fields.front() ? key : connection.QuoteIdentifier(key));
    }
    sql_ = "SELECT * FROM " + connection.QuoteTableName(table) + " ORDER BY " + list;
    return true;
}

void TValueOrderedTable::DoOpen() {
    if (sql_.empty()) Error("Table name is not specified");
    TCursorDataSet::DoOpen();
}

}  // namespace kestrow
