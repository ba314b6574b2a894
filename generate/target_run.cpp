#include "target_run.h"

#include <algorithm>
#include <string>
#include <vector>

#include "column_name_check.h"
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
        CheckColumnNameCarried(field.FieldName(), dialect);
        list.Append(dialect == nullptr ? ColumnNameAsWritten(field.FieldName())
                                       : dialect->ColumnName(field.FieldName()),
                    !fields.empty());
        fields.push_back(&field);
    }
    return fields;
}

void WriteTargetStatements(TDataSet& dataSet, const TGenerateRequest& request, TGenerateHost& host,
                           std::int64_t& count) {
    const TTargetDialect& dialect = *request.shape.dialect;
    std::string columns;
    const std::vector<const TField*> fields = SelectedFields(dataSet, request, columns);
    TSafeOutput output(request.fileName, request.shape);
    TStatementAssembler statements(output, TargetStatementLead(request.tableName, columns),
                                   StatementEnd(dataSet, request.shape, fields));
    std::int64_t record = request.firstRecordNumber;
    std::string progress;
    const auto stop = [&](auto&& error) {
        count = output.GoBack();
        throw error;
    };
    while (!dataSet.AtEnd()) {
        if (host.CancelRequested()) stop(EGenerationCancelled(output.Kept()));
        const TField* failed = nullptr;
        try {
            AppendTargetRecord(statements.OpenRecord(), fields, dialect, failed);
        } catch (const EValueNotHeld& error) {
            stop(EValueNotHeld(MessageOfValue(record, failed->FieldName(), error.Reason())));
        } catch (...) {
            count = output.GoBack();
            throw;
        }
        statements.CloseRecord();
        ++record;
        try {
            dataSet.MoveNext();
        } catch (...) {
            count = output.GoBack();
            throw;
        }
        if ((record - request.firstRecordNumber) % 10 == 0) {
            FormatProgressText(progress, record - request.firstRecordNumber);
            host.ShowProgressText(progress);
            host.ProcessMessages();
        }
    }
    statements.Finish();
    output.Finish();
    count = output.Kept();
}

}  // namespace kestrow
