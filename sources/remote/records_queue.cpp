/*
 * Runs a records read on its own thread and hands its header and batches to the taker through a
 * bounded deque, guarded by one mutex and one condition variable. The reading thread fills the
 * deque through the private sink methods and blocks in Batch while `capacity_` batches wait. The
 * taker blocks in Header and Next until data arrives or the reading ends. The thread's outcome is
 * kept in `failure_`, and it reaches the taker only once no queued batch is left.
 */
#include "sources/remote/records_queue.h"

#include "generate/errors.h"

namespace kestrow {

namespace {

// Thrown into the reading when the taker has left; nobody sees it.
struct TTakerLeft {};

}  // namespace

TRecordsQueue::TRecordsQueue(std::size_t capacity, std::function<void(TRecordsSink&)> read)
    : capacity_(capacity) {
    // The thread starts in the body, after every other member is set up, so `read` can call back
    // into the sink at once.
    thread_ = std::thread([this, read = std::move(read)] {
        try {
            read(*this);
            Finish(nullptr);
        } catch (...) {
            Finish(std::current_exception());
        }
    });
}

TRecordsQueue::~TRecordsQueue() {
    {
        std::lock_guard lock(mutex_);
        // A reading thread blocked in Batch wakes with `stopped_` set and throws TTakerLeft, which
        // ends `read` so that join can return.
        stopped_ = true;
        batches_.clear();
    }
    changed_.notify_all();
    thread_.join();
}

void TRecordsQueue::Finish(std::exception_ptr failure) {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
        // A reading that returned without End counts as a failure, so Next never reports a clean
        // end for an answer that was cut short.
        if (!failure && !ended_) {
            failure = std::make_exception_ptr(EDatabaseError("The server sent no field definitions"));
        }
        failure_ = failure;
    }
    changed_.notify_all();
}

void TRecordsQueue::Header(const remote::v1::RecordsHeader& header) {
    std::lock_guard lock(mutex_);
    if (gotHeader_) throw EDatabaseError("The server sent the field definitions twice");
    header_ = header;
    gotHeader_ = true;
    changed_.notify_all();
}

void TRecordsQueue::Batch(remote::v1::RecordsBatch& batch) {
    std::unique_lock lock(mutex_);
    if (!gotHeader_) throw EDatabaseError("The server sent records before their fields");
    changed_.wait(lock, [&] { return stopped_ || batches_.size() < capacity_; });
    if (stopped_) throw TTakerLeft{};
    // Rows are counted as they arrive, so that Next can compare them with End's total once the
    // deque is drained.
    received_ += batch.row_count();
    batches_.emplace_back().Swap(&batch);
    if (batches_.size() > mostWaiting_) mostWaiting_ = batches_.size();
    changed_.notify_all();
}

void TRecordsQueue::End(std::uint64_t totalRows) {
    std::lock_guard lock(mutex_);
    if (!gotHeader_) throw EDatabaseError("The server sent no field definitions");
    ended_ = true;
    announced_ = totalRows;
}

template <typename Ready>
void TRecordsQueue::WaitFor(std::unique_lock<std::mutex>& lock, Ready ready) {
    changed_.wait(lock, [&] { return ready() || finished_; });
    if (!ready() && failure_) std::rethrow_exception(failure_);
}

const remote::v1::RecordsHeader& TRecordsQueue::Header() {
    std::unique_lock lock(mutex_);
    WaitFor(lock, [&] { return gotHeader_; });
    if (!gotHeader_) throw EDatabaseError("The server sent no field definitions");
    return header_;
}

bool TRecordsQueue::Next(remote::v1::RecordsBatch& batch) {
    std::unique_lock lock(mutex_);
    WaitFor(lock, [&] { return !batches_.empty(); });
    if (batches_.empty()) {
        if (announced_ != received_) {
            throw EDatabaseError("The server announced " + std::to_string(announced_) +
                                 " records and sent " + std::to_string(received_));
        }
        return false;
    }
    batch.Swap(&batches_.front());
    batches_.pop_front();
    changed_.notify_all();
    return true;
}

std::size_t TRecordsQueue::MostWaiting() const {
    std::lock_guard lock(mutex_);
    return mostWaiting_;
}

}  // namespace kestrow
