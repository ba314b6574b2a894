/*
 * Builds the pieces of a dialect's INSERT statements: the lead with its column list, one record's
 * tuple of literals, the statement end with an optional conflict clause, and messages for a
 * failing value or a cancel.
 */
#include "target_output.h"

#include <algorithm>

#include "statement.h"
#include "target_literal.h"

namespace kestrow {

std::string MessageOfValue(const std::string& table, std::int64_t record,
                           const std::string& fieldName, const std::string& reason) {
    // "ecord" is shared by both forms, giving "Record 5, field X: reason." or "Table t, record 5,
    // field X: reason.".
    const std::string where = "ecord " + std::to_string(record) + ", field " + fieldName;
    return (table.empty() ? "R" + where : "Table " + table + ", r" + where) + ": " + reason + ".";
}

std::string CancelMessage(const std::string& table, const TScriptOutput& output) {
    const std::string records = std::to_string(output.Kept()) + " records.";
    return (table.empty() ? "Cancelled after " + records
                          : "Cancelled in table " + table + " after " + records) +
           output.PartsNote();
}

std::string StatementEnd(const TDataSet& dataSet, const TScriptShape& shape,
                         const std::vector<const TField*>& fields) {
    std::string end;
    // Every conflict key field must be among the selected fields, since the clause names columns
    // the INSERT writes.
    if (shape.onConflict != TOnConflict::Error) {
        std::vector<const TField*> keyFields;
        for (const std::string& name : shape.conflictKey) {
            const TField& field = dataSet.FieldNamed(name);
            if (std::find(fields.begin(), fields.end(), &field) == fields.end()) {
                throw EInvalidOp("The key field " + field.FieldName() +
                                 " is not among the selected fields");
            }
            keyFields.push_back(&field);
        }
        // An empty key is refused here because AppendConflictClause requires `key` never to be
        // empty.
        if (keyFields.empty()) throw EInvalidOp("No key fields for the conflict clause");
        std::vector<std::string> key, updated;
        // Each selected field lands in exactly one list, in the order of `fields`; Skip then
        // empties `updated` so the dialect leaves existing rows as they are.
        for (const TField* field : fields) {
            const bool inKey =
                std::find(keyFields.begin(), keyFields.end(), field) != keyFields.end();
            (inKey ? key : updated).push_back(shape.dialect->ColumnName(field->FieldName()));
        }
        if (shape.onConflict == TOnConflict::Skip) updated.clear();
        shape.dialect->AppendConflictClause(end, key, updated);
    }
    // Each statement ends with ";" and a blank line, in CRLF line breaks.
    end.append(";\r\n\r\n");
    return end;
}

std::string TargetStatementLead(const std::string& tableName, const std::string& columns,
                                std::string_view overriding) {
    return "INSERT INTO " + tableName + " \r\n(" + columns + ")\r\n" + std::string(overriding) +
           "VALUES \r\n";
}

void AppendTargetRecord(std::string& text, const std::vector<const TField*>& fields,
                        const TTargetDialect& dialect, const TField*& failed) {
    text.push_back('(');
    TWrappedList list(text, TItemLineFeeds::kNone);
    bool separator = false;
    for (const TField* field : fields) {
        // `failed` names the field whose literal is being written, so that when
        // AppendTargetFieldLiteral throws the caller can report that field; it is reset only after
        // a whole record succeeds.
        failed = field;
        list.AppendWritten(separator, [&](std::string& written) {
            AppendTargetFieldLiteral(written, *field, dialect);
        });
        separator = true;
    }
    failed = nullptr;
    text.push_back(')');
}

}  // namespace kestrow
