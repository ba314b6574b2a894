// The schema of a script of several tables: their DROP and CREATE TABLE, and their foreign keys
// in a form that loads into a target that checks keys whatever order the keys ask for, even a
// cycle: added after all the rows where the target can, else declared in CREATE TABLE with the
// target's checking off during the load and a check at its end (TTargetDialect).
#pragma once

#include <string>
#include <vector>

#include "generate_run.h"
#include "table_schema.h"
#include "target_dialect.h"

namespace kestrow {

// A foreign key as the source declares it, the names as the source spells them.
struct TScriptForeignKey {
    std::string name;  // may be empty
    std::vector<std::string> fields;
    std::string parent;                     // as the source lists its tables
    std::vector<std::string> parentFields;  // in the order of `fields`
};

// A table of the script: its name as the source lists it, the columns written, its keys.
struct TScriptTable {
    std::string name;
    std::vector<TColumnSchema> columns;
    std::vector<TScriptForeignKey> keys;
};

// A source table's name as the script names its target: a name of the current schema quoted as
// the target's columns are, a qualified one as the listing shows it.
std::string TableNameInScript(const TTargetDialect& dialect, const std::string& table);

// The keys that a script of `tables` writes, each with the name it gets, the pairs of fields in
// the order of the parent's primary key. A key is written when its parent is one of the tables
// and its parent fields are the parent's primary key (no other unique key is carried); else it is
// left with `skipped` saying why, for a comment line. A name is the source's, cut to 63 bytes;
// an empty one, or one an earlier key took (in any case), becomes table_fields_fkey (or fkey2,
// fkey3, ...), so that names are unique across the script, as MariaDB wants them.
struct TWrittenKey {
    const TScriptTable* table;
    TScriptForeignKey key;
    std::string name;
    std::string skipped;  // "" for a key written
};
std::vector<TWrittenKey> WrittenKeys(const std::vector<TScriptTable>& tables);

// The schema statements of a script of `tables`, given parents first.
struct TTablesSchema {
    std::string partHead;  // at the head of every part, after the dialect's own
    std::string before;    // before the rows: the DROPs (children first), the CREATEs
    std::string after;     // after all the rows: the keys added or checked, the key counters
};
TTablesSchema TablesSchema(const TTargetDialect& dialect, TSourceEngine source,
                           const std::vector<TScriptTable>& tables, const TSchemaOptions& options);

}  // namespace kestrow
