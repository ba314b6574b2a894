// The tables of keys that every engine's test reads back: a chain fk_a <- fk_b <- fk_c, a key of
// two fields given in another order than the parent's primary key, and a key of a table to
// itself. Each engine writes the same tables in its own SQL.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "sources/engine/driver.h"

namespace kestrow::testing {

// The keys of the table without their names (which each engine makes up its own way), ordered by
// parent and fields.
inline std::vector<TForeignKey> UnnamedKeys(TConnection& connection, const std::string& table) {
    std::vector<TForeignKey> keys = connection.ForeignKeys(table);
    for (TForeignKey& key : keys) key.name.clear();
    std::sort(keys.begin(), keys.end(), [](const TForeignKey& a, const TForeignKey& b) {
        return std::tie(a.parent, a.fields) < std::tie(b.parent, b.fields);
    });
    return keys;
}

struct TForeignKeyCase {
    const char* table;
    std::vector<TForeignKey> keys;
};

// What fk_a, fk_b and fk_c hold on every engine.
inline std::vector<TForeignKeyCase> ForeignKeyCases() {
    return {
        {"fk_a", {}},
        {"fk_b", {{"", {"a_id"}, "fk_a", {"id"}}, {"", {"up"}, "fk_b", {"id"}}}},
        {"fk_c", {{"", {"b_id"}, "fk_b", {"id"}}, {"", {"y", "x"}, "fk_pair", {"q", "p"}}}},
    };
}

inline void ExpectForeignKeyCases(TConnection& connection) {
    for (const TForeignKeyCase& c : ForeignKeyCases()) {
        const std::vector<TForeignKey> keys = UnnamedKeys(connection, c.table);
        ASSERT_EQ(keys.size(), c.keys.size()) << c.table;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(keys[i].fields, c.keys[i].fields) << c.table << " key " << i;
            EXPECT_EQ(keys[i].parent, c.keys[i].parent) << c.table << " key " << i;
            EXPECT_EQ(keys[i].parentFields, c.keys[i].parentFields) << c.table << " key " << i;
        }
    }
}

}  // namespace kestrow::testing
