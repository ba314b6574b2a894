// The pieces of a dialect run that place records into statements and the output: the safe output
// that always ends at a point that loads whole, the end of every statement, the literals of one
// record. The run of one reader (target_run.cpp) and of several (parallel_run.cpp) share them, so
// that both write the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generate_run.h"
#include "output_file.h"

namespace kestrow {

// The output and the last point in it where a load stops whole, with the records it holds there.
class TSafeOutput {
  public:
    TSafeOutput(const std::string& fileName, const TScriptShape& shape);

    // A complete statement of `records` records; with a transaction, a BEGIN first when none is
    // open.
    void WriteStatement(std::string_view statement, std::int64_t records);
    // The end of the records: the last COMMIT.
    void Finish();
    // Goes back to the last point that loads whole; returns the records held there.
    std::int64_t GoBack();
    // Records that end a statement here: those wanted per statement, or the rest of a block.
    std::int64_t RoomInStatement() const;
    std::int64_t Kept() const { return kept_; }

  private:
    void Keep();

    TOutputFile file_;
    const TScriptShape& shape_;
    const std::string begin_, commit_;
    std::int64_t written_ = 0;  // records in complete statements
    std::int64_t inBlock_ = 0;  // of them, since the last COMMIT
    std::int64_t kept_ = 0;
    std::int64_t keptPosition_ = 0;
    bool open_ = false;  // a BEGIN waits for its COMMIT
};

// Records joined into statements of the shape's size, each written whole to the safe output.
class TStatementAssembler {
  public:
    TStatementAssembler(TSafeOutput& output, std::string lead, std::string end)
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

    TSafeOutput& output_;
    const std::string lead_, end_;
    std::string statement_;
    std::int64_t inStatement_ = 0;
};

// "Record N, field F: reason."
std::string MessageOfValue(std::int64_t record, const std::string& fieldName,
                           const std::string& reason);

// What ends every statement: the dialect's conflict clause, if any, and the ";". Every key field
// must be a selected one (EInvalidOp naming it otherwise); a key that is all the columns leaves
// nothing to update, so an update then leaves the row as a skip does.
std::string StatementEnd(const TDataSet& dataSet, const TScriptShape& shape,
                         const std::vector<const TField*>& fields);

// "INSERT INTO table (columns) VALUES" as it opens every statement of a dialect run.
std::string TargetStatementLead(const std::string& tableName, const std::string& columns);

// Appends "(" the literals of the current record ")" to `text`. A value the target cannot hold
// throws EValueNotHeld, with `failed` set to its field.
void AppendTargetRecord(std::string& text, const std::vector<const TField*>& fields,
                        const TTargetDialect& dialect, const TField*& failed);

}  // namespace kestrow
