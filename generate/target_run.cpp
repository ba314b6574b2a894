#include "target_run.h"

#include <algorithm>
#include <string>
#include <vector>

#include "column_name_check.h"
#include "create_table.h"
#include "output_file.h"
#include "statement.h"
#include "target_literal.h"

namespace kestrow {

namespace {

// The output and the last point in it where a load stops whole, with the records it holds there.
class TSafeOutput {
  public:
    // `schema`: the statements that go before the rows.
    TSafeOutput(const std::string& fileName, const TScriptShape& shape, std::string_view schema)
        : file_(fileName),
          shape_(shape),
          begin_(std::string(shape.dialect->BeginStatement()) + "\r\n\r\n"),
          commit_(std::string(shape.dialect->CommitStatement()) + "\r\n\r\n") {
        const std::string_view head = shape.dialect->ScriptHead();
        if (!head.empty()) {
            file_.Write(head);
            file_.Write("\r\n\r\n");
        }
        file_.Write(schema);
        keptPosition_ = file_.Position();
    }

    // A complete statement of `records` records; with a transaction, a BEGIN first when none is
    // open.
    void WriteStatement(std::string_view statement, std::int64_t records) {
        if (shape_.transaction && !open_) {
            file_.Write(begin_);
            open_ = true;
        }
        file_.Write(statement);
        written_ += records;
        inBlock_ += records;
        if (!shape_.transaction) {
            Keep();
        } else if (shape_.commitEvery > 0 && inBlock_ >= shape_.commitEvery) {
            file_.Write(commit_);
            open_ = false;
            Keep();
        }
    }
    // The end of the records: the last COMMIT, then the statements of `tail`.
    void Finish(std::string_view tail) {
        if (open_) file_.Write(commit_);
        file_.Write(tail);
        Keep();
        file_.Close();
    }
    // Goes back to the last point that loads whole; returns the records held there.
    std::int64_t GoBack() {
        file_.Truncate(keptPosition_);
        file_.Close();
        return kept_;
    }
    // Records that end a statement here: those wanted per statement, or the rest of a block.
    std::int64_t RoomInStatement() const {
        std::int64_t room = shape_.rowsPerStatement;
        if (shape_.transaction && shape_.commitEvery > 0) {
            room = std::min(room, shape_.commitEvery - inBlock_);
        }
        return room;
    }
    std::int64_t Kept() const { return kept_; }

  private:
    void Keep() {
        kept_ = written_;
        keptPosition_ = file_.Position();
        inBlock_ = 0;
    }

    TOutputFile file_;
    const TScriptShape& shape_;
    const std::string begin_, commit_;
    std::int64_t written_ = 0;  // records in complete statements
    std::int64_t inBlock_ = 0;  // of them, since the last COMMIT
    std::int64_t kept_ = 0;
    std::int64_t keptPosition_ = 0;
    bool open_ = false;  // a BEGIN waits for its COMMIT
};

std::string MessageOfValue(std::int64_t record, const TField& field, const std::string& reason) {
    return "Record " + std::to_string(record) + ", field " + field.FieldName() + ": " + reason +
           ".";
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

void WriteTargetStatements(TDataSet& dataSet, const TGenerateRequest& request, TGenerateHost& host,
                           std::int64_t& count) {
    const TTargetDialect& dialect = *request.shape.dialect;
    std::string columns;
    const std::vector<const TField*> fields = SelectedFields(dataSet, request, columns);
    if (fields.empty()) throw EInvalidOp("No fields selected");
    const std::vector<TColumnSchema> written = WrittenColumns(request.sourceSchema, fields);
    const bool overrides = std::any_of(written.begin(), written.end(), [](const auto& column) {
        return column.identity == TIdentity::Always;
    });
    const std::string lead = "INSERT INTO " + request.tableName + " \r\n(" + columns + ")\r\n" +
                             std::string(overrides ? dialect.OverridingClause() : "") +
                             "VALUES \r\n";
    const std::string end = StatementEnd(dataSet, request.shape, fields);

    const TSchemaOptions& schema = request.shape.schema;
    std::string before, after;
    if (schema.createTable) {
        if (schema.dropTable) AppendDropTable(before, dialect, request.tableName);
        AppendCreateTable(before, dialect, request.tableName, request.sourceSchema.engine, written,
                          schema.ifNotExists);
        AppendKeyCounters(after, dialect, request.tableName, written);
    }
    TSafeOutput output(request.fileName, request.shape, before);
    std::string statement;
    std::int64_t inStatement = 0;
    std::int64_t record = request.firstRecordNumber;
    std::string progress;
    const auto stop = [&](auto&& error) {
        count = output.GoBack();
        throw error;
    };
    while (!dataSet.AtEnd()) {
        if (host.CancelRequested()) stop(EGenerationCancelled(output.Kept()));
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
                stop(EValueNotHeld(MessageOfValue(record, *field, error.Reason())));
            } catch (...) {
                count = output.GoBack();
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
            count = output.GoBack();
            throw;
        }
        if ((record - request.firstRecordNumber) % 10 == 0) {
            FormatProgressText(progress, record - request.firstRecordNumber);
            host.ShowProgressText(progress);
            host.ProcessMessages();
        }
    }
    if (inStatement > 0) {
        statement.append(end);
        output.WriteStatement(statement, inStatement);
    }
    output.Finish(after);
    count = output.Kept();
}

}  // namespace kestrow
