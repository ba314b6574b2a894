#include "script_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "generate/errors.h"

namespace kestrow {

std::string_view TLineReader::Next() {
    const char* begin = text_.data() + pos_;
    const std::size_t left = text_.size() - pos_;
    // Look for the first CR or LF; lines are long enough for memchr to pay off.
    const void* lf = std::memchr(begin, '\n', left);
    const std::size_t lfAt = lf != nullptr ? static_cast<const char*>(lf) - begin : left;
    const void* cr = std::memchr(begin, '\r', lfAt);
    const std::size_t end = cr != nullptr ? static_cast<const char*>(cr) - begin : lfAt;
    std::size_t next = end;
    if (next < left) {
        next += (begin[next] == '\r' && next + 1 < left && begin[next + 1] == '\n') ? 2 : 1;
    }
    pos_ += next;
    ++index_;
    return {begin, end};
}

TScriptText ReadScriptFile(const std::string& fileName) {
    const bool standardInput = fileName == "-";
    const int descriptor = standardInput ? STDIN_FILENO : open(fileName.c_str(), O_RDONLY);
    auto fail = [&](int code) -> EInOutError {
        if (!standardInput && descriptor >= 0) close(descriptor);
        return EInOutError(code, "Cannot read '" + fileName + "': " + std::strerror(code));
    };
    if (descriptor < 0) throw fail(errno);
    std::string text;
    // A file's size is known: the text is read into a buffer of just that size.
    struct stat status {};
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
        text.reserve(static_cast<std::size_t>(status.st_size));
    }
    static constexpr std::size_t kChunk = 1 << 16;
    char chunk[kChunk];
    for (;;) {
        const ssize_t got = read(descriptor, chunk, kChunk);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            throw fail(errno);
        }
        text.append(chunk, static_cast<std::size_t>(got));
    }
    if (!standardInput) close(descriptor);
    return TScriptText(std::move(text));
}

}  // namespace kestrow
