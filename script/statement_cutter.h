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
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "script/script_text.h"

namespace kestrow {

struct TCutRules {
    bool semicolonTerm = true;  // a ";" ends a statement
    std::string term = "/";     // a line holding only this ends a statement; empty for none
};

class TStatementCutter {
  public:
    TStatementCutter(std::string_view script, TCutRules rules)
        : reader_(script), rules_(std::move(rules)) {}

    // Moves to the next statement; false when the script is used up.
    bool Next();
    // The current statement's text.
    const std::string& Text() const { return text_; }
    // Zero-based index of the last line read for the current statement.
    std::int64_t Line() const { return line_; }
    // How far the script has been read, in bytes.
    std::size_t Offset() const { return reader_.Offset(); }

  private:
    // Adds a line; `quoteAfter` is the quote left open once it is added.
    void Append(std::string_view piece, char quoteAfter);

    TLineReader reader_;
    TCutRules rules_;
    std::string_view remainder_;  // text after a ";" waiting for the next statement
    std::string text_;
    std::int64_t line_ = -1;
    int lines_ = 0;   // lines in the statement so far
    char quote_ = 0;  // the quote of a literal left open by the statement so far
};

}  // namespace kestrow
