/*
 * Gives a dataset over one whole table whose rows can be ordered by an index and written back by
 * key. Opening reads the table key, the natural ordering key and the required and defaulted
 * fields, builds the ORDER BY list from the index fields plus the ordering key, and, when that
 * order is keyed, wraps the cursor in a keyset navigator. Writes build INSERT, UPDATE and DELETE
 * statements with bound parameters and then locate the written row again, by RETURNING or a
 * follow-up SELECT, to return its mark. keyset_ is shared by writes and index changes and is null
 * while the order has no key.
 */
#include "table.h"

#include <strings.h>

#include "generate/errors.h"
#include "generate/field_convert.h"

namespace kestrow {

namespace {

// Splits at each ';' keeping empty pieces: "a;b" gives a and b, "a;" gives a and an empty name, ""
// gives none.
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

std::vector<std::string> TTable::CheckIndex(const std::string& fieldNames) {
    TConnection& connection = Database().Connection();
    const std::vector<std::string> wanted = SplitFieldNames(fieldNames);
    // An empty list needs no index, and a connection that orders without an index takes the names
    // as given.
    if (fieldNames.empty() || connection.OrdersWithoutIndex()) return wanted;
    const std::vector<TIndexInfo> indexes = connection.Indexes(tableName_);
    // Expression and descending indexes never match; exact asks for the same field count,
    // otherwise the wanted names need only be the index's leading fields.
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
    // Rows equal on the leading fields come in the order of the index's other fields.
    for (bool exact : {true, false}) {
        for (const TIndexInfo& index : indexes) {
            // Exact matches are tried first; returning the index's own field list extends the
            // order by its remaining fields, so asking for Name with an index on (name, id) gives
            // name, id.
            if (matches(index, exact)) return index.fields;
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
    // Checked while still open, so a list with no index fails before the dataset is closed.
    CheckIndex(fieldNames);
    // The current row is found again by its key, in the new order.
    TBoundValues params;
    // The key condition reads the current row's stored values, so it must be built before Close
    // drops them.
    const std::string where = !IsEmpty() && key_.Keyed() ? WhereKey(params) : std::string();
    Close();
    indexFieldNames_ = fieldNames;
    Open();
    if (where.empty() || keyset_ == nullptr) return;
    std::unique_ptr<TResultCursor> cursor = Database().Connection().OpenCursor(
        "SELECT " + OrderList() + " FROM " + Database().Connection().QuoteTableName(tableName_) +
            where,
        params);
    if (!cursor || !cursor->Next()) return;  // the record is gone: the first one stays current
    // A row the new navigator cannot place also leaves the first row current.
    try {
        ReturnToMark(TBookmark{keyset_->MarkOf(*cursor)});
    } catch (const EDatabaseError&) {
    }
}

void TTable::DoOpen() {
    if (tableName_.empty()) Error("Table name is not specified");
    Database().Open();
    TConnection& connection = Database().Connection();
    const std::vector<std::string> indexFields = CheckIndex(indexFieldNames_);
    key_ = connection.TableKey(tableName_);
    order_ = connection.NaturalKey(tableName_);
    // Index fields first, then the ordering key's fields not already listed, so rows equal on the
    // index still come in one fixed order. Example: index name with ordering key id gives name,
    // id.
    orderFields_ = indexFields;
    for (const std::string& field : order_.fields) {
        bool listed = false;
        for (const std::string& name : orderFields_) listed = listed || SameName(name, field);
        if (!listed) orderFields_.push_back(field);
    }
    // Without an ordering key only the index fields sort the rows.
    if (!order_.Keyed()) orderFields_ = indexFields;
    readOnlyReason_ = key_.Keyed() ? ""
                                   : "Table '" + tableName_ +
                                         "' has no key to write changes back by; it is "
                                         "read-only";
    // Asked before the rows start to come: a question in between would interrupt them.
    requiredFields_ = connection.RequiredFields(tableName_);
    defaultedFields_ = connection.DefaultedFields(tableName_);
    TCursorDataSet::DoOpen();
}

std::string TTable::SelectSql() {
    TConnection& connection = Database().Connection();
    std::string sql = "SELECT *";
    // The row id is selected again after *, unquoted, so it is the last column; MakeNavigator and
    // KeyColumns look for it there.
    if (order_.rowId) sql += ", " + order_.fields.front();
    sql += " FROM " + connection.QuoteTableName(tableName_);
    // Without a key the rows are read once and kept; they come in the order asked for, if any.
    if (!order_.Keyed()) sql = "SELECT * FROM " + connection.QuoteTableName(tableName_);
    if (!orderFields_.empty()) sql += " ORDER BY " + OrderList();
    return sql;
}

std::string TTable::OrderList() const {
    TConnection& connection = Database().Connection();
    std::string list;
    for (const std::string& name : orderFields_) {
        list += list.empty() ? "" : ", ";
        list += order_.rowId && name == order_.fields.front() ? name
                                                              : connection.QuoteIdentifier(name);
    }
    return list;
}

std::unique_ptr<TRowNavigator> TTable::MakeNavigator(std::unique_ptr<TResultCursor> cursor) {
    keyset_ = nullptr;
    if (!order_.Keyed()) return TCursorDataSet::MakeNavigator(std::move(cursor));
    TConnection& connection = Database().Connection();
    TKeysetQuery query;
    // Selects the same columns as SelectSql so column positions in the navigator's queries match
    // the cursor's.
    query.columns = order_.rowId ? "*, " + order_.fields.front() : "*";
    query.from = connection.QuoteTableName(tableName_);
    const std::vector<TColumnInfo>& columns = cursor->Columns();
    for (const std::string& name : orderFields_) {
        TKeyPart part;
        const bool rowId = order_.rowId && name == order_.fields.front();
        // Defaults to the last column, where the row id sits; a named field replaces it with its
        // position found by name.
        part.column = static_cast<int>(columns.size()) - 1;
        if (!rowId) {
            for (std::size_t i = 0; i < columns.size(); ++i) {
                if (SameName(columns[i].name, name)) {
                    part.column = static_cast<int>(i);
                    break;
                }
            }
        }
        part.expression = rowId ? name : connection.QuoteIdentifier(name);
        // The row id, an INTEGER primary key and the key of a table without row ids are never
        // NULL, whatever the declaration says.
        part.nullable = true;
        // A field of the ordering key (compared with exact case here) or one the table requires is
        // not nullable.
        for (const std::string& field : order_.fields) part.nullable = part.nullable && field != name;
        for (const std::string& required : requiredFields_) {
            if (SameName(required, name)) part.nullable = false;
        }
        query.parts.push_back(std::move(part));
    }
    auto navigator = std::make_unique<TKeysetNavigator>(
        std::move(query), connection,
        [this](const std::string& sql, const TBoundValues& params) {
            return OpenCounted(sql, params);
        },
        std::move(cursor));
    // Non-owning: the navigator belongs to the caller, and keyset_ is reset at the start of every
    // call.
    keyset_ = navigator.get();
    return navigator;
}

void TTable::AfterFieldsMade() {
    // A field the engine fills by itself needs no value from the user.
    for (const std::string& name : requiredFields_) {
        bool defaulted = false;
        for (const std::string& other : defaultedFields_) defaulted = defaulted || SameName(other, name);
        // Marked only when a field of that name exists and the engine gives it no default.
        if (TField* field = FindField(name); field != nullptr && !defaulted) {
            field->SetRequired(true);
        }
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

// Uses values as stored for the current row, before any edit, so it finds the row as the table
// holds it now.
std::string TTable::WhereKey(TBoundValues& params) {
    return KeyCondition(
        [this, &params](int column) { return Bind(params, column, StoredValue(column)); });
}

std::string TTable::WhereEditedKey(TBoundValues& params) {
    return KeyCondition([this, &params](int column) {
        // Only visible fields can be edited; a changed one gives its new value, while the hidden
        // row id column always gives its stored one.
        if (column < FieldCount() && Changed(column))
            return Bind(params, column, Buffer()[static_cast<std::size_t>(column)]);
        return Bind(params, column, StoredValue(column));
    });
}

TFieldValue TTable::StoredValue(int column) {
    TFieldData data;
    const TFieldType type = Columns()[static_cast<std::size_t>(column)].type;
    return ReadStored(column, data) ? ValueFromData(type, data) : TFieldValue{};
}

std::string TTable::WhereInsertedKey(TBoundValues& params) {
    // The one key field the insert left to the engine takes the value the engine generated.
    std::string generated = Database().Connection().GeneratedKey();
    return KeyCondition([this, &params, &generated](int column) {
        if (column < FieldCount() && Changed(column))
            return Bind(params, column, Buffer()[static_cast<std::size_t>(column)]);
        // A second key field left unset finds the generated text already taken, as does an engine
        // that generated none.
        if (generated.empty()) Error("Record not found");
        // The generated text goes into the condition as it stands, not as a bound parameter.
        return std::exchange(generated, std::string());
    });
}

std::string TTable::Bind(TBoundValues& params, int column, TFieldValue value) const {
    const TColumnInfo& info = Columns()[static_cast<std::size_t>(column)];
    params.push_back({info.type, std::move(value), info.name});
    // Placeholders are numbered by position in params, 1-based: the third bound value gets
    // Placeholder(3).
    return Database().Connection().Placeholder(static_cast<int>(params.size()));
}

// Builds " WHERE k1 = v1 AND k2 = v2" over KeyColumns in order; an empty key list gives an empty
// string.
std::string TTable::KeyCondition(const std::function<std::string(int column)>& valueOf) {
    TConnection& connection = Database().Connection();
    std::string where;
    const std::vector<int> columns = KeyColumns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const TColumnInfo& info = Columns()[static_cast<std::size_t>(columns[i])];
        where += i == 0 ? " WHERE " : " AND ";
        where += (key_.rowId ? key_.fields.front() : connection.QuoteIdentifier(info.name)) +
                 " = " + valueOf(columns[i]);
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
            // Only fields the user set are inserted, leaving the others to the engine; with none
            // set the connection's default-values clause is used.
            if (!Changed(i)) continue;
            names +=
                (names.empty() ? "" : ", ") + connection.QuoteIdentifier(Fields(i).FieldName());
            params.push_back({Fields(i).DataType(), Buffer()[static_cast<std::size_t>(i)],
                              Fields(i).FieldName()});
            marks += (marks.empty() ? "" : ", ") +
                     connection.Placeholder(static_cast<int>(params.size()));
        }
        sql = "INSERT INTO " + connection.QuoteTableName(tableName_) +
              (names.empty() ? connection.DefaultValuesClause()
                             : " (" + names + ") VALUES (" + marks + ")");
        // Inserts and reads back the order columns in one statement, giving the new row's mark.
        if (connection.InsertReturns()) return RunReturning(sql, params);
        if (connection.Execute(sql, params) == 0) Error("Record not found");
        TBoundValues keyParams;
        return FindAgain(WhereInsertedKey(keyParams), keyParams);
    }
    std::string assignments;
    for (int i = 0; i < visible; ++i) {
        if (!Changed(i)) continue;
        params.push_back(
            {Fields(i).DataType(), Buffer()[static_cast<std::size_t>(i)], Fields(i).FieldName()});
        assignments += (assignments.empty() ? "" : ", ") +
                       connection.QuoteIdentifier(Fields(i).FieldName()) + " = " +
                       connection.Placeholder(static_cast<int>(params.size()));
    }
    // Nothing changed: no statement runs and the current mark is returned.
    if (assignments.empty()) return DoMark()->data;
    sql = "UPDATE " + connection.QuoteTableName(tableName_) + " SET " + assignments;
    // Appended after the SET values so the key placeholders continue their numbering. Example:
    // changing id from 5 to 7 gives SET id = first placeholder WHERE id = second, with values 7
    // and 5.
    sql += WhereKey(params);
    if (connection.UpdateReturns()) return RunReturning(sql, params);
    // The row is found again by its key as the edit leaves it.
    TBoundValues keyParams;
    // Takes the new values of changed key fields, so in that example the follow-up SELECT looks
    // for id 7.
    const std::string where = WhereEditedKey(keyParams);
    if (connection.Execute(sql, params) == 0) Error("Record not found");
    return FindAgain(where, keyParams);
}

std::string TTable::FindAgain(const std::string& where, const TBoundValues& params) {
    TConnection& connection = Database().Connection();
    std::unique_ptr<TResultCursor> found = connection.OpenCursor(
        "SELECT " + OrderList() + " FROM " + connection.QuoteTableName(tableName_) + where, params);
    if (!found || !found->Next()) Error("Record not found");
    return keyset_->MarkOf(*found);
}

std::string TTable::RunReturning(const std::string& sql, const TBoundValues& params) {
    std::unique_ptr<TResultCursor> returned =
        Database().Connection().OpenCursor(sql + " RETURNING " + OrderList(), params);
    if (!returned || !returned->Next()) Error("Record not found");
    return keyset_->MarkOf(*returned);
}

void TTable::DeleteRecord() {
    if (!CanModifyData()) Error(readOnlyReason_);
    TConnection& connection = Database().Connection();
    TBoundValues params;
    const std::string sql =
        "DELETE FROM " + connection.QuoteTableName(tableName_) + WhereKey(params);
    // A key that matches no row is reported, not ignored.
    if (connection.Execute(sql, params) == 0) Error("Record not found");
}

}  // namespace kestrow
