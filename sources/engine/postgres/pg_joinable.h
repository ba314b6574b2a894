// Whether a statement may share one query message with others.
//
// Sending many statements in one message saves the server a round trip and the extended
// protocol's work per statement, but the server then reads the message as one text: a statement
// that leaves a quote or comment open, or holds a second statement, would change what the
// others mean. Only plain statements that are certainly closed qualify; anything unusual
// (dollar quotes, block comments, backslashes in literals, transaction control, COPY) is run
// alone.
#pragma once

#include <string>
#include <string_view>

namespace kestrow {

// True for one INSERT, UPDATE, DELETE, SELECT, VALUES or WITH statement whose quotes are all
// closed, with at most semicolons, blanks and line comments after its end.
bool PgJoinable(std::string_view sql);

// The first word of a statement, upper-cased, after blanks, comments and "("; empty when
// something else comes first. (A block comment is taken as unnested: a nested one can only
// make the word empty.)
std::string PgFirstWord(std::string_view sql);

}  // namespace kestrow
