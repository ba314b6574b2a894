// The generation run: the records of a dataset written as INSERT statements into a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dataset.h"
#include "errors.h"
#include "table_schema.h"
#include "target_dialect.h"

namespace kestrow {

// One entry of the field list, with its selection flag.
struct TFieldItem {
    std::string name;
    bool selected = false;
};

// Where the run starts.
enum class TOrigin { FirstRecord = 0, CurrentRecord = 1 };

// What a target dialect's INSERT does with a row whose key is already in the table.
enum class TOnConflict {
    Error,   // plain INSERTs: the engine refuses the row
    Skip,    // the row in the table stays as it is
    Update,  // the row in the table takes the other columns' new values
};

// The form of the script and how its statements are grouped. Only the target dialects group: a
// classic script has one record a statement and no transaction.
// The schema written before the rows (dialect scripts only).
struct TSchemaOptions {
    bool createTable = false;  // CREATE TABLE for the target name, from the source's columns
    bool dropTable = false;    // DROP TABLE IF EXISTS first
    bool ifNotExists = false;  // CREATE TABLE IF NOT EXISTS
};

struct TScriptShape {
    // The engine the script is written for (see dialect_registry.h); nullptr: the program's own
    // classic form of the literals.
    const TTargetDialect* dialect = nullptr;
    std::int64_t rowsPerStatement = 1;  // records in the VALUES list of one INSERT
    bool transaction = false;           // BEGIN at the start, COMMIT at the end
    std::int64_t commitEvery = 0;       // with a transaction: COMMIT and BEGIN after N records
    TOnConflict onConflict = TOnConflict::Error;
    // For Skip and Update: the fields whose values find a row again, each a selected field.
    std::vector<std::string> conflictKey{};
    TSchemaOptions schema{};
    // Records a part of the script holds at most: the script is cut into numbered files (see
    // PartFileName), each loading alone; 0 for one file.
    std::int64_t splitRows = 0;
};

// What the run reads from its surroundings.
struct TGenerateRequest {
    std::string tableName;  // taken exactly as given: not trimmed, quoted or validated
    std::string fileName;   // empty: standard output
    std::vector<TFieldItem> fields;
    TOrigin origin = TOrigin::FirstRecord;
    TScriptShape shape{};
    // The source's columns as its engine declares them, for the schema of a dialect script and
    // its generated and identity columns; empty where only the fields are known.
    TTableSchema sourceSchema{};
    // The number of the first record written, as errors name records (the run counts on from it).
    std::int64_t firstRecordNumber = 1;
    // For a run over several tables, the source table it writes now: named in the progress and in
    // the messages; empty for a run of one source.
    std::string sourceLabel{};
};

// What the run reports to and asks of its surroundings: the window, the command-line tool, a
// test. Every hook does nothing unless overridden.
class TGenerateHost {
  public:
    virtual ~TGenerateHost() = default;
    // Show the progress text now ("Done: %d records.").
    virtual void ShowProgressText(const std::string& /*text*/) {}
    // Let the window handle what is waiting (called every tenth record).
    virtual void ProcessMessages() {}
    // Disable the window for the run and enable it again afterwards.
    virtual void SetWindowEnabled(bool /*enabled*/) {}
    // The busy display and elapsed time around the whole run.
    virtual void BeginWork() {}
    virtual void EndWork() {}
    // Whether the user asked to stop the run. Asked between records; the run then ends the output
    // at the last complete statement (the last complete transaction when it writes them) and
    // throws EGenerationCancelled.
    virtual bool CancelRequested() { return false; }
};

// The run stopped at the user's request; `Records()` records are in the output, whole.
class EGenerationCancelled : public Exception {
  public:
    explicit EGenerationCancelled(std::int64_t records);
    // With its own message.
    EGenerationCancelled(std::int64_t records, const std::string& message)
        : Exception(message), records_(records) {}
    std::int64_t Records() const { return records_; }

  private:
    std::int64_t records_;
};

// "Done: %d records." with the count.
std::string ProgressText(std::int64_t count);
// The same into `text`, reusing its storage.
void FormatProgressText(std::string& text, std::int64_t count);
void ShowProgress(TGenerateHost& host, std::int64_t count);

// The frame of a writing phase: EInvalidOp "No fields selected" when no item is selected, else
// `write(count)` with the window disabled, `count` following the records written, and the final
// count shown also when it fails. Returns the count.
template <typename Write>
std::int64_t RunWithWindowDisabled(const TGenerateRequest& request, TGenerateHost& host,
                                   Write&& write) {
    bool anySelected = false;
    for (const TFieldItem& item : request.fields) anySelected = anySelected || item.selected;
    if (!anySelected) throw EInvalidOp("No fields selected");
    std::int64_t count = 0;
    host.SetWindowEnabled(false);
    try {
        write(count);
    } catch (...) {
        ShowProgress(host, count);
        host.SetWindowEnabled(true);
        throw;
    }
    ShowProgress(host, count);
    host.SetWindowEnabled(true);
    return count;
}

// Writes one statement for every record from the current one to the end. Returns silently on a
// dataset without records, unless the script creates its table; throws EInvalidOp "No fields selected" when no item is selected.
// Returns the number of statements written.
std::int64_t GenerateInserts(TDataSet& dataSet, const TGenerateRequest& request,
                             TGenerateHost& host);

// The whole action of the Generate button: busy display, bookmark, the move to the first record
// when asked, the run, and the return to the bookmarked record (its failure ignored).
std::int64_t RunGeneration(TDataSet& dataSet, const TGenerateRequest& request, TGenerateHost& host);

}  // namespace kestrow
