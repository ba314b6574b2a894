#include "sources/remote/sorted_rows.h"

#include <algorithm>
#include <numeric>

#include "sources/engine/spill_file.h"

namespace kestrow {

// A sorted run written out, and its row that is next in order (the head).
struct TSortedRows::TRun {
    TSpillFile file;
    std::int64_t next = 0;  // the row of the file after the head
    TColumnStore head;
    bool hasHead = false;

    // Reads the following row of the file into the head; false when the run is done.
    bool Advance() {
        head.ClearRows();
        hasHead = next < file.Count();
        if (hasHead) head.AppendEncodedRow(file.Read(next++));
        return hasHead;
    }
};

TSortedRows::TSortedRows(const std::vector<TFieldType>& types,
                         const std::vector<std::string>& names, std::vector<int> keys,
                         std::size_t memoryBytes)
    : types_(types), names_(names), keys_(std::move(keys)), memoryBytes_(memoryBytes) {
    gathered_.Reset(types_, names_);
}

TSortedRows::~TSortedRows() = default;

void TSortedRows::Add(const remote::v1::RecordsBatch& batch) {
    gathered_.AppendBatch(batch);
    if (gathered_.MemoryBytes() >= memoryBytes_) SpillGathered();
}

std::vector<std::uint32_t> TSortedRows::SortedGathered() const {
    std::vector<std::uint32_t> order(gathered_.RowCount());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return TColumnStore::CompareRows(gathered_, a, gathered_, b, keys_) < 0;
    });
    return order;
}

void TSortedRows::SpillGathered() {
    auto run = std::make_unique<TRun>();
    run->head.Reset(types_, names_);
    std::string encoded;
    for (std::uint32_t row : SortedGathered()) {
        encoded.clear();
        gathered_.EncodeRow(row, encoded);
        run->file.Append(encoded);
    }
    runs_.push_back(std::move(run));
    // Released, not only emptied: the next run grows its own memory again.
    gathered_.Reset(types_, names_);
}

bool TSortedRows::First() {
    if (runs_.empty()) {
        order_ = SortedGathered();
        next_ = 0;
        current_ = &gathered_;
        if (order_.empty()) return false;
        currentRow_ = order_[0];
        return true;
    }
    if (gathered_.RowCount() > 0) SpillGathered();
    for (const auto& run : runs_) run->Advance();
    return TakeSmallestHead();
}

bool TSortedRows::Next() {
    if (runs_.empty()) {
        if (next_ + 1 >= order_.size()) return false;
        currentRow_ = order_[++next_];
        return true;
    }
    runs_[currentRun_]->Advance();
    return TakeSmallestHead();
}

bool TSortedRows::TakeSmallestHead() {
    const TRun* best = nullptr;
    for (std::size_t r = 0; r < runs_.size(); ++r) {
        const TRun& run = *runs_[r];
        // Only a smaller head wins, so that on equal values the earlier run (earlier rows) goes
        // first.
        if (run.hasHead &&
            (best == nullptr || TColumnStore::CompareRows(run.head, 0, best->head, 0, keys_) < 0)) {
            best = &run;
            currentRun_ = r;
        }
    }
    if (best == nullptr) return false;
    current_ = &best->head;
    currentRow_ = 0;
    return true;
}

}  // namespace kestrow
