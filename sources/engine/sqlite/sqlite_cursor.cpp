/*
 * Turns an SQLite statement into a forward cursor with typed columns. The constructor takes each
 * column's type from its declared type. When any column stays ftUnknown, ResolveUntypedColumns
 * steps to the first row early and types the rest by the storage class of real values, and Next
 * hands that row out before stepping again. Read fills the field data and, when SqliteExactText
 * gives the stored number as text, passes that along too, keeping the texts in per-column scratch.
 */
#include "sqlite_cursor.h"

#include "sources/engine/sqlite/sqlite_types.h"

namespace kestrow {

TSqliteCursor::TSqliteCursor(sqlite3* db, const std::string& sql, const TBoundValues& params,
                             std::unique_ptr<TSqliteStatement> statement)
    : statement_(std::move(statement)) {
    sqlite3_stmt* const s = statement_->Get();
    const int count = sqlite3_column_count(s);
    bool untyped = false;
    for (int i = 0; i < count; ++i) {
        TColumnInfo column;
        column.name = sqlite3_column_name(s, i);
        const char* declared = sqlite3_column_decltype(s, i);
        const TColumnType type = ColumnTypeFromDeclared(declared != nullptr ? declared : "");
        column.type = type.type;
        column.size = type.size;
        untyped = untyped || column.type == TFieldType::ftUnknown;
        columns_.push_back(std::move(column));
    }
    if (untyped) ResolveUntypedColumns(db, sql, params);
}

void TSqliteCursor::ResolveUntypedColumns(sqlite3* db, const std::string& sql,
                                          const TBoundValues& params) {
    // The first row usually tells; a column that is NULL there is looked up further on with a
    // second statement, so that this cursor keeps its place.
    firstRowPending_ = true;
    // This step reads the cursor's own first row, so firstRowPending_ makes the next Next return
    // it instead of stepping past it.
    firstRowExists_ = statement_->Step();
    sqlite3_stmt* const s = statement_->Get();
    bool open = false;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (columns_[i].type != TFieldType::ftUnknown) continue;
        // With no row there is no storage class to read, and 0 means none because no SQLite
        // storage class is 0.
        const int storage = firstRowExists_ ? sqlite3_column_type(s, static_cast<int>(i)) : 0;
        if (storage != 0 && storage != SQLITE_NULL) {
            columns_[i].type = ColumnTypeFromStorage(storage);
        } else {
            open = true;
        }
    }
    // A statement that changes data is not run a second time to look further.
    if (!open || !firstRowExists_ || !statement_->ReadOnly()) {
        for (auto& column : columns_) {
            if (column.type == TFieldType::ftUnknown) column.type = TFieldType::ftMemo;
        }
        return;
    }
    // A separate statement with the same text and parameters scans from the start, so this cursor
    // keeps its position.
    TSqliteStatement scan(db, sql);
    scan.Bind(params);
    // Each row clears `open` and sets it again if a still-unknown column is NULL there, so the
    // scan ends once every column is typed or the rows run out.
    while (open && scan.Step()) {
        open = false;
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            if (columns_[i].type != TFieldType::ftUnknown) continue;
            const int storage = sqlite3_column_type(scan.Get(), static_cast<int>(i));
            if (storage == SQLITE_NULL) {
                open = true;
            } else {
                columns_[i].type = ColumnTypeFromStorage(storage);
            }
        }
    }
    for (auto& column : columns_) {
        if (column.type == TFieldType::ftUnknown) column.type = TFieldType::ftMemo;
    }
}

bool TSqliteCursor::Next() {
    if (firstRowPending_) {
        firstRowPending_ = false;
        return firstRowExists_;
    }
    return statement_->Step();
}

// Counts only the rows actually stepped, so a result that ends early returns fewer than `count`;
// TSpillNavigator::Refill compares this with the rows it keeps.
std::int64_t TSqliteCursor::Skip(std::int64_t count) {
    std::int64_t skipped = 0;
    while (skipped < count && Next()) ++skipped;
    return skipped;
}

bool TSqliteCursor::Read(int column, TFieldData& data) {
    const auto index = static_cast<std::size_t>(column);
    const TColumnInfo& info = columns_[index];
    // Two slots per column: slot `index` holds the exact text, and slot columns_.size() + index
    // holds the error message.
    if (exactScratch_.size() != columns_.size()) exactScratch_.resize(2 * columns_.size());
    std::string& scratch = exactScratch_[index];
    const std::string_view exact = SqliteExactText(statement_->Get(), column, info.type, scratch);
    // With no exact text, the plain read decides, errors included.
    if (exact.empty()) {
        return ReadSqliteColumn(statement_->Get(), column, info.type, info.name, data);
    }
    // A stored value the field cannot hold is still given as the engine keeps it.
    try {
        ReadSqliteColumn(statement_->Get(), column, info.type, info.name, data);
    } catch (const EDatabaseError& error) {
        std::string& message = exactScratch_[columns_.size() + index];
        message = error.Message();
        // The field is emptied and marked unheld with the engine's error, yet the call still
        // returns true with the exact text.
        data = TFieldData{};
        data.unheld = message;
    }
    data.exact = exact;
    return true;
}

}  // namespace kestrow
