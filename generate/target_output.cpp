#include "target_output.h"

#include <algorithm>

#include "statement.h"
#include "target_literal.h"

namespace kestrow {

TSafeOutput::TSafeOutput(const std::string& fileName, const TScriptShape& shape)
    : file_(fileName),
      shape_(shape),
      begin_(std::string(shape.dialect->BeginStatement()) + "\r\n\r\n"),
      commit_(std::string(shape.dialect->CommitStatement()) + "\r\n\r\n") {
    const std::string_view head = shape.dialect->ScriptHead();
    if (!head.empty()) {
        file_.Write(head);
        file_.Write("\r\n\r\n");
        keptPosition_ = file_.Position();
    }
}

void TSafeOutput::WriteStatement(std::string_view statement, std::int64_t records) {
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

void TSafeOutput::Finish() {
    if (open_) {
        file_.Write(commit_);
        Keep();
    }
    file_.Close();
}

std::int64_t TSafeOutput::GoBack() {
    file_.Truncate(keptPosition_);
    file_.Close();
    return kept_;
}

std::int64_t TSafeOutput::RoomInStatement() const {
    std::int64_t room = shape_.rowsPerStatement;
    if (shape_.transaction && shape_.commitEvery > 0) {
        room = std::min(room, shape_.commitEvery - inBlock_);
    }
    return room;
}

void TSafeOutput::Keep() {
    kept_ = written_;
    keptPosition_ = file_.Position();
    inBlock_ = 0;
}

std::string MessageOfValue(std::int64_t record, const std::string& fieldName,
                           const std::string& reason) {
    return "Record " + std::to_string(record) + ", field " + fieldName + ": " + reason + ".";
}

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

std::string TargetStatementLead(const std::string& tableName, const std::string& columns) {
    return "INSERT INTO " + tableName + " \r\n(" + columns + ")\r\nVALUES \r\n";
}

void AppendTargetRecord(std::string& text, const std::vector<const TField*>& fields,
                        const TTargetDialect& dialect, const TField*& failed) {
    text.push_back('(');
    TWrappedList list(text, TItemLineFeeds::kNone);
    bool separator = false;
    for (const TField* field : fields) {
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
