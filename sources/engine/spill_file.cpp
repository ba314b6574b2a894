/*
 * Stores rows in an unnamed temporary file, each as a length prefix followed by its bytes. Append
 * gathers rows in a write buffer flushed at 1 MiB and records the offset of every 64th row. Read
 * starts from the nearest recorded offset and either loads that block whole or hops from length to
 * length. Load caches the last range read.
 */
#include "spill_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "generate/errors.h"
#include "generate/temporary_file.h"

namespace kestrow {

namespace {

// A mark is kept for rows 0, 64, 128, ..., so Read steps over at most 63 rows.
constexpr std::int64_t kRowsPerMark = 64;
// Buffer size that triggers a flush; a row this long or longer bypasses the buffer.
constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
// A block of rows up to this size is read whole; longer ones are walked from length to length.
constexpr std::int64_t kWholeBlockBytes = std::int64_t{256} << 10;
// A 64-bit length in 7-bit groups takes at most ceil(64 / 7) = 10 bytes.
constexpr std::int64_t kLongestNumber = 10;

[[noreturn]] void Fail(const std::string& what, int error) {
    throw EDatabaseError(what + ": " + std::system_category().message(error));
}

[[noreturn]] void SpillCutShort() {
    throw EDatabaseError("The spill file is cut short");
}

// Writes the value in 7-bit groups, lowest first, with the high bit set on every byte but the
// last; 300 becomes 0xAC 0x02.
void PutLength(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

// Reads the length starting at `at` in `bytes` and moves `at` past it.
std::uint64_t TakeLength(std::string_view bytes, std::size_t& at) {
    std::uint64_t value = 0;
    // Ten bytes at most; a length whose last byte is missing or that runs past ten bytes counts as
    // a file cut short.
    for (int shift = 0; shift < 64 && at < bytes.size(); shift += 7) {
        const auto byte = static_cast<unsigned char>(bytes[at++]);
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return value;
    }
    SpillCutShort();
}

void WriteAll(int descriptor, const char* bytes, std::size_t size, std::int64_t offset) {
    while (size > 0) {
        const ssize_t wrote = ::pwrite(descriptor, bytes, size, offset);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            Fail("Cannot write the spill file", errno);
        }
        // A write of nothing would loop forever, so it is reported as a full disk.
        if (wrote == 0) Fail("Cannot write the spill file", ENOSPC);
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
        offset += wrote;
    }
}

}  // namespace

TSpillFile::TSpillFile() {
    const std::string folder = TemporaryFolder();
    descriptor_ = OpenNamelessFile(folder);
    if (descriptor_ < 0) Fail("Cannot create a spill file in " + folder, errno);
}

TSpillFile::~TSpillFile() {
    ::close(descriptor_);
}

std::int64_t TSpillFile::Append(std::string_view row) {
    // A row is added whole or not at all: should a write fail, the file ends where it ended
    // before and Append may be called again.
    const std::int64_t start = Size();
    try {
        PutLength(pending_, row.size());
        if (row.size() >= kBufferBytes) {
            // A long row goes straight to the file rather than through the buffer.
            Flush();
            WriteAll(descriptor_, row.data(), row.size(), written_);
            written_ += static_cast<std::int64_t>(row.size());
        } else {
            pending_.append(row);
            if (pending_.size() >= kBufferBytes) Flush();
        }
    } catch (...) {
        // Example: with 100 bytes written and 20 buffered, start is 120; if the row's own write
        // fails after the flush moved written_ to 122, written_ goes back to 120 and the buffer
        // empties, so later writes overwrite the partial bytes.
        written_ = std::min(written_, start);
        pending_.resize(static_cast<std::size_t>(start - written_));
        throw;
    }
    // Marks are added only once the row is in, so a failed Append leaves marks_ matching count_.
    if (count_ % kRowsPerMark == 0) marks_.push_back(start);
    return count_++;
}

void TSpillFile::Flush() {
    WriteAll(descriptor_, pending_.data(), pending_.size(), written_);
    // written_ moves only after the write succeeds, which Append's rollback relies on.
    written_ += static_cast<std::int64_t>(pending_.size());
    pending_.clear();
}

void TSpillFile::ReleaseBuffer() {
    Flush();
    // clear() would keep the capacity; swapping with an empty string frees it.
    std::string().swap(pending_);
}

std::string_view TSpillFile::Read(std::int64_t row) {
    if (row < 0 || row >= count_) {
        throw EDatabaseError("Row " + std::to_string(row) + " is not in the spill file");
    }
    const auto mark = static_cast<std::size_t>(row / kRowsPerMark);
    std::int64_t at = marks_[mark];
    // The block ends at the next mark, or at the end of the data for the last block. Example: row
    // 130 uses mark 2 (row 128) and skips two rows.
    const std::int64_t end = mark + 1 < marks_.size() ? marks_[mark + 1] : Size();
    std::int64_t before = row % kRowsPerMark;
    if (end - at <= kWholeBlockBytes) {
        const std::string_view block = Load(at, end);
        std::size_t offset = 0;
        for (;; --before) {
            const std::uint64_t length = TakeLength(block, offset);
            if (block.size() - offset < length) SpillCutShort();
            if (before == 0) return block.substr(offset, length);
            offset += length;
        }
    }
    // For a long block, only each length (up to 10 bytes) is read while skipping, and then just
    // the wanted row is loaded.
    std::int64_t prefix = 0;
    for (; before > 0; --before) {
        const std::uint64_t length = LengthAt(at, prefix);
        at += prefix + static_cast<std::int64_t>(length);
    }
    const std::uint64_t length = LengthAt(at, prefix);
    if (static_cast<std::uint64_t>(end - at - prefix) < length) SpillCutShort();
    return Load(at + prefix, at + prefix + static_cast<std::int64_t>(length));
}

std::uint64_t TSpillFile::LengthAt(std::int64_t offset, std::int64_t& prefix) const {
    char bytes[kLongestNumber];
    const std::int64_t size = std::min(kLongestNumber, Size() - offset);
    if (size <= 0) SpillCutShort();
    Fetch(offset, offset + size, bytes);
    std::size_t at = 0;
    const std::uint64_t length = TakeLength({bytes, static_cast<std::size_t>(size)}, at);
    prefix = static_cast<std::int64_t>(at);
    return length;
}

std::string_view TSpillFile::Load(std::int64_t from, std::int64_t to) {
    const auto size = static_cast<std::size_t>(to - from);
    if (from >= written_) {
        // Still in the write buffer: read in place.
        return std::string_view(pending_).substr(static_cast<std::size_t>(from - written_), size);
    }
    if (from != blockFrom_ || to != blockTo_) {
        // Do not keep the room of a long row once shorter ones are read.
        if (block_.capacity() > kBufferBytes && size <= kBufferBytes) std::string().swap(block_);
        // Cleared before fetching, so a failing Fetch does not leave the cache claiming a range
        // whose bytes were partly overwritten.
        blockFrom_ = blockTo_ = -1;
        block_.resize(size);
        Fetch(from, to, block_.data());
        blockFrom_ = from;
        blockTo_ = to;
    }
    return block_;
}

void TSpillFile::Fetch(std::int64_t from, std::int64_t to, char* out) const {
    const std::int64_t fileTo = std::min(to, written_);
    for (std::int64_t at = from; at < fileTo;) {
        const ssize_t got = ::pread(descriptor_, out, static_cast<std::size_t>(fileTo - at), at);
        if (got < 0) {
            if (errno == EINTR) continue;
            Fail("Cannot read the spill file", errno);
        }
        if (got == 0) SpillCutShort();
        out += got;
        at += got;
    }
    if (to > written_) {
        const std::int64_t start = std::max(from, written_);
        std::memcpy(out, pending_.data() + (start - written_), static_cast<std::size_t>(to - start));
    }
}

}  // namespace kestrow
