#include "target_run.h"

#include <algorithm>
#include <string>
#include <vector>

#include "column_name_check.h"
#include "create_table.h"
#include "script_output.h"
#include "statement.h"
#include "target_literal.h"

namespace kestrow {

namespace {

std::string MessageOfValue(const TGenerateRequest& request, std::int64_t record,
                           const TField& field, const std::string& reason) {
    const std::string where = "ecord " + std::to_string(record) + ", field " + field.FieldName();
    return (request.sourceLabel.empty() ? "R" + where : "Table " + request.sourceLabel + ", r" + where) +
           ": " + reason + ".";
}

std::string CancelMessage(const TGenerateRequest& request, const TScriptOutput& output) {
    const std::string records = std::to_string(output.Kept()) + " records.";
    return (request.sourceLabel.empty() ? "Cancelled after " + records
                                        : "Cancelled in table " + request.sourceLabel + " after " + records) +
           output.PartsNote();
}

// What ends every statement: the dialect's conflict clause, if any, and the ";". Every key field
// must be a selected one (EInvalidOp naming it otherwise); a key that is all the columns leaves
// nothing to update, so an update then leaves the row as a skip does.
std::string StatementEnd(const TDataSet& dataSet, const TScriptShape& shape,
                         const std::vector<const TField*>& fields) {
    std::string end;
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
        if (keyFields.empty()) throw EInvalidOp("No key fields for the conflict clause");
        std::vector<std::string> key, updated;
        for (const TField* field : fields) {
            const bool inKey =
                std::find(keyFields.begin(), keyFields.end(), field) != keyFields.end();
            (inKey ? key : updated).push_back(shape.dialect->ColumnName(field->FieldName()));
        }
        if (shape.onConflict == TOnConflict::Skip) updated.clear();
        shape.dialect->AppendConflictClause(end, key, updated);
    }
    end.append(";\r\n\r\n");
    return end;
}

}  // namespace

std::vector<const TField*> SelectedFields(const TDataSet& dataSet, const TGenerateRequest& request,
                                          std::string& columns) {
    std::vector<const TField*> fields;
    TWrappedList list(columns);
    for (const TFieldItem& item : request.fields) {
        if (!item.selected) continue;
        const TField& field = dataSet.FieldNamed(item.name);
        const TTargetDialect* dialect = request.shape.dialect;
        if (dialect != nullptr && !request.shape.schema.createTable) {
            // The target computes a generated column: a value for it would be refused.
            const TColumnSchema* column = request.sourceSchema.Column(field.FieldName());
            if (column != nullptr && column->generated) continue;
        }
        CheckColumnNameCarried(field.FieldName(), dialect);
        list.Append(dialect == nullptr ? ColumnNameAsWritten(field.FieldName())
                                       : dialect->ColumnName(field.FieldName()),
                    !fields.empty());
        fields.push_back(&field);
    }
    return fields;
}

namespace {

// What every statement of a table starts and ends with, and the fields of its rows.
struct TTableStatements {
    std::vector<const TField*> fields;
    std::vector<TColumnSchema> written;  // the columns of the fields, as far as the source knows
    std::string lead, end;
};

// Checks the fields and the key before anything is written.
TTableStatements PrepareStatements(const TDataSet& dataSet, const TGenerateRequest& request) {
    TTableStatements prepared;
    std::string columns;
    prepared.fields = SelectedFields(dataSet, request, columns);
    prepared.written = WrittenColumns(request.sourceSchema, prepared.fields);
    const bool overrides =
        std::any_of(prepared.written.begin(), prepared.written.end(),
                    [](const TColumnSchema& column) { return column.identity == TIdentity::Always; });
    prepared.lead = "INSERT INTO " + request.tableName + " \r\n(" + columns + ")\r\n" +
                    std::string(overrides ? request.shape.dialect->OverridingClause() : "") +
                    "VALUES \r\n";
    prepared.end = StatementEnd(dataSet, request.shape, prepared.fields);
    return prepared;
}

void WriteRows(TScriptOutput& output, TDataSet& dataSet, const TGenerateRequest& request,
               TGenerateHost& host, const TTableStatements& prepared) {
    const TTargetDialect& dialect = *request.shape.dialect;
    const std::vector<const TField*>& fields = prepared.fields;
    const std::string& lead = prepared.lead;
    const std::string& end = prepared.end;
    std::string statement;
    std::int64_t inStatement = 0;
    std::int64_t record = request.firstRecordNumber;
    std::string progress;
    const std::string progressLead =
        request.sourceLabel.empty() ? std::string() : request.sourceLabel + ": ";
    while (!dataSet.AtEnd()) {
        if (host.CancelRequested()) {
            output.GoBack();
            throw EGenerationCancelled(output.Kept(), CancelMessage(request, output));
        }
        statement.append(inStatement == 0 ? std::string_view(lead) : std::string_view(",\r\n"));
        statement.push_back('(');
        TWrappedList list(statement, TItemLineFeeds::kNone);
        bool separator = false;
        for (const TField* field : fields) {
            try {
                list.AppendWritten(separator, [&](std::string& text) {
                    AppendTargetFieldLiteral(text, *field, dialect);
                });
            } catch (const EValueNotHeld& error) {
                output.GoBack();
                throw EValueNotHeld(MessageOfValue(request, record, *field, error.Reason()) +
                                    output.PartsNote());
            } catch (...) {
                output.GoBack();
                throw;
            }
            separator = true;
        }
        statement.push_back(')');
        ++inStatement;
        if (inStatement >= output.RoomInStatement()) {
            statement.append(end);
            output.WriteStatement(statement, inStatement);
            statement.clear();
            inStatement = 0;
        }
        ++record;
        try {
            dataSet.MoveNext();
        } catch (...) {
            output.GoBack();
            throw;
        }
        if ((record - request.firstRecordNumber) % 10 == 0) {
            FormatProgressText(progress, record - request.firstRecordNumber);
            if (!progressLead.empty()) progress.insert(0, progressLead);
            host.ShowProgressText(progress);
            host.ProcessMessages();
        }
    }
    if (inStatement > 0) {
        statement.append(end);
        output.WriteStatement(statement, inStatement);
    }
}

}  // namespace

void WriteTableRows(TScriptOutput& output, TDataSet& dataSet, const TGenerateRequest& request,
                    TGenerateHost& host) {
    WriteRows(output, dataSet, request, host, PrepareStatements(dataSet, request));
}

void WriteTargetStatements(TDataSet& dataSet, const TGenerateRequest& request, TGenerateHost& host,
                           std::int64_t& count) {
    // A field or key that cannot be written leaves the file as it was.
    const TTableStatements prepared = PrepareStatements(dataSet, request);
    if (prepared.fields.empty()) throw EInvalidOp("No fields selected");
    const TTargetDialect& dialect = *request.shape.dialect;
    const TSchemaOptions& schema = request.shape.schema;
    std::string before, after;
    if (schema.createTable) {
        if (schema.dropTable) AppendDropTable(before, dialect, request.tableName);
        AppendCreateTable(before, dialect, request.tableName, request.sourceSchema.engine,
                          prepared.written, schema.ifNotExists);
        AppendKeyCounters(after, dialect, request.tableName, prepared.written);
    }
    TScriptOutput output(request.fileName, request.shape);
    try {
        output.WriteSchema(before);
        WriteRows(output, dataSet, request, host, prepared);
        output.Finish(after);
    } catch (...) {
        count = output.GoBack();
        throw;
    }
    count = output.Kept();
}

}  // namespace kestrow
