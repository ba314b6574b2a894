// The rows of a provider put in the order of some of their fields within a bounded memory: rows
// are gathered until they take `memoryBytes`, then sorted and written out as one sorted run to a
// spill file of its own, and the runs are merged as the rows are read (when they become many,
// they are first merged into one run). Rows that fit in memory
// are sorted there and never written out. The order is stable: rows with the same values keep
// the order in which they came.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sources/remote/column_store.h"

namespace kestrow {

class TSpillFile;

class TSortedRows {
  public:
    // `keys`: the columns to order by, the first deciding.
    TSortedRows(const std::vector<TFieldType>& types, const std::vector<std::string>& names,
                std::vector<int> keys, std::size_t memoryBytes);

    // Runs written out before they are merged into one, so that the open files stay few at any
    // number of rows.
    static constexpr std::size_t kMostRuns = 64;
    ~TSortedRows();
    TSortedRows(const TSortedRows&) = delete;
    TSortedRows& operator=(const TSortedRows&) = delete;

    // Adds the rows of a batch. Not after First.
    void Add(const remote::v1::RecordsBatch& batch);

    // Makes the first row in order current; false when there is none. Called once, after the
    // last Add.
    bool First();
    // Makes the next row current; false after the last.
    bool Next();
    // The current row: row Row() of Store().
    const TColumnStore& Store() const { return *current_; }
    std::uint32_t Row() const { return currentRow_; }

    // The sorted runs written out (merged ones not counted), for the tests.
    std::size_t SpilledRuns() const { return spilled_; }

  private:
    struct TRun;
    // The gathered rows' numbers in order.
    std::vector<std::uint32_t> SortedGathered() const;
    void SpillGathered();
    // Puts the first head of every run on the heap.
    void StartMerge();
    // Takes the current head off the heap and puts the next row of its run on it.
    void Step();
    // Merges every run written out into one.
    void MergeRuns();
    // Whether run `a`'s head goes after run `b`'s: a larger value, or an equal one of a later run
    // (rows that came later).
    bool HeadAfter(std::size_t a, std::size_t b) const;
    // Makes current the head of the run first in order; false when all are done.
    bool TakeFirstHead();

    std::vector<TFieldType> types_;
    std::vector<std::string> names_;
    std::vector<int> keys_;
    std::size_t memoryBytes_;
    TColumnStore gathered_;
    std::vector<std::uint32_t> order_;  // the gathered rows in order, when nothing was spilled
    std::size_t next_ = 0;              // in order_
    std::vector<std::unique_ptr<TRun>> runs_;
    std::size_t spilled_ = 0;
    // The runs that still have a head, as a heap whose top is the run first in order.
    std::vector<std::size_t> heads_;
    const TColumnStore* current_ = &gathered_;
    std::uint32_t currentRow_ = 0;
};

}  // namespace kestrow
