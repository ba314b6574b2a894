// A share's chunks reach the writer whole and in the order its reader put them, whether they
// waited in memory or went through the file while the writer was still on an earlier share.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>

#include "generate/share_queue.h"

namespace kestrow {
namespace {

// Chunk `number`: a few records of different lengths, one of them empty.
TChunk NumberedChunk(int number) {
    TChunk chunk;
    for (int record = 0; record < 1 + number % 4; ++record) {
        if (record != 1) chunk.text += "(" + std::to_string(number) + "," + std::string(record * 7, 'x') + ")";
        chunk.ends.push_back(chunk.text.size());
    }
    return chunk;
}

void ExpectChunk(const TChunk& taken, int number) {
    const TChunk expected = NumberedChunk(number);
    EXPECT_EQ(taken.text, expected.text) << "chunk " << number;
    EXPECT_EQ(taken.ends, expected.ends) << "chunk " << number;
    EXPECT_FALSE(taken.Final()) << "chunk " << number;
}

struct TQueueCase {
    const char* name;
    int takeAfter;  // chunks put before the writer starts taking
    bool pause;     // the reader waits there until the writer took its first chunk
    bool spills;    // some chunks went through the file
    const char* folder = "";
};

void PrintTo(const TQueueCase& value, std::ostream* out) {
    *out << value.name;
}

class ShareQueueOrder : public ::testing::TestWithParam<TQueueCase> {};

TEST_P(ShareQueueOrder, ChunksArriveWholeInTheirOrder) {
    constexpr int kChunks = 40;
    const TQueueCase& order = GetParam();
    TShareBuffering buffering;
    buffering.chunksHeld = 3;
    buffering.spillFolder = order.folder;
    TShareQueue queue(buffering);
    std::atomic<int> put{0};
    std::atomic<bool> taking{false};
    std::thread reader([&] {
        for (int i = 0; i < kChunks; ++i) {
            if (order.pause && i == order.takeAfter) {
                while (!taking) std::this_thread::yield();
            }
            EXPECT_TRUE(queue.Put(NumberedChunk(i)));
            ++put;
        }
        TChunk last = NumberedChunk(kChunks);
        last.failure = std::make_exception_ptr(std::runtime_error("after the last"));
        EXPECT_TRUE(queue.Put(std::move(last)));
        ++put;
    });
    while (put < order.takeAfter) std::this_thread::yield();
    if (*order.folder != '\0') {
        // Leaves the reader time to try the file before the writer makes room.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ExpectChunk(queue.Take(), 0);
    taking = true;
    if (order.pause) {
        // The reader's next chunk comes while the file still holds chunks before it (or, put
        // right, waits for them to be taken).
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        while (put <= order.takeAfter && std::chrono::steady_clock::now() < until) {
            std::this_thread::yield();
        }
    }
    for (int i = 1; i < kChunks; ++i) ExpectChunk(queue.Take(), i);
    const TChunk last = queue.Take();
    EXPECT_EQ(last.text, NumberedChunk(kChunks).text);
    ASSERT_TRUE(last.failure != nullptr);
    EXPECT_THROW(std::rethrow_exception(last.failure), std::runtime_error);
    reader.join();
    EXPECT_EQ(queue.SpilledChunks() > 0, order.spills) << queue.SpilledChunks();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShareQueueOrder,
    ::testing::Values(
        // The writer on the share from the start: the reader waits for room, nothing to the file.
        TQueueCase{"written_from_the_start", 1, true, false},
        // The writer comes when the reader is done: all but the chunks held went to the file.
        TQueueCase{"written_after_the_reader_ended", 41, false, true},
        // The writer comes midway: memory, then the file, which the reader waits to see drained
        // before it holds chunks in memory again.
        TQueueCase{"written_from_midway", 20, true, true},
        // No file can be made: the reader waits, as with the writer on its share.
        TQueueCase{"no_temporary_folder", 3, false, false, "/nonexistent/folder"}),
    [](const auto& info) { return std::string(info.param.name); });

// Chunks go round: the reader fills blanks, the writer gives each back once written. A chunk that
// comes back, also one read back from the file into reused memory, holds only what was put into
// it, nothing of an earlier round.
TEST(ShareQueueReuse, ChunksGivenBackComeOutBlank) {
    constexpr int kChunks = 30;
    const struct {
        const char* name;
        std::size_t chunksHeld;
    } cases[] = {{"in_memory", 64}, {"through_the_file", 1}};
    for (const auto& [name, chunksHeld] : cases) {
        SCOPED_TRACE(name);
        TShareBuffering buffering;
        buffering.chunksHeld = chunksHeld;
        TShareQueue queue(buffering);
        std::thread reader([&] {
            for (int i = 0; i < kChunks; ++i) {
                TChunk chunk = queue.Blank();
                EXPECT_TRUE(chunk.text.empty() && chunk.ends.empty() && !chunk.Final() &&
                            chunk.failedField.empty())
                    << "blank " << i;
                const TChunk wanted = NumberedChunk(i);
                chunk.text = wanted.text;
                chunk.ends = wanted.ends;
                EXPECT_TRUE(queue.Put(std::move(chunk)));
            }
            TChunk last = queue.Blank();
            last.last = true;
            EXPECT_TRUE(queue.Put(std::move(last)));
        });
        // The writer starts late, so that with one chunk held the others wait in the file.
        while (chunksHeld == 1 && queue.SpilledChunks() < kChunks / 2) std::this_thread::yield();
        for (int i = 0; i < kChunks; ++i) {
            TChunk taken = queue.Take();
            ExpectChunk(taken, i);
            // What a writer that failed on it would leave: all of it must go.
            taken.failure = std::make_exception_ptr(std::runtime_error("left over"));
            taken.failedField = "left over";
            queue.GiveBack(std::move(taken));
        }
        EXPECT_TRUE(queue.Take().last);
        reader.join();
        EXPECT_EQ(queue.SpilledChunks() > 0, chunksHeld == 1);
    }
}

// A chunk that grew for one very long record is not kept for reuse: its memory goes with it.
TEST(ShareQueueReuse, ChunkOfALongRecordIsNotKept) {
    TShareBuffering buffering;
    buffering.chunksHeld = 4;
    TShareQueue queue(buffering);
    TChunk chunk = queue.Blank();
    chunk.text.assign(std::size_t{10} << 20, 'x');
    chunk.ends.push_back(chunk.text.size());
    ASSERT_TRUE(queue.Put(std::move(chunk)));
    queue.GiveBack(queue.Take());
    EXPECT_LT(queue.Blank().text.capacity(), std::size_t{1} << 20);
}

// Chunks held in memory: as many as given, or the run's held bytes shared by its readers, and
// never so few that a reader cannot get ahead at all.
TEST(ShareQueueHeld, RunsHeldBytesSharedByTheReaders) {
    const struct {
        std::size_t chunksHeld;
        std::size_t readers;
        std::size_t wanted;
    } cases[] = {
        {5, 1, 5},
        {5, 7, 5},
        {0, 1, kHeldBytes / TShareBuffering{}.chunkBytes},
        {0, 4, kHeldBytes / TShareBuffering{}.chunkBytes / 4},
        {0, 1000, 8},
    };
    for (const auto& [chunksHeld, readers, wanted] : cases) {
        TShareBuffering buffering;
        buffering.chunksHeld = chunksHeld;
        const TShareBuffering held = HeldBy(buffering, readers);
        EXPECT_EQ(held.chunksHeld, wanted) << chunksHeld << " held, " << readers << " readers";
        if (chunksHeld == 0 && wanted > 8) {
            EXPECT_LE(held.chunksHeld * held.chunkBytes * readers, kHeldBytes);
        }
    }
}

// A reader waiting for room, and any later one, is let go when the run stops.
TEST(ShareQueueStop, LetsAWaitingReaderGo) {
    TShareBuffering buffering;
    buffering.chunksHeld = 1;
    buffering.spillFolder = "/nonexistent/folder";
    TShareQueue queue(buffering);
    ASSERT_TRUE(queue.Put(NumberedChunk(0)));
    std::atomic<bool> refused{false};
    std::thread reader([&] { refused = !queue.Put(NumberedChunk(1)); });
    queue.Stop();
    reader.join();
    EXPECT_TRUE(refused);
    TChunk last;
    last.last = true;
    EXPECT_FALSE(queue.Put(std::move(last)));
}

}  // namespace
}  // namespace kestrow
