// The columns of a source table as its engine declares them: what a CREATE TABLE for another
// engine is written from.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "field_type.h"

namespace kestrow {

// The engine whose declarations a schema holds. `Fields`: none, only what the field model knows
// (a free SELECT, a provider).
enum class TSourceEngine { Fields, Sqlite, Postgres, Mariadb };

// How the engine fills a key column that an insert gives no value.
enum class TIdentity {
    None,
    ByDefault,  // a serial, an identity BY DEFAULT, AUTO_INCREMENT, SQLite's row id alias
    Always,     // an identity GENERATED ALWAYS: an insert must override it
};

struct TColumnSchema {
    std::string name;
    // The engine's own spelling of the type, whole ("numeric(12,2)", "bigint(20) unsigned",
    // "VARCHAR(40)"); written as it stands for a target of the same engine.
    std::string declared;
    // The type's name in lower case, without its size ("character varying", "bigint unsigned").
    std::string base;
    int length = -1;     // characters or bytes, where the type has a length
    int precision = -1;  // digits of a decimal
    int scale = -1;
    bool notNull = false;
    int keyPosition = 0;  // place in the primary key from 1; 0 outside it
    TIdentity identity = TIdentity::None;
    bool generated = false;  // computed from other columns
    TFieldType fieldType = TFieldType::ftUnknown;  // how the dataset reads it
};

struct TTableSchema {
    TSourceEngine engine = TSourceEngine::Fields;
    std::vector<TColumnSchema> columns;

    // The column named `name`; nullptr when the schema does not declare it.
    const TColumnSchema* Column(const std::string& name) const {
        for (const TColumnSchema& column : columns) {
            if (column.name == name) return &column;
        }
        return nullptr;
    }
};

// A column from a row of a catalogue query with the cells, as texts, in this order: name,
// declared type, base type, length, precision, scale (each -1 for none), NOT NULL (1 or 0),
// place in the primary key (0 outside it), identity (0 none, 1 by default, 2 always), generated
// (1 or 0). `cell(i)` gives cell i.
template <class TCell>
TColumnSchema CatalogueColumn(TCell&& cell) {
    const auto number = [&](int i) { return std::atoi(std::string(cell(i)).c_str()); };
    TColumnSchema column;
    column.name = cell(0);
    column.declared = cell(1);
    column.base = cell(2);
    column.length = number(3);
    column.precision = number(4);
    column.scale = number(5);
    column.notNull = number(6) != 0;
    column.keyPosition = number(7);
    column.identity = number(8) == 2   ? TIdentity::Always
                      : number(8) == 1 ? TIdentity::ByDefault
                                       : TIdentity::None;
    column.generated = number(9) != 0;
    return column;
}

}  // namespace kestrow
