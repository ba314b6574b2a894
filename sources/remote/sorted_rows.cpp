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
    if (gathered_.RowBytes() >= memoryBytes_) SpillGathered();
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
    run->file.ReleaseBuffer();
    runs_.push_back(std::move(run));
    ++spilled_;
    // The memory stays for the next run: freeing and growing it again run after run would leave
    // the heap in pieces.
    gathered_.ClearRows();
    if (runs_.size() >= kMostRuns) MergeRuns();
}

void TSortedRows::StartMerge() {
    heads_.clear();
    for (std::size_t r = 0; r < runs_.size(); ++r) {
        if (runs_[r]->Advance()) heads_.push_back(r);
    }
    std::make_heap(heads_.begin(), heads_.end(),
                   [this](std::size_t a, std::size_t b) { return HeadAfter(a, b); });
}

void TSortedRows::Step() {
    const auto after = [this](std::size_t a, std::size_t b) { return HeadAfter(a, b); };
    std::pop_heap(heads_.begin(), heads_.end(), after);
    if (runs_[heads_.back()]->Advance()) {
        std::push_heap(heads_.begin(), heads_.end(), after);
    } else {
        heads_.pop_back();
    }
}

void TSortedRows::MergeRuns() {
    auto merged = std::make_unique<TRun>();
    merged->head.Reset(types_, names_);
    std::string encoded;
    for (StartMerge(); !heads_.empty(); Step()) {
        encoded.clear();
        runs_[heads_.front()]->head.EncodeRow(0, encoded);
        merged->file.Append(encoded);
    }
    merged->file.ReleaseBuffer();
    // The merged rows all came before those of the runs still to come.
    runs_.clear();
    runs_.push_back(std::move(merged));
}

bool TSortedRows::HeadAfter(std::size_t a, std::size_t b) const {
    const int c = TColumnStore::CompareRows(runs_[a]->head, 0, runs_[b]->head, 0, keys_);
    return c > 0 || (c == 0 && a > b);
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
    gathered_ = TColumnStore();
    StartMerge();
    return TakeFirstHead();
}

bool TSortedRows::Next() {
    if (runs_.empty()) {
        if (next_ + 1 >= order_.size()) return false;
        currentRow_ = order_[++next_];
        return true;
    }
    if (heads_.empty()) return false;
    Step();
    return TakeFirstHead();
}

bool TSortedRows::TakeFirstHead() {
    if (heads_.empty()) return false;
    current_ = &runs_[heads_.front()]->head;
    currentRow_ = 0;
    return true;
}

}  // namespace kestrow
