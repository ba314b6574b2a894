// The generation run: the records of a dataset written as INSERT statements into a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dataset.h"

namespace kestrow {

// One entry of the field list, with its selection flag.
struct TFieldItem {
    std::string name;
    bool selected = false;
};

// Where the run starts.
enum class TOrigin { FirstRecord = 0, CurrentRecord = 1 };

// What the run reads from its surroundings.
struct TGenerateRequest {
    std::string tableName;  // taken exactly as given: not trimmed, quoted or validated
    std::string fileName;   // empty: standard output
    std::vector<TFieldItem> fields;
    TOrigin origin = TOrigin::FirstRecord;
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
};

// "Done: %d records." with the count.
std::string ProgressText(std::int64_t count);
// The same into `text`, reusing its storage.
void FormatProgressText(std::string& text, std::int64_t count);
void ShowProgress(TGenerateHost& host, std::int64_t count);

// Writes one statement for every record from the current one to the end. Returns silently on a
// dataset without records; throws EInvalidOp "No fields selected" when no item is selected.
// Returns the number of statements written.
std::int64_t GenerateInserts(TDataSet& dataSet, const TGenerateRequest& request,
                             TGenerateHost& host);

// The whole action of the Generate button: busy display, bookmark, the move to the first record
// when asked, the run, and the return to the bookmarked record (its failure ignored).
std::int64_t RunGeneration(TDataSet& dataSet, const TGenerateRequest& request, TGenerateHost& host);

}  // namespace kestrow
