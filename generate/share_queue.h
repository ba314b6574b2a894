// The formatted records of one share of a parallel run, on their way from the share's reader to
// the one writer. The writer takes the shares one after another, so a reader whose share is not
// yet being written would soon have to wait for all the shares before it: instead it goes on,
// and what it formats past a few chunks in memory goes to a nameless file of its own in the
// temporary folder, read back by the writer in turn. Memory stays bounded per share; the file
// takes what a share is ahead of the writer.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kestrow {

// Formatted records of one share, one after another in `text`; a reader's failure after them.
struct TChunk {
    std::string text;
    std::vector<std::size_t> ends;  // where each record's text ends
    bool last = false;              // the share has no records after these
    std::exception_ptr failure;     // a failure before the next record, after these
    std::string failedField;        // with a value the target cannot hold: its field

    // No records will follow it in its share.
    bool Final() const { return last || failure != nullptr; }
};

// How much a share's reader formats before it hands over, and how much it keeps in memory.
struct TShareBuffering {
    std::size_t chunkBytes = std::size_t{256} << 10;  // a chunk is handed over at this size
    std::size_t chunkRecords = 4096;                  // or with this many records
    std::size_t chunksHeld = 0;  // chunks waiting in memory at most, per share; 0: as many as
                                 // kHeldBytes makes for each reader of the run (HeldBy)
    std::string spillFolder;                          // "": TemporaryFolder()
};

// Formatted records a run keeps in memory at most, over all its readers: what the memory allowed
// for a job leaves after the program's own, sparing the file what it can.
inline constexpr std::size_t kHeldBytes = std::size_t{40} << 20;

// `buffering` for each of `readers` readers: chunksHeld 0 made their share of kHeldBytes, and
// at least a few chunks.
TShareBuffering HeldBy(TShareBuffering buffering, std::size_t readers);

class TShareQueue {
  public:
    explicit TShareQueue(const TShareBuffering& buffering) : buffering_(buffering) {}
    ~TShareQueue();
    TShareQueue(const TShareQueue&) = delete;
    TShareQueue& operator=(const TShareQueue&) = delete;

    // The reader hands a chunk over; false when the run stopped and nobody takes it any more.
    // It waits only while its share is being written and the writer is behind, or when no file
    // can be written in the temporary folder. A final chunk never waits. Once its share is being
    // written, a reader adds nothing more to the file: the file holds what the reader was ahead
    // when the writer came.
    bool Put(TChunk chunk);
    // The writer takes the next chunk in the order they were put, waiting for one; from the first
    // call on, the share counts as being written.
    TChunk Take();
    // The run is over: readers waiting in Put, and all later calls of it, get false.
    void Stop();

    // An empty chunk for the reader to fill: one the writer gave back, its memory kept, or a new
    // one with room for a chunk's text.
    TChunk Blank();
    // The writer is done with a chunk it took: a few are kept for Blank, so that the chunks of a
    // run reuse their memory instead of taking and freeing it again each time.
    void GiveBack(TChunk chunk);

    // Chunks that went through the file so far.
    std::int64_t SpilledChunks() const;

  private:
    // Writes `chunk` at `offset` of the file, opening it first if need be; false when that fails.
    bool WriteSpilled(const TChunk& chunk, std::int64_t offset, std::int64_t& size);
    // The chunk at `offset` of the file, read into `chunk`; `size` gets the bytes it took there.
    void ReadSpilled(std::int64_t offset, TChunk& chunk, std::int64_t& size) const;
    // A chunk from the spares, or a new one; with the lock held.
    TChunk Spare();

    const TShareBuffering& buffering_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<TChunk> held_;      // in memory; all older than the chunks in the file
    std::optional<TChunk> final_;  // the share's last chunk, after everything else
    std::vector<TChunk> spares_;   // given back, empty, their memory kept
    int file_ = -1;                // opened at the first chunk that goes to it
    bool fileFailed_ = false;      // the file could not be made or written: memory only
    std::int64_t readFrom_ = 0;    // where the writer's next chunk starts in the file
    std::int64_t writtenTo_ = 0;   // where the reader's next chunk goes
    std::int64_t unread_ = 0;      // chunks in the file the writer has not taken
    std::int64_t spilled_ = 0;
    bool writing_ = false;  // the writer takes from this share
    bool stopped_ = false;
};

}  // namespace kestrow
