// A script as the user wrote it: a text in memory, or a file read piece by piece, so that a
// script of any size is run with a bounded amount of memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kestrow {

// The most bytes one statement may hold: what the engines take in one statement at most
// (SQLite's default SQL length limit; PostgreSQL refuses a message of 1 GB). It also bounds the
// memory a script without line breaks or terminators can take.
inline constexpr std::size_t kMaxStatementBytes = 1'000'000'000;

// Bytes asked of the system at a time when a script is read piece by piece.
inline constexpr std::size_t kReadPiece = std::size_t{1} << 20;

class TScriptFile;

// Only line breaks separate lines: CR LF, LF, or a CR alone. A break at the very end of the text
// adds no empty line, so an empty text has no lines and "\n" has one empty line.
class TScriptText {
  public:
    TScriptText() = default;
    explicit TScriptText(std::string text) : text_(std::move(text)) {}
    explicit TScriptText(std::shared_ptr<TScriptFile> file) : file_(std::move(file)) {}

    // The text of a script held in memory; empty for a script read from a file.
    const std::string& Text() const { return text_; }
    bool FromFile() const { return file_ != nullptr; }
    TScriptFile* File() const { return file_.get(); }
    bool HasLines() const;
    // The size in bytes; 0 when it is not known before reading (a pipe, standard input).
    std::uint64_t Size() const;

  private:
    std::string text_;
    std::shared_ptr<TScriptFile> file_;
};

// An open script file. A regular file is read from its start each time it is read; standard
// input, a pipe or a device can be read once only.
class TScriptFile {
  public:
    TScriptFile(std::string fileName, int descriptor, bool ownDescriptor);
    ~TScriptFile();
    TScriptFile(const TScriptFile&) = delete;
    TScriptFile& operator=(const TScriptFile&) = delete;

    const std::string& FileName() const { return fileName_; }
    bool Rereadable() const { return regular_; }
    std::uint64_t Size() const { return size_; }
    bool HasBytes();

    // Starts reading from the beginning; throws EInOutError for input that was read already.
    void Rewind();
    // Up to `size` bytes of what follows; 0 at the end. Throws EInOutError.
    std::size_t Read(char* buffer, std::size_t size);

  private:
    std::size_t ReadRaw(char* buffer, std::size_t size);
    [[noreturn]] void Fail(int code) const;

    std::string fileName_;
    int descriptor_;
    bool ownDescriptor_;
    bool regular_ = false;
    std::uint64_t size_ = 0;
    std::uint64_t offset_ = 0;  // of the next read, for a regular file
    bool started_ = false;      // a stream was read from already
    std::string peeked_;        // bytes of a stream read ahead to see whether it is empty
};

// What ended a line handed out by the line reader.
enum class TLineFault {
    None,
    Nul,      // the line holds a NUL byte; it may be handed out before its end
    TooLong,  // the line is longer than the reader's limit; handed out cut at the limit
};

// Reads the lines of a script one after another. A line stays valid until the next call.
class TLineReader {
  public:
    explicit TLineReader(std::string_view text);
    // Reads `file` from its beginning, `piece` bytes at a time at first; a line longer than
    // `maxLine` bytes is not read whole.
    TLineReader(TScriptFile& file, std::size_t maxLine, std::size_t piece = kReadPiece);

    bool AtEnd();
    // The next line, without its break. Only valid while not at the end.
    std::string_view Next();
    // What is wrong with the line last handed out, if anything.
    TLineFault Fault() const { return fault_; }
    // Zero-based index of the last line read, -1 before the first.
    std::int64_t Index() const { return index_; }
    // Where reading stands in the script, in bytes.
    std::uint64_t Offset() const { return base_ + pos_; }

  private:
    // Reads more of the file behind the unread bytes; false at the end of the file.
    bool Fill();

    TScriptFile* file_ = nullptr;
    std::size_t maxLine_ = kMaxStatementBytes;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    const char* data_ = nullptr;
    std::size_t pos_ = 0;  // first unread byte in data_
    std::size_t end_ = 0;  // bytes held in data_
    bool eof_ = true;
    std::uint64_t base_ = 0;  // offset in the script of data_[0]
    std::int64_t index_ = -1;
    TLineFault fault_ = TLineFault::None;
};

// The whole of a file, or of standard input for "-", read into memory: for a text that is used
// whole (a statement to open). Throws EInOutError when it cannot be read or holds more than
// `limit` bytes; input that is not a regular file is read in pieces up to that limit. Reading
// stops after the piece that holds a NUL byte, which no statement may hold.
TScriptText ReadScriptFile(const std::string& fileName, std::size_t limit = kMaxStatementBytes);

// Opens a script file, or standard input for "-", to be read piece by piece while it runs.
// Throws EInOutError when it cannot be opened.
TScriptText OpenScriptFile(const std::string& fileName);

}  // namespace kestrow
