#include "script_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "generate/errors.h"

namespace kestrow {

bool TScriptText::HasLines() const {
    return file_ != nullptr ? file_->HasBytes() : !text_.empty();
}

std::uint64_t TScriptText::Size() const {
    return file_ != nullptr ? file_->Size() : text_.size();
}

TScriptFile::TScriptFile(std::string fileName, int descriptor, bool ownDescriptor)
    : fileName_(std::move(fileName)), descriptor_(descriptor), ownDescriptor_(ownDescriptor) {
    struct stat status {};
    if (fstat(descriptor_, &status) == 0 && S_ISREG(status.st_mode)) {
        regular_ = true;
        size_ = static_cast<std::uint64_t>(status.st_size);
    }
}

TScriptFile::~TScriptFile() {
    if (ownDescriptor_) close(descriptor_);
}

void TScriptFile::Fail(int code) const {
    throw EInOutError(code, "Cannot read '" + fileName_ + "': " + std::strerror(code));
}

bool TScriptFile::HasBytes() {
    if (regular_) {
        // A file of the system's own (under /proc) may say 0 and still hold text.
        char first = 0;
        return size_ > 0 || pread(descriptor_, &first, 1, 0) == 1;
    }
    // Input read already cannot be looked at again; reading it will say so.
    if (started_) return true;
    if (peeked_.empty()) {
        peeked_.resize(kReadPiece);
        peeked_.resize(ReadRaw(peeked_.data(), peeked_.size()));
    }
    return !peeked_.empty();
}

void TScriptFile::Rewind() {
    if (regular_) {
        offset_ = 0;
        return;
    }
    if (started_) {
        throw EInOutError(ESPIPE, "Cannot read '" + fileName_ + "' a second time");
    }
    started_ = true;
}

std::size_t TScriptFile::Read(char* buffer, std::size_t size) {
    if (!peeked_.empty()) {
        const std::size_t taken = std::min(size, peeked_.size());
        std::memcpy(buffer, peeked_.data(), taken);
        peeked_.erase(0, taken);
        if (peeked_.empty()) peeked_.shrink_to_fit();
        return taken;
    }
    return ReadRaw(buffer, size);
}

std::size_t TScriptFile::ReadRaw(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = regular_ ? pread(descriptor_, buffer, size, static_cast<off_t>(offset_))
                                     : read(descriptor_, buffer, size);
        if (got >= 0) {
            offset_ += static_cast<std::uint64_t>(got);
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) Fail(errno);
    }
}

TLineReader::TLineReader(std::string_view text)
    : data_(text.data()), end_(text.size()), eof_(true) {}

TLineReader::TLineReader(TScriptFile& file, std::size_t maxLine, std::size_t piece)
    : file_(&file),
      maxLine_(maxLine),
      capacity_(std::max<std::size_t>(1, std::min(piece, maxLine + 2))),
      eof_(false) {
    file.Rewind();
    buffer_ = std::make_unique<char[]>(capacity_);
    data_ = buffer_.get();
}

bool TLineReader::Fill() {
    if (eof_) return false;
    if (pos_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + pos_, end_ - pos_);
        base_ += pos_;
        end_ -= pos_;
        pos_ = 0;
    }
    if (end_ == capacity_) {
        // One line fills the buffer: it grows, up to what a line may hold.
        const std::size_t capacity = std::min(capacity_ * 2, maxLine_ + 2);
        auto buffer = std::make_unique<char[]>(capacity);
        std::memcpy(buffer.get(), buffer_.get(), end_);
        buffer_ = std::move(buffer);
        capacity_ = capacity;
        data_ = buffer_.get();
    }
    const std::size_t got = file_->Read(buffer_.get() + end_, capacity_ - end_);
    if (got == 0) {
        eof_ = true;
        return false;
    }
    end_ += got;
    return true;
}

bool TLineReader::AtEnd() {
    return pos_ >= end_ && !Fill();
}

std::string_view TLineReader::Next() {
    fault_ = TLineFault::None;
    std::size_t scanned = 0;  // bytes after pos_ looked at already
    for (;;) {
        const char* const begin = data_ + pos_;
        const std::size_t held = end_ - pos_;
        // The first CR or LF among the bytes not yet looked at; lines are long enough for memchr
        // to pay off.
        const char* const from = begin + scanned;
        const void* lf = std::memchr(from, '\n', held - scanned);
        std::size_t lineEnd = lf != nullptr ? static_cast<const char*>(lf) - begin : held;
        if (const void* cr = std::memchr(from, '\r', lineEnd - scanned)) {
            lineEnd = static_cast<const char*>(cr) - begin;
        }
        if (fault_ == TLineFault::None && std::memchr(from, '\0', lineEnd - scanned) != nullptr) {
            fault_ = TLineFault::Nul;
        }
        if (lineEnd < held) {
            if (fault_ == TLineFault::None && lineEnd > maxLine_) fault_ = TLineFault::TooLong;
            // A CR that ends the bytes held may be the first half of a CR LF.
            if (begin[lineEnd] == '\r' && lineEnd + 1 == held && !eof_ &&
                fault_ == TLineFault::None) {
                Fill();
                scanned = lineEnd;
                continue;
            }
            const bool crlf = begin[lineEnd] == '\r' && lineEnd + 1 < held && begin[lineEnd + 1] == '\n';
            pos_ += lineEnd + (crlf ? 2 : 1);
            ++index_;
            return {begin, lineEnd};
        }
        // No break among the bytes held. A line that cannot be used is not read any further.
        if (fault_ == TLineFault::None && held > maxLine_) fault_ = TLineFault::TooLong;
        scanned = held;
        if (fault_ != TLineFault::None || !Fill()) {
            const char* const line = data_ + pos_;
            const std::size_t size = end_ - pos_;
            pos_ = end_;
            ++index_;
            return {line, size};
        }
    }
}

TScriptText ReadScriptFile(const std::string& fileName, std::size_t limit) {
    const bool standardInput = fileName == "-";
    const int descriptor = standardInput ? STDIN_FILENO : open(fileName.c_str(), O_RDONLY);
    if (descriptor < 0) {
        const int code = errno;
        throw EInOutError(code, "Cannot read '" + fileName + "': " + std::strerror(code));
    }
    TScriptFile file(fileName, descriptor, !standardInput);
    auto tooLarge = [&] {
        return EInOutError(EFBIG, "Cannot read '" + fileName + "': it holds more than " +
                                      std::to_string(limit) + " bytes");
    };
    if (file.Size() > limit) throw tooLarge();
    std::string text;
    // A file's size is known: the text is read into a buffer of just that size.
    text.reserve(static_cast<std::size_t>(file.Size()));
    file.Rewind();
    char chunk[1 << 16];
    while (const std::size_t got = file.Read(chunk, sizeof chunk)) {
        if (got > limit - text.size()) throw tooLarge();
        text.append(chunk, got);
        // A statement holding a NUL byte is refused whatever follows it (and /dev/zero never
        // ends): what is read so far says where it is.
        if (std::memchr(chunk, '\0', got) != nullptr) break;
    }
    return TScriptText(std::move(text));
}

TScriptText OpenScriptFile(const std::string& fileName) {
    if (fileName == "-") {
        return TScriptText(std::make_shared<TScriptFile>(fileName, STDIN_FILENO, false));
    }
    const int descriptor = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        const int code = errno;
        throw EInOutError(code, "Cannot read '" + fileName + "': " + std::strerror(code));
    }
    return TScriptText(std::make_shared<TScriptFile>(fileName, descriptor, true));
}

}  // namespace kestrow
