// An append-only file of rows in the temporary folder ($TMPDIR, else /tmp). The file has no name
// while it is open (or loses it at once), can be read by its owner only, and disappears when it is
// closed or the program ends in any way.
//
// Each row is written with its length in front (a variable-length number). Memory holds the file
// offset of every 64th row only, so reading a row is one read of its block of rows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrow {

class TSpillFile {
  public:
    // Creates the file; throws EDatabaseError when the system refuses.
    TSpillFile();
    ~TSpillFile();
    TSpillFile(const TSpillFile&) = delete;
    TSpillFile& operator=(const TSpillFile&) = delete;

    // Adds a row at the end; returns its number (from 0).
    std::int64_t Append(std::string_view row);
    std::int64_t Count() const { return count_; }
    // Row `row` (0 .. Count() - 1). The bytes stay valid until the next call of Append or Read.
    std::string_view Read(std::int64_t row);

    // Writes out the rows still buffered and gives back the buffer's memory, for a file that is
    // only read from now on (Append may still follow).
    void ReleaseBuffer();

    // Bytes the rows take, those still waiting in the write buffer included.
    std::int64_t Size() const { return written_ + static_cast<std::int64_t>(pending_.size()); }
    // The open file, for looking at it from outside (its mode, its links).
    int Descriptor() const { return descriptor_; }

  private:
    // Writes out the buffered rows; on failure they stay buffered (Append takes them back).
    void Flush();
    // Copies bytes [from, to) of the rows, wherever they are now, into `out`.
    void Fetch(std::int64_t from, std::int64_t to, char* out) const;
    // Makes `block_` hold bytes [from, to).
    std::string_view Load(std::int64_t from, std::int64_t to);
    // The length in front of the row at `offset`; `prefix` gets the length's own size.
    std::uint64_t LengthAt(std::int64_t offset, std::int64_t& prefix) const;

    int descriptor_ = -1;
    std::int64_t count_ = 0;
    std::int64_t written_ = 0;  // bytes in the file; `pending_` follows them
    std::string pending_;
    std::vector<std::int64_t> marks_;  // offset of rows 0, 64, 128, ...
    std::string block_;                // bytes last loaded for reading
    std::int64_t blockFrom_ = -1;
    std::int64_t blockTo_ = -1;
};

}  // namespace kestrow
