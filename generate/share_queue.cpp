#include "share_queue.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "errors.h"
#include "temporary_file.h"

namespace kestrow {

namespace {

// A chunk in the file: its text's size and its record count, then the records' ends, then the
// text.
struct TSpilledHead {
    std::uint64_t textSize;
    std::uint64_t records;
};

// Writes or reads all of `parts` at `offset`, going on after a short transfer.
template <typename Transfer>
bool TransferAll(Transfer transfer, std::vector<iovec> parts, std::int64_t offset) {
    std::size_t first = 0;
    while (first < parts.size()) {
        const ssize_t done = transfer(parts.data() + first, static_cast<int>(parts.size() - first),
                                      offset);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        offset += done;
        auto left = static_cast<std::size_t>(done);
        while (first < parts.size() && left >= parts[first].iov_len) {
            left -= parts[first].iov_len;
            ++first;
        }
        if (first < parts.size()) {
            parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + left;
            parts[first].iov_len -= left;
        }
    }
    return true;
}

// Chunks given back and kept for reuse: enough for a reader and the writer to trade chunks
// without ever taking new memory, few enough to stay small beside the chunks held.
constexpr std::size_t kSpares = 4;

[[noreturn]] void SpillCutShort(int error) {
    throw EInOutError(error, "Cannot read back formatted records from the temporary folder: " +
                                 std::system_category().message(error));
}

}  // namespace

TShareBuffering HeldBy(TShareBuffering buffering, std::size_t readers) {
    if (buffering.chunksHeld == 0) {
        constexpr std::size_t kLeast = 8;
        const std::size_t chunks = kHeldBytes / std::max<std::size_t>(buffering.chunkBytes, 1) /
                                   std::max<std::size_t>(readers, 1);
        buffering.chunksHeld = std::max(chunks, kLeast);
    }
    return buffering;
}

TShareQueue::~TShareQueue() {
    if (file_ >= 0) ::close(file_);
}

bool TShareQueue::Put(TChunk chunk) {
    std::unique_lock lock(mutex_);
    if (chunk.Final()) {
        if (stopped_) return false;
        final_ = std::move(chunk);
        changed_.notify_all();
        return true;
    }
    while (true) {
        if (stopped_) return false;
        // Memory only while the file holds nothing unread: the chunks held stay older than those
        // in the file.
        if (unread_ == 0 && held_.size() < buffering_.chunksHeld) {
            held_.push_back(std::move(chunk));
            changed_.notify_all();
            return true;
        }
        // The writer is on this share: it takes the chunks as fast as it can write them.
        if (!writing_ && !fileFailed_) break;
        changed_.wait(lock);
    }
    const std::int64_t offset = writtenTo_;
    lock.unlock();
    std::int64_t size = 0;
    const bool written = WriteSpilled(chunk, offset, size);
    lock.lock();
    if (!written) {
        // Then the reader waits for room in memory, as if the file were full.
        fileFailed_ = true;
        changed_.wait(lock, [&] {
            return stopped_ || (unread_ == 0 && held_.size() < buffering_.chunksHeld);
        });
        if (stopped_) return false;
        held_.push_back(std::move(chunk));
    } else {
        writtenTo_ = offset + size;
        ++unread_;
        ++spilled_;
    }
    changed_.notify_all();
    return true;
}

TChunk TShareQueue::Take() {
    std::unique_lock lock(mutex_);
    if (!writing_) {
        writing_ = true;
        changed_.notify_all();
    }
    changed_.wait(lock, [&] { return !held_.empty() || unread_ > 0 || final_; });
    if (!held_.empty()) {
        TChunk chunk = std::move(held_.front());
        held_.pop_front();
        changed_.notify_all();
        return chunk;
    }
    if (unread_ > 0) {
        // Only this thread moves readFrom_, and the reader writes past writtenTo_ alone.
        const std::int64_t offset = readFrom_;
        TChunk chunk = Spare();
        lock.unlock();
        std::int64_t size = 0;
        ReadSpilled(offset, chunk, size);
        // What was read back takes neither disk nor page cache any more (where the file system
        // can free part of a file; elsewhere it stays until the file is closed).
        ::fallocate(file_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, offset, size);
        lock.lock();
        readFrom_ = offset + size;
        --unread_;
        changed_.notify_all();
        return chunk;
    }
    TChunk chunk = std::move(*final_);
    final_.reset();
    return chunk;
}

void TShareQueue::Stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
}

TChunk TShareQueue::Blank() {
    std::lock_guard lock(mutex_);
    TChunk chunk = Spare();
    if (chunk.text.capacity() == 0) {
        chunk.text.reserve(buffering_.chunkBytes + buffering_.chunkBytes / 4);
    }
    return chunk;
}

void TShareQueue::GiveBack(TChunk chunk) {
    // A chunk that grew for a very long record lets its memory go.
    if (chunk.text.capacity() > 2 * (buffering_.chunkBytes + buffering_.chunkBytes / 4)) return;
    std::lock_guard lock(mutex_);
    if (spares_.size() >= kSpares) return;
    chunk.text.clear();
    chunk.ends.clear();
    chunk.last = false;
    chunk.failure = nullptr;
    chunk.failedField.clear();
    spares_.push_back(std::move(chunk));
}

TChunk TShareQueue::Spare() {
    if (spares_.empty()) return TChunk();
    TChunk chunk = std::move(spares_.back());
    spares_.pop_back();
    return chunk;
}

std::int64_t TShareQueue::SpilledChunks() const {
    std::lock_guard lock(mutex_);
    return spilled_;
}

bool TShareQueue::WriteSpilled(const TChunk& chunk, std::int64_t offset, std::int64_t& size) {
    if (file_ < 0) {
        file_ = OpenNamelessFile(buffering_.spillFolder.empty() ? TemporaryFolder()
                                                                 : buffering_.spillFolder);
        if (file_ < 0) return false;
    }
    TSpilledHead head{chunk.text.size(), chunk.ends.size()};
    const std::size_t endsSize = chunk.ends.size() * sizeof(std::size_t);
    std::vector<iovec> parts{{&head, sizeof head},
                             {const_cast<std::size_t*>(chunk.ends.data()), endsSize},
                             {const_cast<char*>(chunk.text.data()), chunk.text.size()}};
    size = static_cast<std::int64_t>(sizeof head + endsSize + chunk.text.size());
    const int file = file_;
    return TransferAll(
        [file](const iovec* part, int count, std::int64_t at) {
            return ::pwritev(file, part, count, at);
        },
        std::move(parts), offset);
}

void TShareQueue::ReadSpilled(std::int64_t offset, TChunk& chunk, std::int64_t& size) const {
    const int file = file_;
    const auto read = [file](const iovec* part, int count, std::int64_t at) {
        const ssize_t done = ::preadv(file, part, count, at);
        if (done == 0) errno = EIO;  // the file ends before the chunk does
        return done;
    };
    TSpilledHead head{};
    if (!TransferAll(read, {{&head, sizeof head}}, offset)) SpillCutShort(errno);
    chunk.ends.resize(head.records);
    chunk.text.resize(head.textSize);
    const std::size_t endsSize = chunk.ends.size() * sizeof(std::size_t);
    if (!TransferAll(read, {{chunk.ends.data(), endsSize}, {chunk.text.data(), chunk.text.size()}},
                     offset + static_cast<std::int64_t>(sizeof head))) {
        SpillCutShort(errno);
    }
    size = static_cast<std::int64_t>(sizeof head + endsSize + chunk.text.size());
}

}  // namespace kestrow
