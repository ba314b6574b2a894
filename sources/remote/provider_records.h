// A provider's records read once, from the first to the last, for a generation run: in the order
// the server delivers them, or in the order of index fields as the client dataset shows them. The
// records are not kept: delivered batches are taken as they arrive (a few wait at most). An order
// is asked of the server first; when it cannot deliver the rows in it, the order is made here in
// bounded memory (see TSortedRows). The client dataset (TvgClientDataSet) is the
// one to browse and edit a provider with.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "generate/dataset.h"
#include "sources/remote/app_server.h"
#include "sources/remote/column_store.h"
#include "sources/remote/records_fields.h"

namespace kestrow {

class TRecordsQueue;
class TSortedRows;

class TProviderRecords : public TDataSet {
  public:
    using TAppServerSource = std::function<TAppServer&()>;

    // Batches of delivery waiting to be taken, and the memory an order gathers rows in before it
    // writes them out.
    static constexpr std::size_t kWaitingBatches = 2;
    static constexpr std::size_t kSortMemoryBytes = std::size_t{4} << 20;

    // `indexFieldNames` as the client dataset takes them ("city;id"); empty for the order of
    // delivery. The dataset's name prefixes its messages, as the client dataset's does.
    TProviderRecords(std::string name, TAppServerSource server, std::string provider,
                     std::string indexFieldNames, std::size_t sortMemoryBytes = kSortMemoryBytes);
    ~TProviderRecords() override;

    // The fields the provider finds its rows by, as its field definitions mark them.
    const std::vector<std::string>& KeyFieldNames() const { return keyFields_; }
    // The columns as the provider's field definitions give them (see ProviderFieldSchema).
    TTableSchema FieldSchema() const { return ProviderFieldSchema(*this, keyFields_); }

    // The sorted runs an order wrote out, for the tests.
    std::size_t SpilledRuns() const;
    // The most delivered batches that waited at one time, for the tests.
    std::size_t MostWaitingBatches() const;

  protected:
    void DoOpen() override;
    void DoClose() override;
    bool DoFirst() override;
    bool DoLast() override;
    bool DoNext() override;
    bool DoPrior() override;
    TMark DoMark() const override { return std::nullopt; }
    bool DoGotoMark(const TBookmark&) override { return false; }
    bool GetFieldData(int index, TFieldData& data) const override;

  private:
    // Takes delivered batches until one has rows; false at the end of the records.
    bool TakeBatch();
    // Fails when the server said the rows come in the order and the batch taken last breaks it.
    void CheckOrder() const;
    [[noreturn]] void OnlyForward() const;

    TAppServerSource server_;
    std::string provider_;
    std::string indexFieldNames_;
    std::size_t sortMemoryBytes_;
    std::vector<std::string> keyFields_;
    std::unique_ptr<TRecordsQueue> queue_;
    std::unique_ptr<TSortedRows> sorted_;
    std::vector<TFieldType> types_;
    std::vector<std::string> names_;
    TColumnStore rows_;                          // the batch taken last, unordered reading
    TColumnStore last_;                          // the last row of the batch before, to check
    std::vector<int> orderKeys_;                 // the order the server delivers in, to check
    std::uint32_t row_ = 0;                      // the current one of them
    bool moved_ = false;                         // the cursor left the first record
    bool hasRecord_ = false;
    std::size_t spilledRuns_ = 0;
    std::size_t mostWaiting_ = 0;
};

}  // namespace kestrow
