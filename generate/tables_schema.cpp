/*
 * Writes the schema part of a script for a set of tables: their CREATE TABLE statements and the
 * foreign keys between them. WrittenKeys first decides for every source foreign key whether it is
 * written, which needs its parent among the script's tables and its reference to match that
 * table's written primary key. It then gives each written key a name unique when folded.
 * TablesSchema places each key inline or in `after`, as the dialect wants, and leaves a comment
 * for each skipped one.
 */
#include "tables_schema.h"

#include <algorithm>
#include <set>

#include "create_table.h"

namespace kestrow {

namespace {

// The longest name PostgreSQL keeps whole (longer ones it cuts, and two could then clash).
constexpr std::size_t kMaxNameBytes = 63;

// `text` cut to at most `bytes` bytes, not inside a UTF-8 character.
std::string CutName(std::string text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

std::string Folded(std::string text) {
    for (char& c : text) {
        // Only ASCII letters fold, so names differing only in ASCII case clash with each other.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

const TScriptTable* TableNamed(const std::vector<TScriptTable>& tables, const std::string& name) {
    for (const TScriptTable& table : tables) {
        if (table.name == name) return &table;
    }
    return nullptr;
}

// Puts the pairs of `key` in the order of `parentKey`; false when its parent fields are not
// those of `parentKey`.
bool InParentKeyOrder(TScriptForeignKey& key, const std::vector<std::string>& parentKey) {
    if (parentKey.empty() || key.parentFields.size() != parentKey.size() ||
        key.fields.size() != parentKey.size()) {
        return false;
    }
    std::vector<std::string> fields;
    for (const std::string& parentField : parentKey) {
        const auto found = std::find(key.parentFields.begin(), key.parentFields.end(), parentField);
        // Each parent key field brings the child field paired with it: fields (b, a) referencing
        // (y, x), against a primary key (x, y), become (a, b) referencing (x, y). A parent field
        // missing from the pairs returns false with the key left as it was.
        if (found == key.parentFields.end()) return false;
        fields.push_back(key.fields[found - key.parentFields.begin()]);
    }
    key.fields = std::move(fields);
    key.parentFields = parentKey;
    return true;
}

std::string FieldList(const std::vector<std::string>& fields,
                      const TTargetDialect* dialect = nullptr) {
    std::string list = "(";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) list.append(", ");
        list.append(dialect != nullptr ? dialect->ColumnName(fields[i]) : fields[i]);
    }
    return list + ")";
}

// The name of a key without one: the table (without its schema) and the fields, as PostgreSQL
// names them, with a number from 2 when that is taken.
std::string MadeName(const TWrittenKey& written, int number) {
    // Without a dot rfind gives npos, and npos + 1 wraps to 0, so the whole name is used.
    std::string base = written.table->name.substr(written.table->name.rfind('.') + 1);
    for (const std::string& field : written.key.fields) base.append("_").append(field);
    const std::string suffix = "_fkey" + (number > 1 ? std::to_string(number) : std::string());
    // The base is cut to leave room for the suffix, so "_fkey" and its number always fit in 63
    // bytes; the fields come in parent key order.
    return CutName(base, kMaxNameBytes - suffix.size()) + suffix;
}

void NameKeys(std::vector<TWrittenKey>& keys) {
    // The source's own names are kept first, each for the first key that has it.
    std::set<std::string> reserved, taken;
    for (TWrittenKey& written : keys) {
        written.name = CutName(written.key.name, kMaxNameBytes);
        if (written.skipped.empty() && !written.name.empty()) reserved.insert(Folded(written.name));
    }
    for (TWrittenKey& written : keys) {
        if (!written.skipped.empty()) continue;
        // A source name is kept only by the first written key whose folded name is still free; a
        // later duplicate falls through to made names.
        if (!written.name.empty() && taken.insert(Folded(written.name)).second) continue;
        for (int number = 1;; ++number) {
            written.name = MadeName(written, number);
            const std::string folded = Folded(written.name);
            // A made name must avoid every reserved source name, even one no key has claimed yet,
            // and every name already given: orders_customer_id_fkey, then
            // orders_customer_id_fkey2, and so on.
            if (reserved.count(folded) == 0 && taken.insert(folded).second) break;
        }
    }
}

// A name in a comment line: no line break or other control character ends the comment early.
std::string InComment(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return text;
}

// "(a) REFERENCES parent (id)".
std::string KeyReferences(const TTargetDialect& dialect, const TWrittenKey& written) {
    return FieldList(written.key.fields, &dialect) + " REFERENCES " +
           TableNameInScript(dialect, written.key.parent) + " " +
           FieldList(written.key.parentFields, &dialect);
}

}  // namespace

std::string TableNameInScript(const TTargetDialect& dialect, const std::string& table) {
    return table.find('.') == std::string::npos ? dialect.ColumnName(table) : table;
}

std::vector<TWrittenKey> WrittenKeys(const std::vector<TScriptTable>& tables) {
    std::vector<TWrittenKey> keys;
    for (const TScriptTable& table : tables) {
        for (const TScriptForeignKey& key : table.keys) {
            TWrittenKey& written = keys.emplace_back(TWrittenKey{&table, key, {}, {}});
            const TScriptTable* parent = TableNamed(tables, key.parent);
            if (parent == nullptr) {
                written.skipped = key.parent + " is not a table of this script";
            } else if (!InParentKeyOrder(written.key, WrittenPrimaryKey(parent->columns))) {
                written.skipped = FieldList(key.parentFields) + " is not the primary key of " +
                                  key.parent + ", and no other unique key is written";
            }
        }
    }
    NameKeys(keys);
    return keys;
}

TTablesSchema TablesSchema(const TTargetDialect& dialect, TSourceEngine source,
                           const std::vector<TScriptTable>& tables, const TSchemaOptions& options) {
    TTablesSchema schema;
    const std::vector<TWrittenKey> keys = WrittenKeys(tables);
    const bool keysWritten = std::any_of(
        keys.begin(), keys.end(), [](const TWrittenKey& key) { return key.skipped.empty(); });
    // Key checks go off only for dialects that declare keys inside CREATE TABLE, and only when a
    // key is written or tables are dropped; the off text goes to partHead, the matching
    // AppendKeyCheck to `after`.
    const bool checksOff = !dialect.AddsKeysAfterRows() && (keysWritten || options.dropTable);
    if (checksOff) schema.partHead.append(dialect.KeyChecksOff()).append("\r\n\r\n");

    if (options.dropTable && !tables.empty()) {
        std::vector<std::string> childrenFirst;
        // Drops run in the reverse of the script's table order, so a table listed after another is
        // dropped before it.
        for (auto table = tables.rbegin(); table != tables.rend(); ++table) {
            childrenFirst.push_back(TableNameInScript(dialect, table->name));
        }
        dialect.AppendDropTables(schema.before, childrenFirst);
    }
    std::vector<std::string> checked;
    for (const TScriptTable& table : tables) {
        std::vector<std::string> constraints;
        for (const TWrittenKey& written : keys) {
            if (written.table != &table) continue;
            // A skipped key leaves a comment in `before`; its names and reason pass through
            // InComment so none can end the comment line.
            if (!written.skipped.empty()) {
                schema.before.append("-- The foreign key of ")
                    .append(InComment(table.name + " " + FieldList(written.key.fields)))
                    .append(" to ")
                    .append(
                        InComment(written.key.parent + " " + FieldList(written.key.parentFields)))
                    .append(" is not written, as ")
                    .append(InComment(written.skipped))
                    .append(".\r\n\r\n");
            } else if (dialect.AddsKeysAfterRows()) {
                dialect.AppendAddForeignKey(schema.after, TableNameInScript(dialect, table.name),
                                            dialect.ColumnName(written.name),
                                            KeyReferences(dialect, written), options.ifNotExists);
            } else {
                constraints.push_back("CONSTRAINT " + dialect.ColumnName(written.name) +
                                      " FOREIGN KEY " + KeyReferences(dialect, written));
            }
        }
        // checked holds the source names of tables with inline constraints, for the key check at
        // the end.
        if (!constraints.empty()) checked.push_back(table.name);
        AppendCreateTable(schema.before, dialect, TableNameInScript(dialect, table.name), source,
                          table.columns, options.ifNotExists, constraints);
    }
    if (checksOff) dialect.AppendKeyCheck(schema.after, checked);
    // Key counters come last in `after`, behind any added foreign keys and the key check.
    for (const TScriptTable& table : tables) {
        AppendKeyCounters(schema.after, dialect, TableNameInScript(dialect, table.name),
                          table.columns);
    }
    return schema;
}

}  // namespace kestrow
