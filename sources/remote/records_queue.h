// The records of one AS_GetRecords read on a thread of their own and handed to the taker a batch
// at a time. The reading thread waits while the queue is full, so that no more than a few batches
// are held however many records the provider has.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "kestrow_remote.pb.h"
#include "sources/remote/app_server.h"

namespace kestrow {

class TRecordsQueue : private TRecordsSink {
  public:
    // Starts `read` on a thread of its own, giving it the sink to fill (a call of AS_GetRecords).
    TRecordsQueue(std::size_t capacity, std::function<void(TRecordsSink&)> read);
    // Stops the reading (batches still coming are dropped) and waits for the thread to end.
    ~TRecordsQueue();
    TRecordsQueue(const TRecordsQueue&) = delete;
    TRecordsQueue& operator=(const TRecordsQueue&) = delete;

    // The field definitions, once they came. Throws what the reading failed with, or
    // EDatabaseError when the answer had none.
    const remote::v1::RecordsHeader& Header();
    // Takes the next batch into `batch`; false at the end of the records, after checking that
    // the server sent as many as it announced. Throws what the reading failed with.
    bool Next(remote::v1::RecordsBatch& batch);

    // The most batches that waited at one time, for the tests.
    std::size_t MostWaiting() const;

  private:
    void Header(const remote::v1::RecordsHeader& header) override;
    void Batch(remote::v1::RecordsBatch& batch) override;
    void End(std::uint64_t totalRows) override;
    void Finish(std::exception_ptr failure);
    // Waits until `ready` holds, then throws the reading's failure if it ended with one.
    template <typename Ready>
    void WaitFor(std::unique_lock<std::mutex>& lock, Ready ready);

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool gotHeader_ = false;
    remote::v1::RecordsHeader header_;
    std::deque<remote::v1::RecordsBatch> batches_;
    std::size_t mostWaiting_ = 0;
    std::uint64_t received_ = 0;  // rows received
    bool ended_ = false;          // the end of the records came
    std::uint64_t announced_ = 0;
    bool finished_ = false;  // the reading thread is done
    bool stopped_ = false;   // the taker left
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace kestrow
