#include "target_run.h"

#include <algorithm>
#include <string>
#include <vector>

#include "column_name_check.h"
#include "create_table.h"
#include "statement.h"
#include "target_output.h"

namespace kestrow {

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

TTableStatements PrepareStatements(const TDataSet& dataSet, const TGenerateRequest& request) {
    TTableStatements prepared;
    std::string columns;
    prepared.fields = SelectedFields(dataSet, request, columns);
    prepared.written = WrittenColumns(request.sourceSchema, prepared.fields);
    const bool overrides =
        std::any_of(prepared.written.begin(), prepared.written.end(),
                    [](const TColumnSchema& column) { return column.identity == TIdentity::Always; });
    prepared.lead = TargetStatementLead(
        request.tableName, columns, overrides ? request.shape.dialect->OverridingClause() : "");
    prepared.end = StatementEnd(dataSet, request.shape, prepared.fields);
    return prepared;
}

void AppendSchemaAround(const TGenerateRequest& request, const TTableStatements& prepared,
                        std::string& before, std::string& after) {
    const TSchemaOptions& schema = request.shape.schema;
    if (!schema.createTable) return;
    const TTargetDialect& dialect = *request.shape.dialect;
    if (schema.dropTable) AppendDropTable(before, dialect, request.tableName);
    AppendCreateTable(before, dialect, request.tableName, request.sourceSchema.engine,
                      prepared.written, schema.ifNotExists);
    AppendKeyCounters(after, dialect, request.tableName, prepared.written);
}

namespace {

void WriteRows(TScriptOutput& output, TDataSet& dataSet, const TGenerateRequest& request,
               TGenerateHost& host, const TTableStatements& prepared) {
    const TTargetDialect& dialect = *request.shape.dialect;
    TStatementAssembler statements(output, prepared.lead, prepared.end);
    std::int64_t record = request.firstRecordNumber;
    std::string progress;
    const std::string progressLead =
        request.sourceLabel.empty() ? std::string() : request.sourceLabel + ": ";
    while (!dataSet.AtEnd()) {
        if (host.CancelRequested()) {
            output.GoBack();
            throw EGenerationCancelled(output.Kept(), CancelMessage(request.sourceLabel, output));
        }
        const TField* failed = nullptr;
        try {
            AppendTargetRecord(statements.OpenRecord(), prepared.fields, dialect, failed);
        } catch (const EValueNotHeld& error) {
            output.GoBack();
            throw EValueNotHeld(MessageOfValue(request.sourceLabel, record, failed->FieldName(),
                                               error.Reason()) +
                                output.PartsNote());
        } catch (...) {
            output.GoBack();
            throw;
        }
        statements.CloseRecord();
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
    statements.Finish();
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
    std::string before, after;
    AppendSchemaAround(request, prepared, before, after);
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
