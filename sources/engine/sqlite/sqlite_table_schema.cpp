// The columns of an SQLite table as it declares them.
#include <cctype>
#include <string>

#include "sources/engine/sqlite/sqlite_driver.h"

namespace kestrow {

namespace {

std::string ColumnText(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text != nullptr ? text : "";
}

}  // namespace

// pragma_table_xinfo also lists generated columns (hidden 2 and 3); hidden 1 is a virtual
// table's hidden column, which SELECT * leaves out.
TTableSchema TSqliteConnection::DoTableSchema(const std::string& table) {
    TTableSchema schema;
    schema.engine = TSourceEngine::Sqlite;
    TSqliteStatement info(
        db_, "SELECT name, type, \"notnull\", pk, hidden FROM pragma_table_xinfo(?) ORDER BY cid");
    info.Bind({{TFieldType::ftMemo, table}});
    while (info.Step()) {
        const int hidden = sqlite3_column_int(info.Get(), 4);
        if (hidden == 1) continue;
        TColumnSchema& column = schema.columns.emplace_back();
        column.name = ColumnText(info.Get(), 0);
        column.declared = ColumnText(info.Get(), 1);
        for (const char c : column.declared.substr(0, column.declared.find('('))) {
            column.base.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
        while (!column.base.empty() && column.base.back() == ' ') column.base.pop_back();
        column.notNull = sqlite3_column_int(info.Get(), 2) != 0;
        column.keyPosition = sqlite3_column_int(info.Get(), 3);
        column.generated = hidden >= 2;
    }
    // The row id under another name takes the next number when an insert gives none.
    const TTableKey key = DoTableKey(table);
    if (!key.rowId && IsRowIdAlias(table, key)) {
        for (TColumnSchema& column : schema.columns) {
            if (column.name == key.fields.front()) column.identity = TIdentity::ByDefault;
        }
    }
    return schema;
}

}  // namespace kestrow
