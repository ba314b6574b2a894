/*
 * Writes to a file, or to standard output for an empty name, through a buffer of kBufferSize
 * bytes: flushed_ counts bytes handed to the file, used_ those still buffered. With a codec each
 * Flush compresses the buffer into one block and records its plain and compressed start, so
 * Truncate can cut inside a block by expanding it and rebuffering its kept prefix. Failures become
 * EInOutError, with errno mapped to codes 2 to 5 where it has a match.
 */
#include "output_file.h"

#include <algorithm>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace kestrow {

// Messages for the codes InOutErrorCode produces; any other code, a raw errno included, gets a
// generic numbered message.
EInOutError InOutError(int code) {
    switch (code) {
        case 2:
            return EInOutError(code, "File not found");
        case 3:
            return EInOutError(code, "Invalid filename");
        case 4:
            return EInOutError(code, "Too many open files");
        case 5:
            return EInOutError(code, "File access denied");
        default:
            return EInOutError(code, "I/O error " + std::to_string(code));
    }
}

EInOutError InOutError(int code, const std::string& fileName, int systemError) {
    return EInOutError(code, InOutError(code).Message(), fileName, systemError);
}

// ENOENT becomes 2 when the name's folder exists (the current folder for a bare name) and 3 when
// it does not, as in "out/x" with no "out".
int InOutErrorCode(int errnum, const std::string& fileName) {
    switch (errnum) {
        case ENOENT: {
            std::filesystem::path folder = std::filesystem::path(fileName).parent_path();
            if (folder.empty()) folder = ".";
            std::error_code error;
            return std::filesystem::is_directory(folder, error) ? 2 : 3;
        }
        case ENOTDIR:
        case ENAMETOOLONG:
            return 3;
        case EMFILE:
        case ENFILE:
            return 4;
        case EACCES:
        case EPERM:
        case EROFS:
            return 5;
        default:
            return errnum;
    }
}

TOutputFile::TOutputFile(const std::string& fileName) : fileName_(fileName) {
    if (fileName.empty()) {
        // Standard output is adopted only if its descriptor is open, and it is never closed here.
        if (fcntl(STDOUT_FILENO, F_GETFD) < 0) {
            throw InOutError(kFileNotOpenForOutput, fileName, errno);
        }
        fd_ = STDOUT_FILENO;
        ownsFd_ = false;
    } else {
        // The system reads a name up to its first NUL byte: the rest would be dropped in silence.
        if (fileName.find('\0') != std::string::npos) throw InOutError(3, fileName, EINVAL);
        codec_ = OutputCodecFor(fileName);
        // A compressed file reads a block back when it is cut inside it.
        const int access = codec_ != nullptr ? O_RDWR : O_WRONLY;
        fd_ = ::open(fileName.c_str(), access | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            const int errnum = errno;
            throw InOutError(InOutErrorCode(errnum, fileName), fileName, errnum);
        }
    }
    buffer_ = std::make_unique<char[]>(kBufferSize);
}

TOutputFile::~TOutputFile() {
    if (fd_ < 0) return;
    // Left open by a failure elsewhere: what was written so far still reaches the file.
    try {
        Flush();
    } catch (const EInOutError&) {
    }
    if (ownsFd_) ::close(fd_);
}

void TOutputFile::Fail(int errnum) {
    // What was buffered is lost with the failure; the file keeps what reached it.
    used_ = 0;
    throw InOutError(InOutErrorCode(errnum, fileName_), fileName_, errnum);
}

// Retries on EINTR and treats a write of zero bytes as a full disk, so the loop cannot spin.
void TOutputFile::WriteAll(const char* data, std::size_t size) {
    if (fd_ < 0) throw InOutError(kFileNotOpenForOutput, fileName_, EBADF);
    while (size > 0) {
        const ssize_t written = ::write(fd_, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            Fail(errno);
        }
        if (written == 0) Fail(ENOSPC);
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void TOutputFile::Flush() {
    const std::size_t size = used_;
    // With a codec an empty buffer makes no block; otherwise the block's start is recorded before
    // writing and the counters advance after it.
    if (codec_ != nullptr) {
        if (size == 0) return;
        const std::string_view block = codec_->Compress(std::string_view(buffer_.get(), size));
        used_ = 0;
        blocks_.push_back({flushed_, fileSize_});
        WriteAll(block.data(), block.size());
        fileSize_ += static_cast<std::int64_t>(block.size());
        flushed_ += static_cast<std::int64_t>(size);
        return;
    }
    used_ = 0;
    WriteAll(buffer_.get(), size);
    flushed_ += static_cast<std::int64_t>(size);
}

void TOutputFile::Truncate(std::int64_t position) {
    // A cut at or after flushed_ only shortens the buffer: with flushed_ 100 and Position() 120,
    // cutting at 110 keeps 10 bytes and at 150 keeps all 20.
    if (position >= flushed_) {
        used_ = static_cast<std::size_t>(std::min(position, Position()) - flushed_);
        return;
    }
    used_ = 0;
    // Bytes already written to standard output cannot be taken back.
    if (!ownsFd_) return;
    if (codec_ != nullptr) {
        CutCompressed(position);
        return;
    }
    while (::ftruncate(fd_, position) != 0) {
        if (errno != EINTR) Fail(errno);
    }
    if (::lseek(fd_, position, SEEK_SET) < 0) Fail(errno);
    flushed_ = position;
}

// The scan from the last block finds the one holding the cut: with blocks starting at plain
// positions 0 and 65536, a cut at 70000 reads the second back, truncates the file at its offset,
// and rebuffers 4464 bytes.
void TOutputFile::CutCompressed(std::int64_t position) {
    // The block that holds `position`: the last one starting at or before it.
    std::size_t index = blocks_.size();
    while (index > 0 && blocks_[index - 1].position > position) --index;
    if (index == 0) index = 1;  // position < 0 cuts everything
    const TBlockStart start = blocks_[index - 1];
    const std::int64_t end = index < blocks_.size() ? blocks_[index].offset : fileSize_;
    const std::int64_t size = (index < blocks_.size() ? blocks_[index].position : flushed_) -
                              start.position;
    std::string block(static_cast<std::size_t>(end - start.offset), '\0');
    std::size_t got = 0;
    while (got < block.size()) {
        const ssize_t n = ::pread(fd_, block.data() + got, block.size() - got,
                                  start.offset + static_cast<std::int64_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Fail(n < 0 ? errno : EIO);
        got += static_cast<std::size_t>(n);
    }
    // Expanding before truncating leaves the file untouched when the block cannot be read back.
    const std::string bytes = codec_->Expand(block, static_cast<std::size_t>(size));
    while (::ftruncate(fd_, start.offset) != 0) {
        if (errno != EINTR) Fail(errno);
    }
    if (::lseek(fd_, start.offset, SEEK_SET) < 0) Fail(errno);
    blocks_.resize(index - 1);
    fileSize_ = start.offset;
    flushed_ = start.position;
    // A negative position keeps nothing of the first block.
    used_ = static_cast<std::size_t>(std::max<std::int64_t>(position - start.position, 0));
    std::char_traits<char>::copy(buffer_.get(), bytes.data(), used_);
}

void TOutputFile::WriteSlow(std::string_view bytes) {
    if (codec_ != nullptr) {
        // Blocks of the buffer's size, so that a cut reads back at most one buffer.
        while (!bytes.empty()) {
            if (used_ == kBufferSize) Flush();
            const std::size_t part = std::min(bytes.size(), kBufferSize - used_);
            std::char_traits<char>::copy(buffer_.get() + used_, bytes.data(), part);
            used_ += part;
            bytes.remove_prefix(part);
        }
        return;
    }
    // Without a codec, data of at least a buffer's size is written straight after the flush;
    // smaller data starts a fresh buffer.
    Flush();
    if (bytes.size() >= kBufferSize) {
        WriteAll(bytes.data(), bytes.size());
        flushed_ += static_cast<std::int64_t>(bytes.size());
    } else {
        std::char_traits<char>::copy(buffer_.get(), bytes.data(), bytes.size());
        used_ = bytes.size();
    }
}

void TOutputFile::Close() {
    if (fd_ < 0) return;
    int errnum = 0;
    // When the final flush fails the descriptor is still closed and marked so, leaving the
    // destructor nothing to do, and the error propagates.
    try {
        Flush();
    } catch (...) {
        if (ownsFd_) ::close(fd_);
        fd_ = -1;
        throw;
    }
    // An EINTR from close is not reported.
    if (ownsFd_ && ::close(fd_) != 0 && errno != EINTR) errnum = errno;
    fd_ = -1;
    if (errnum != 0) throw InOutError(InOutErrorCode(errnum, fileName_), fileName_, errnum);
}

}  // namespace kestrow
