/*
 * Writes INSERT statements for a dataset's records and reports progress to a host. RunGeneration
 * marks the current record, moves to the first record if asked, and calls GenerateInserts.
 * GenerateInserts checks that fields are selected, disables the host's window, and writes either
 * plain statements or a target dialect's statements through WriteTargetStatements. Once writing
 * has begun, the final count is shown and the window is enabled again whether writing ends or
 * throws, and RunGeneration returns the cursor to the mark on both paths.
 */
#include "generate_run.h"

#include <charconv>
#include <string_view>

#include "errors.h"
#include "output_file.h"
#include "statement.h"
#include "target_run.h"

namespace kestrow {

EGenerationCancelled::EGenerationCancelled(std::int64_t records)
    : Exception("Cancelled after " + std::to_string(records) + " records."), records_(records) {}

// Fills `text` in place so that the writing loop can reuse one string; for example, 120 gives
// "Done: 120 records.".
void FormatProgressText(std::string& text, std::int64_t count) {
    constexpr std::string_view kBefore = "Done: ", kAfter = " records.";
    char buffer[48];
    kBefore.copy(buffer, kBefore.size());
    // The digits of any int64, sign included, end before offset 32, which leaves room for the
    // suffix in the 48-byte buffer.
    char* const end = std::to_chars(buffer + kBefore.size(), buffer + 32, count).ptr;
    kAfter.copy(end, kAfter.size());
    text.assign(buffer, end + kAfter.size());
}

std::string ProgressText(std::int64_t count) {
    std::string text;
    FormatProgressText(text, count);
    return text;
}

void ShowProgress(TGenerateHost& host, std::int64_t count) {
    host.ShowProgressText(ProgressText(count));
}

namespace {

// The writing phase, once the window is disabled; `count` follows the statements written.
void WriteStatements(TDataSet& dataSet, const TGenerateRequest& request, TGenerateHost& host,
                     std::int64_t& count) {
    const std::string head = "INSERT INTO " + request.tableName + " ";

    std::string columns;
    // SelectedFields also fills `columns` with the column list, which is put in parentheses here.
    const std::vector<const TField*> fields = SelectedFields(dataSet, request, columns);
    columns = "(" + columns + ")";

    const std::string lead = StatementLead(head, columns);

    TOutputFile file(request.fileName);
    std::string clause;
    std::string progress;
    progress.reserve(48);
    while (!dataSet.AtEnd()) {
        // Checked before each record; the file is closed before the cancel exception carries the
        // count so far.
        if (host.CancelRequested()) {
            file.Close();
            throw EGenerationCancelled(count);
        }
        BuildValuesClause(fields, clause);
        WriteStatement(file, lead, clause);
        // Counted once written, so that a failure to move on still counts it.
        ++count;
        dataSet.MoveNext();
        // Every tenth record updates the progress text and lets the host process pending messages.
        if (count % 10 == 0) {
            FormatProgressText(progress, count);
            host.ShowProgressText(progress);
            host.ProcessMessages();
        }
    }
    file.Close();
}

}  // namespace

std::int64_t GenerateInserts(TDataSet& dataSet, const TGenerateRequest& request,
                             TGenerateHost& host) {
    const bool createsTable =
        request.shape.dialect != nullptr && request.shape.schema.createTable;
    // A dataset with no records writes nothing unless a table is to be created, and in that case
    // the window is never disabled.
    if (dataSet.AtEnd() && dataSet.AtStart() && !createsTable) return 0;
    bool anySelected = false;
    for (const TFieldItem& item : request.fields) anySelected = anySelected || item.selected;
    // Checked before the window is disabled, so this refusal leaves the window enabled.
    if (!anySelected) throw EInvalidOp("No fields selected");

    std::int64_t count = 0;
    host.SetWindowEnabled(false);
    try {
        if (request.shape.dialect == nullptr) {
            WriteStatements(dataSet, request, host, count);
        } else {
            WriteTargetStatements(dataSet, request, host, count);
        }
    } catch (...) {
        // The count written before the failure is still shown, and the window is enabled again
        // before rethrowing.
        ShowProgress(host, count);
        host.SetWindowEnabled(true);
        throw;
    }
    ShowProgress(host, count);
    host.SetWindowEnabled(true);
    return count;
}

std::int64_t RunGeneration(TDataSet& dataSet, const TGenerateRequest& request,
                           TGenerateHost& host) {
    host.BeginWork();
    // The mark lets the cursor return to the record that was current before the run.
    TMark mark = dataSet.MarkRecord();
    auto returnToMark = [&] {
        // A failure to return is swallowed so that it cannot replace the run's own exception; the
        // mark is released either way.
        try {
            dataSet.ReturnToMark(mark);
        } catch (...) {
            // The cursor stays where the run left it.
        }
        dataSet.ReleaseMark(mark);
    };
    std::int64_t count = 0;
    try {
        // Otherwise writing starts from the current record.
        if (request.origin == TOrigin::FirstRecord) dataSet.MoveFirst();
        count = GenerateInserts(dataSet, request, host);
    } catch (...) {
        returnToMark();
        host.EndWork();
        throw;
    }
    returnToMark();
    host.EndWork();
    return count;
}

}  // namespace kestrow
