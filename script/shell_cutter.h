// Cuts a script into statements as the engines' own shells do: a ";" ends a statement only
// outside quotes and comments, with the quotes and comments of the engine (TShellSyntax), and only
// where the engine finds the statement complete (an SQLite trigger's body holds semicolons).
//
// A statement is handed out as written, from its first character that is neither blank nor part
// of a comment up to its ";" (left out), blanks at its end dropped. What holds nothing but blanks
// and comments is no statement. Text after the last ";" is the last statement. Line() names the
// zero-based line where the statement starts; lines end at LF.
//
// A statement holding a NUL byte, and one longer than the limit, stop the cutting with an error
// before it is handed out.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "script/script_text.h"
#include "script/statement_source.h"
#include "sources/engine/shell_syntax.h"

namespace kestrow {

class TShellCutter final : public TStatementSource {
  public:
    // The script is read where it is and must outlive the cutter; a file is read from its
    // beginning, `piece` bytes at a time.
    TShellCutter(const TScriptText& script, const TShellSyntax& syntax,
                 std::size_t maxStatement = kMaxStatementBytes, std::size_t piece = kReadPiece);

    bool Next() override;
    const std::string& Text() const override { return text_; }
    std::int64_t Line() const override { return line_; }
    std::size_t Offset() const override {
        return static_cast<std::size_t>(base_) + static_cast<std::size_t>(pos_ - data_);
    }

  private:
    enum class TState {
        Code,
        Quote,         // '...', "...", `...` or [...]: up to `close_`
        LineComment,
        BlockComment,  // `depth_` deep
        DollarTag,     // after a "$" that may open a dollar quote; `tag_` so far
        DollarQuote,   // inside $tag$ ... $tag$; `matched_` bytes of the closing tag seen
    };

    // Reads on through the bytes at hand; true at a statement's end.
    bool Scan();
    // One byte in code; true when it ends the statement.
    bool InCode(const char* at);
    // Whether the byte `c` after `prev_` opens a comment in code.
    bool OpensComment(char c) const;
    void StartCode(std::size_t index, std::int64_t line);
    // The zero-based line of the byte at `at` of the bytes at hand.
    std::int64_t LineAt(const char* at);
    // Takes the bytes at hand up to `at` into the statement.
    void Take(const char* at);
    // More bytes of the file; false at its end.
    bool Refill();
    // The statement as it is handed out.
    void Finish();
    [[noreturn]] void Fail(TLineFault fault);

    TShellSyntax syntax_;
    std::size_t maxStatement_;
    TScriptFile* file_ = nullptr;
    std::size_t piece_;
    std::unique_ptr<char[]> buffer_;
    const char* data_ = nullptr;  // the bytes at hand
    const char* end_ = nullptr;
    const char* pos_ = nullptr;        // the next byte to read
    const char* from_ = nullptr;       // the first byte not yet taken into the statement
    const char* counted_ = nullptr;    // line breaks are counted up to here
    const char* nul_ = nullptr;        // the first NUL byte at hand, if any
    std::int64_t base_ = 0;            // offset in the script of data_[0]
    std::int64_t lines_ = 0;           // line breaks before `counted_`

    std::string text_;
    std::int64_t line_ = 0;
    TState state_ = TState::Code;
    char prev_ = 0;    // the byte before, in code
    char prev2_ = 0;   // the one before that
    char close_ = 0;   // the byte that ends the quote
    bool escapes_ = false;  // a backslash escapes in the quote
    bool escaped_ = false;  // the byte before was that backslash
    int depth_ = 0;
    std::string tag_;
    std::size_t matched_ = 0;
    bool hasCode_ = false;
    bool pending_ = false;  // a "-" or "/" that may open a comment starts the statement
    std::size_t pendingIndex_ = 0;
    std::int64_t pendingLine_ = 0;
    std::size_t codeStart_ = 0;  // in text_ once taken
};

}  // namespace kestrow
