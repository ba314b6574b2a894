#include "table.h"

#include <strings.h>

#include "generate/errors.h"
#include "generate/field_convert.h"

namespace kestrow {

namespace {

std::vector<std::string> SplitFieldNames(const std::string& text) {
    std::vector<std::string> names;
    if (text.empty()) return names;
    std::size_t start = 0;
    while (true) {
        const std::size_t semicolon = text.find(';', start);
        names.push_back(text.substr(start, semicolon - start));
        if (semicolon == std::string::npos) break;
        start = semicolon + 1;
    }
    return names;
}

bool SameName(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace

void TTable::SetTableName(std::string tableName) {
    if (Active()) Error("Cannot perform this operation on an open dataset");
    tableName_ = std::move(tableName);
}

void TTable::CheckIndex(const std::string& fieldNames) {
    TConnection& connection = Database().Connection();
    if (fieldNames.empty() || connection.OrdersWithoutIndex()) return;
    const std::vector<std::string> wanted = SplitFieldNames(fieldNames);
    const std::vector<TIndexInfo> indexes = connection.Indexes(tableName_);
    auto matches = [&](const TIndexInfo& index, bool exact) {
        if (index.expression || index.descending) return false;
        if (exact ? index.fields.size() != wanted.size() : index.fields.size() < wanted.size()) {
            return false;
        }
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            if (!SameName(index.fields[i], wanted[i])) return false;
        }
        return true;
    };
    for (bool exact : {true, false}) {
        for (const TIndexInfo& index : indexes) {
            if (matches(index, exact)) return;
        }
    }
    Error(FormatMessage("No index for fields '%s'", fieldNames));
}

void TTable::SetIndexFieldNames(const std::string& fieldNames) {
    if (!Active()) {
        indexFieldNames_ = fieldNames;
        return;
    }
    CheckBrowseMode();
    CheckIndex(fieldNames);
    TMark mark = MarkRecord();
    Close();
    indexFieldNames_ = fieldNames;
    Open();
    try {
        ReturnToMark(mark);
    } catch (const EDatabaseError&) {
        // The record is gone: the table stays on its first record.
    }
}

void TTable::DoOpen() {
    if (tableName_.empty()) Error("Table name is not specified");
    Database().Open();
    TConnection& connection = Database().Connection();
    CheckIndex(indexFieldNames_);
    key_ = connection.TableKey(tableName_);
    readOnlyReason_ = key_.Keyed() ? ""
                                   : "Table '" + tableName_ +
                                         "' has no key to write changes back by; it is "
                                         "read-only";
    // Asked before the rows start to come: a question in between would interrupt them.
    requiredFields_ = connection.RequiredFields(tableName_);
    TCursorDataSet::DoOpen();
}

std::string TTable::SelectSql() {
    TConnection& connection = Database().Connection();
    std::string sql = "SELECT *";
    if (key_.rowId) sql += ", " + key_.fields.front();
    sql += " FROM " + connection.QuoteTableName(tableName_);
    std::vector<std::string> order = SplitFieldNames(indexFieldNames_);
    // Moving back and bookmarks read the rows again: they must come in the same order.
    if (order.empty() && !connection.StableNaturalOrder() && !key_.rowId) order = key_.fields;
    for (std::size_t i = 0; i < order.size(); ++i) {
        sql += i == 0 ? " ORDER BY " : ", ";
        sql += connection.QuoteIdentifier(order[i]);
    }
    return sql;
}

void TTable::AfterFieldsMade() {
    for (const std::string& name : requiredFields_) {
        if (TField* field = FindField(name)) field->SetRequired(true);
    }
}

bool TTable::CanModifyData() const {
    return key_.Keyed();
}

std::vector<int> TTable::KeyColumns() const {
    std::vector<int> columns;
    if (key_.rowId) {
        columns.push_back(static_cast<int>(Columns().size()) - 1);
        return columns;
    }
    for (const std::string& name : key_.fields) {
        for (std::size_t i = 0; i < Columns().size(); ++i) {
            if (SameName(Columns()[i].name, name)) {
                columns.push_back(static_cast<int>(i));
                break;
            }
        }
    }
    return columns;
}

std::string TTable::KeyOfCurrent() {
    std::string key;
    for (int column : KeyColumns()) {
        TFieldData data;
        const bool hasValue = ReadStored(column, data);
        AppendKeyText(key, Columns()[static_cast<std::size_t>(column)].type, hasValue, data);
    }
    return key;
}

std::string TTable::KeyOfValues(const std::vector<TFieldValue>& values, std::int64_t rowId) {
    std::string key;
    for (int column : KeyColumns()) {
        const TColumnInfo& info = Columns()[static_cast<std::size_t>(column)];
        TFieldData data;
        TFieldValue value = values[static_cast<std::size_t>(column)];
        // A row id, or an integer key left empty, is given by the engine.
        if (IsNullValue(value) && (key_.rowId || info.type == TFieldType::ftLargeint)) {
            value = rowId;
        }
        const bool hasValue = DataFromValue(info.type, value, data);
        AppendKeyText(key, info.type, hasValue, data);
    }
    return key;
}

std::string TTable::WhereKey(TBoundValues& params) {
    TConnection& connection = Database().Connection();
    std::string where;
    const std::vector<int> columns = KeyColumns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const TColumnInfo& info = Columns()[static_cast<std::size_t>(columns[i])];
        TFieldData data;
        const bool hasValue = ReadStored(columns[i], data);
        where += i == 0 ? " WHERE " : " AND ";
        params.push_back({info.type, hasValue ? ValueFromData(info.type, data) : TFieldValue{}});
        where += (key_.rowId ? key_.fields.front() : connection.QuoteIdentifier(info.name)) +
                 " = " + connection.Placeholder(static_cast<int>(params.size()));
    }
    return where;
}

std::string TTable::WriteRecord(bool inserting) {
    if (!CanModifyData()) Error(readOnlyReason_);
    TConnection& connection = Database().Connection();
    const int visible = FieldCount();
    TBoundValues params;
    std::string sql;
    if (inserting) {
        std::string names, marks;
        for (int i = 0; i < visible; ++i) {
            if (!Changed(i)) continue;
            names +=
                (names.empty() ? "" : ", ") + connection.QuoteIdentifier(Fields(i).FieldName());
            params.push_back({Fields(i).DataType(), Buffer()[static_cast<std::size_t>(i)]});
            marks += (marks.empty() ? "" : ", ") +
                     connection.Placeholder(static_cast<int>(params.size()));
        }
        sql = "INSERT INTO " + connection.QuoteTableName(tableName_) +
              (names.empty() ? " DEFAULT VALUES" : " (" + names + ") VALUES (" + marks + ")");
        connection.Execute(sql, params);
    } else {
        std::string assignments;
        for (int i = 0; i < visible; ++i) {
            if (!Changed(i)) continue;
            params.push_back({Fields(i).DataType(), Buffer()[static_cast<std::size_t>(i)]});
            assignments += (assignments.empty() ? "" : ", ") +
                           connection.QuoteIdentifier(Fields(i).FieldName()) + " = " +
                           connection.Placeholder(static_cast<int>(params.size()));
        }
        if (assignments.empty()) return KeyOfCurrent();
        sql = "UPDATE " + connection.QuoteTableName(tableName_) + " SET " + assignments;
        sql += WhereKey(params);
        if (connection.Execute(sql, params) == 0) Error("Record not found");
    }
    return KeyOfValues(Buffer(), inserting ? connection.LastInsertRowId() : 0);
}

void TTable::DeleteRecord() {
    if (!CanModifyData()) Error(readOnlyReason_);
    TConnection& connection = Database().Connection();
    TBoundValues params;
    const std::string sql =
        "DELETE FROM " + connection.QuoteTableName(tableName_) + WhereKey(params);
    if (connection.Execute(sql, params) == 0) Error("Record not found");
}

}  // namespace kestrow
