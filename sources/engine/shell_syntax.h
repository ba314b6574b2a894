// How an engine's own shell finds where a statement of a script ends: a ";" outside quotes and
// comments, with the quotes and comments that engine knows.
#pragma once

namespace kestrow {

struct TShellSyntax {
    // '...' and "..." are always quotes, -- and /* */ always comments.
    bool dollarQuotes = false;        // $tag$ ... $tag$ and $$ ... $$
    bool escapeStrings = false;       // E'...' with backslash escapes
    bool nestedComments = false;      // /* /* */ */ is one comment
    bool backslashInQuotes = false;   // a backslash escapes the next character in any quote
    bool backquotes = false;          // `name`
    bool brackets = false;            // [name]
    bool hashComments = false;        // # to the end of the line
    // Asked at a ";" outside quotes and comments, with the statement so far (the ";" included):
    // nonzero when it ends there. Null: it always does.
    int (*complete)(const char* statement) = nullptr;
};

}  // namespace kestrow
