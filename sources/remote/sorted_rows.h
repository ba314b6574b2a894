// The rows of a provider put in the order of some of their fields within a bounded memory: rows
// are gathered until they take `memoryBytes`, then sorted and written out as one sorted run to a
// spill file of its own, and the runs are merged as the rows are read. Rows that fit in memory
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

    // The sorted runs written out, for the tests.
    std::size_t SpilledRuns() const { return runs_.size(); }

  private:
    struct TRun;
    // The gathered rows' numbers in order.
    std::vector<std::uint32_t> SortedGathered() const;
    void SpillGathered();
    // Makes current the smallest head of the runs; false when all are done.
    bool TakeSmallestHead();

    std::vector<TFieldType> types_;
    std::vector<std::string> names_;
    std::vector<int> keys_;
    std::size_t memoryBytes_;
    TColumnStore gathered_;
    std::vector<std::uint32_t> order_;  // the gathered rows in order, when nothing was spilled
    std::size_t next_ = 0;              // in order_
    std::vector<std::unique_ptr<TRun>> runs_;
    std::size_t currentRun_ = 0;
    const TColumnStore* current_ = &gathered_;
    std::uint32_t currentRow_ = 0;
};

}  // namespace kestrow
