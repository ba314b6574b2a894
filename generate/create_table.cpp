/*
 * Writes the schema statements of a target script as text: drops, CREATE TABLE with typed columns,
 * a primary key line and extra constraints, and foreign keys added through ALTER TABLE.
 * WrittenColumns builds the column list the others take, and WrittenPrimaryKey decides whether a
 * key line is written. Table and constraint names are written as given, while column names pass
 * through the dialect.
 */
#include "create_table.h"

#include <algorithm>

#include "field.h"
#include "type_mapping.h"

namespace kestrow {

namespace {

// Each statement ends in a semicolon and a CRLF blank line, so statements in the script are
// separated by an empty line.
constexpr std::string_view kEnd = ";\r\n\r\n";

}  // namespace

void AppendDropTable(std::string& out, const TTargetDialect& /*dialect*/, std::string_view table) {
    out.append("DROP TABLE IF EXISTS ").append(table).append(kEnd);
}

// Keeps the key only when the sorted positions run 1, 2, 3 without a gap or a repeat: positions
// {1, 3} or {1, 1} give no key.
std::vector<std::string> WrittenPrimaryKey(const std::vector<TColumnSchema>& columns) {
    std::vector<const TColumnSchema*> key;
    for (const TColumnSchema& column : columns) {
        if (column.keyPosition > 0) key.push_back(&column);
    }
    std::sort(key.begin(), key.end(), [](const TColumnSchema* a, const TColumnSchema* b) {
        return a->keyPosition < b->keyPosition;
    });
    std::vector<std::string> names;
    for (std::size_t i = 0; i < key.size(); ++i) {
        // A key of which a column is not written would not be the source's key.
        if (key[i]->keyPosition != static_cast<int>(i) + 1) return {};
        names.push_back(key[i]->name);
    }
    return names;
}

void TTargetDialect::AppendDropTables(std::string& out,
                                      const std::vector<std::string>& tables) const {
    out.append("DROP TABLE IF EXISTS ");
    for (std::size_t i = 0; i < tables.size(); ++i) {
        if (i > 0) out.append(", ");
        out.append(tables[i]);
    }
    out.append(kEnd);
}

void TTargetDialect::AppendAddForeignKey(std::string& out, std::string_view table,
                                         std::string_view name, std::string_view key,
                                         bool ifNotExists) const {
    out.append("ALTER TABLE ").append(table);
    // With ifNotExists, the same ALTER TABLE drops the constraint first, so a second run replaces
    // it.
    if (ifNotExists) out.append(" DROP CONSTRAINT IF EXISTS ").append(name).append(",");
    out.append(" ADD CONSTRAINT ").append(name).append(" FOREIGN KEY ").append(key).append(kEnd);
}

void AppendCreateTable(std::string& out, const TTargetDialect& dialect, std::string_view table,
                       TSourceEngine source, const std::vector<TColumnSchema>& columns,
                       bool ifNotExists, const std::vector<std::string>& constraints) {
    out.append(ifNotExists ? "CREATE TABLE IF NOT EXISTS " : "CREATE TABLE ");
    out.append(table).append(" (");
    bool first = true;
    // Only the first line opens without a comma, so columns, key and constraints form one
    // comma-separated list.
    const auto line = [&](std::string_view text) {
        out.append(first ? "\r\n  " : ",\r\n  ").append(text);
        first = false;
    };
    for (const TColumnSchema& column : columns) {
        std::string text = dialect.ColumnName(column.name);
        text.append(" ").append(TargetColumnType(source, column, dialect.Engine()));
        // A key column is written NOT NULL even when notNull is unset.
        if (column.notNull || column.keyPosition > 0) text.append(" NOT NULL");
        text.append(dialect.IdentityClause(column));
        line(text);
    }
    const std::vector<std::string> key = WrittenPrimaryKey(columns);
    if (!key.empty()) {
        std::string text = "PRIMARY KEY (";
        for (std::size_t i = 0; i < key.size(); ++i) {
            if (i > 0) text.append(", ");
            text.append(dialect.ColumnName(key[i]));
        }
        line(text + ")");
    }
    for (const std::string& constraint : constraints) line(constraint);
    out.append("\r\n)").append(dialect.TableOptions()).append(kEnd);
}

void AppendKeyCounters(std::string& out, const TTargetDialect& dialect, std::string_view table,
                       const std::vector<TColumnSchema>& columns) {
    for (const TColumnSchema& column : columns) {
        if (column.identity == TIdentity::None) continue;
        // Line breaks follow only when the dialect wrote something for the column, so a column
        // without a counter statement leaves no blank lines.
        const std::size_t before = out.size();
        dialect.AppendKeyCounter(out, table, column);
        if (out.size() != before) out.append("\r\n\r\n");
    }
}

std::vector<TColumnSchema> WrittenColumns(const TTableSchema& schema,
                                          const std::vector<const TField*>& fields) {
    std::vector<TColumnSchema> columns;
    for (const TField* field : fields) {
        // A declared column is copied whole, key position and identity included, while an
        // undeclared one gets only its name and required flag; either way the field's data type is
        // used for fieldType.
        const TColumnSchema* declared = schema.Column(field->FieldName());
        if (declared != nullptr) {
            columns.push_back(*declared);
        } else {
            TColumnSchema& column = columns.emplace_back();
            column.name = field->FieldName();
            column.notNull = field->Required();
        }
        columns.back().fieldType = field->DataType();
    }
    return columns;
}

}  // namespace kestrow
