// A script as the user wrote it: one text, read line by line without copying it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrow {

// Only line breaks separate lines: CR LF, LF, or a CR alone. A break at the very end of the text
// adds no empty line, so an empty text has no lines and "\n" has one empty line.
class TScriptText {
  public:
    TScriptText() = default;
    explicit TScriptText(std::string text) : text_(std::move(text)) {}

    const std::string& Text() const { return text_; }
    bool HasLines() const { return !text_.empty(); }

  private:
    std::string text_;
};

// Reads the lines of a text one after another.
class TLineReader {
  public:
    explicit TLineReader(std::string_view text) : text_(text) {}

    bool AtEnd() const { return pos_ >= text_.size(); }
    // The next line, without its break. Only valid while not at the end.
    std::string_view Next();
    // Zero-based index of the last line read, -1 before the first.
    std::int64_t Index() const { return index_; }
    // Where reading stands in the text, in bytes.
    std::size_t Offset() const { return pos_; }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::int64_t index_ = -1;
};

// The whole of a script file, or of standard input for "-". Throws EInOutError when it cannot
// be read.
TScriptText ReadScriptFile(const std::string& fileName);

}  // namespace kestrow
