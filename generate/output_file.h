// The output file of a generation run: bytes written exactly as given, through a large buffer,
// compressed when the file's name asks for it (see OutputCodecFor).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "errors.h"
#include "output_codec.h"

namespace kestrow {

// The I/O error for a system error code: 2 "File not found", 3 "Invalid filename", 4 "Too many
// open files", 5 "File access denied", any other "I/O error %d".
EInOutError InOutError(int code);
// The same, carrying the file's name and the errno it was raised for.
EInOutError InOutError(int code, const std::string& fileName, int systemError);

// The code of an error the system reported for `fileName`. ENOENT counts as "file not found"
// when the folder exists and as "path not found" when it does not; ENOTDIR and ENAMETOOLONG as
// "path not found"; EMFILE, ENFILE as "too many open files"; EACCES, EPERM, EROFS as "access
// denied"; everything else keeps its errno value.
int InOutErrorCode(int errnum, const std::string& fileName);

// Code for writing to a standard output that is not open.
inline constexpr int kFileNotOpenForOutput = 105;

class TOutputFile {
  public:
    static constexpr std::size_t kBufferSize = 1 << 20;

    // Creates the file, or empties it when it exists. An empty name writes to standard output.
    // A compressed file is written a buffer at a time, each buffer a complete block.
    // Throws EInOutError when the file cannot be created.
    explicit TOutputFile(const std::string& fileName);
    // Writes what is buffered and closes the file if still open; errors are not reported here.
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    void Write(std::string_view bytes) {
        if (bytes.size() <= kBufferSize - used_) {
            std::char_traits<char>::copy(buffer_.get() + used_, bytes.data(), bytes.size());
            used_ += bytes.size();
        } else {
            WriteSlow(bytes);
        }
    }
    // The bytes followed by CR LF.
    void WriteLine(std::string_view bytes) {
        Write(bytes);
        Write("\r\n");
    }
    // Bytes written so far, those still buffered included; before compression.
    std::int64_t Position() const { return flushed_ + static_cast<std::int64_t>(used_); }
    // Drops what was written after `position`: what is still buffered, and in a file what reached
    // it. Standard output keeps what it was given already. A compressed file is cut at the start
    // of the block holding `position`, and that block's bytes before it are buffered again.
    // Throws EInOutError when the file cannot be cut.
    void Truncate(std::int64_t position);
    // Writes what is buffered and closes the file; throws EInOutError when that fails.
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

  private:
    void WriteSlow(std::string_view bytes);
    void Flush();
    void WriteAll(const char* data, std::size_t size);
    void CutCompressed(std::int64_t position);
    [[noreturn]] void Fail(int errnum);

    // Where a compressed block starts, in the bytes written and in the file.
    struct TBlockStart {
        std::int64_t position;
        std::int64_t offset;
    };

    std::string fileName_;
    int fd_ = -1;
    bool ownsFd_ = true;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    std::int64_t flushed_ = 0;  // bytes handed to the system, before compression
    std::unique_ptr<TOutputCodec> codec_;
    std::vector<TBlockStart> blocks_;  // of a compressed file, one per buffer flushed
    std::int64_t fileSize_ = 0;        // of a compressed file
};

}  // namespace kestrow
