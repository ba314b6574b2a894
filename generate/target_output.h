// The pieces of a dialect run that place records into statements of the output (script_output.h):
// the statements' opening and end, the literals of one record, the messages of a stop. The run of one reader (target_run.cpp) and of several (parallel_run.cpp) share them, so
// that both write the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generate_run.h"
#include "script_output.h"

namespace kestrow {

// Records joined into statements of the shape's size, each written whole to the safe output.
class TStatementAssembler {
  public:
    TStatementAssembler(TScriptOutput& output, std::string lead, std::string end)
        : output_(output), lead_(std::move(lead)), end_(std::move(end)) {}

    // The text a record's "(...)" is appended to, after the statement's opening or the separator
    // from the record before.
    std::string& OpenRecord() {
        statement_.append(inStatement_ == 0 ? std::string_view(lead_) : std::string_view(",\r\n"));
        return statement_;
    }
    // The record is whole; the statement goes out when it holds all the records it may.
    void CloseRecord() {
        ++inStatement_;
        if (inStatement_ >= output_.RoomInStatement()) WriteStatement();
    }
    // A record whose "(...)" is formatted already. A statement of this one record goes out from
    // its pieces as they stand, without first being put together.
    void AddRecord(std::string_view text) {
        if (inStatement_ == 0 && output_.RoomInStatement() == 1) {
            output_.WriteStatement({lead_, text, end_}, 1);
            return;
        }
        OpenRecord().append(text);
        CloseRecord();
    }
    // The records are over: the last, shorter statement goes out.
    void Finish() {
        if (inStatement_ > 0) WriteStatement();
    }

  private:
    void WriteStatement() {
        statement_.append(end_);
        output_.WriteStatement(statement_, inStatement_);
        statement_.clear();
        inStatement_ = 0;
    }

    TScriptOutput& output_;
    const std::string lead_, end_;
    std::string statement_;
    std::int64_t inStatement_ = 0;
};

// "Record N, field F: reason.", or with a `table` (one of several) "Table T, record N, ...".
std::string MessageOfValue(const std::string& table, std::int64_t record,
                           const std::string& fieldName, const std::string& reason);

// "Cancelled after N records." (or "Cancelled in table T after ..."), with the parts that hold them.
std::string CancelMessage(const std::string& table, const TScriptOutput& output);

// What ends every statement: the dialect's conflict clause, if any, and the ";". Every key field
// must be a selected one (EInvalidOp naming it otherwise); a key that is all the columns leaves
// nothing to update, so an update then leaves the row as a skip does.
std::string StatementEnd(const TDataSet& dataSet, const TScriptShape& shape,
                         const std::vector<const TField*>& fields);

// "INSERT INTO table (columns) VALUES" as it opens every statement of a dialect run, with the
// dialect's `overriding` clause before VALUES where the target fills a column itself.
std::string TargetStatementLead(const std::string& tableName, const std::string& columns,
                                std::string_view overriding = {});

// Appends "(" the literals of the current record ")" to `text`. A value the target cannot hold
// throws EValueNotHeld, with `failed` set to its field.
void AppendTargetRecord(std::string& text, const std::vector<const TField*>& fields,
                        const TTargetDialect& dialect, const TField*& failed);

}  // namespace kestrow
