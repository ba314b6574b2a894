// Cuts a script into statements.
//
// Lines are read one by one and trimmed of the characters 0 to 32 at both ends. A line holding a
// ";" ends its statement at the first ";" anywhere in it, quoted or not; what follows that ";",
// trimmed, is taken over unexamined as the first line of the next statement. A line that is the
// terminator alone ("/") ends its statement and is not part of it. Blank lines are left out, and
// statements without lines are skipped. A statement's lines are joined by line breaks.
//
// A quoted literal that runs over several lines is kept as typed: a line that begins inside such
// a literal keeps its leading blanks, one that ends inside it keeps its trailing blanks, and a
// blank line inside it stays.
//
// A line holding a NUL byte, and a statement longer than the limit, stop the cutting with an
// error before the statement is handed out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "script/script_text.h"
#include "script/statement_source.h"

namespace kestrow {

// A byte that the cutters trim and that separates words: a control character or a space.
inline bool IsBlankByte(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

// Throws the error for a line with `fault`: a NUL byte, or a statement longer than `maxStatement`.
[[noreturn]] void ThrowLineFault(TLineFault fault, std::size_t maxStatement);

struct TCutRules {
    bool semicolonTerm = true;  // a ";" ends a statement
    std::string term = "/";     // a line holding only this ends a statement; empty for none
    std::size_t maxStatement = kMaxStatementBytes;  // bytes a statement may hold
};

class TStatementCutter final : public TStatementSource {
  public:
    TStatementCutter(std::string_view script, TCutRules rules)
        : reader_(script), rules_(std::move(rules)) {}
    // Reads the file from its beginning, piece by piece.
    TStatementCutter(TScriptFile& script, TCutRules rules)
        : reader_(script, rules.maxStatement), rules_(std::move(rules)) {}
    // The script in memory or its file.
    TStatementCutter(const TScriptText& script, TCutRules rules);

    // Moves to the next statement; false when the script is used up. Throws EDatabaseError for a
    // line holding a NUL byte or a statement longer than the limit; Line() then names the line.
    bool Next() override;
    // The current statement's text.
    const std::string& Text() const override { return text_; }
    // Zero-based index of the last line read for the current statement.
    std::int64_t Line() const override { return line_; }
    // How far the script has been read, in bytes.
    std::size_t Offset() const override { return reader_.Offset(); }

  private:
    // Adds a line; `quoteAfter` is the quote left open once it is added.
    void Append(std::string_view piece, char quoteAfter);
    // The next line, refused when it holds a NUL byte or is too long.
    std::string_view ReadLine();
    [[noreturn]] void Fail(TLineFault fault);

    TLineReader reader_;
    TCutRules rules_;
    std::string remainder_;  // text after a ";" waiting for the next statement
    std::string text_;
    std::int64_t line_ = -1;
    int lines_ = 0;   // lines in the statement so far
    char quote_ = 0;  // the quote of a literal left open by the statement so far
};

}  // namespace kestrow
