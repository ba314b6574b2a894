/*
 * Cuts a script into statements with a byte-by-byte state machine (code, quotes, line and block
 * comments, dollar tags and dollar quotes), walking an in-memory text whole or a file one buffer
 * piece at a time. Next resets the statement and calls Scan, which moves pos_ on and hands code
 * bytes to InCode; InCode marks where code begins and ends the statement at a ";" the engine takes
 * as complete. Bytes from from_ on are copied into text_ by Take, and Refill does so before a
 * piece is overwritten; codeStart_ marks where code begins in text_, and Finish cuts the statement
 * out there. Lines are counted lazily through counted_ and lines_.
 */
#include "shell_cutter.h"

#include <algorithm>
#include <cstring>

#include "generate/errors.h"
#include "script/statement_cutter.h"

namespace kestrow {

namespace {

// A byte of a name: a dollar quote cannot follow one, nor an E'...' string.
bool IsNameByte(char c) {
    // Bytes 0x80 and up count as name bytes, so letters written as multibyte UTF-8 continue a
    // name.
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x80 || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
           (u >= '0' && u <= '9') || u == '_' || u == '$';
}

// A byte that may change the state in code.
bool IsSpecial(char c) {
    // Once code has begun, Scan passes any other byte by without calling InCode; "-", "/", "*" and
    // "#" are here because they may open a comment.
    switch (c) {
        case '\'':
        case '"':
        case '`':
        case '[':
        case '$':
        case ';':
        case '-':
        case '/':
        case '*':
        case '#':
            return true;
        default:
            return false;
    }
}

}  // namespace

TShellCutter::TShellCutter(const TScriptText& script, const TShellSyntax& syntax,
                           std::size_t maxStatement, std::size_t piece)
    : syntax_(syntax), maxStatement_(maxStatement), file_(script.File()), piece_(piece) {
    // The buffer starts empty (data_ equals end_), so the first Scan finds nothing and Next calls
    // Refill to read the first piece.
    if (file_ != nullptr) {
        file_->Rewind();
        buffer_ = std::make_unique<char[]>(piece_);
        data_ = end_ = buffer_.get();
    } else {
        data_ = script.Text().data();
        end_ = data_ + script.Text().size();
        // Null when the text holds no NUL; Scan compares each position against it.
        nul_ = static_cast<const char*>(std::memchr(data_, '\0', script.Text().size()));
    }
    pos_ = from_ = counted_ = data_;
}

void TShellCutter::Fail(TLineFault fault) {
    // Once code has begun, the error names the line where the statement starts; before that, the
    // line where reading stands.
    line_ = hasCode_ ? line_ : LineAt(pos_);
    ThrowLineFault(fault, maxStatement_);
}

std::int64_t TShellCutter::LineAt(const char* at) {
    // Counts LF only from counted_ on, so each byte is counted once; `at` must not lie before
    // counted_.
    lines_ += std::count(counted_, at, '\n');
    counted_ = at;
    return lines_;
}

void TShellCutter::Take(const char* at) {
    if (!hasCode_ && !pending_) {
        // Blanks and comments before a statement are no part of it.
        text_.clear();
        from_ = at;
        return;
    }
    const std::size_t size = static_cast<std::size_t>(at - from_);
    // Only bytes from codeStart_ on count toward the limit: with maxStatement_ 10, codeStart_ 3
    // and 8 bytes held, taking 5 gives 8+5-3 = 10 and passes, while taking 6 fails.
    if (text_.size() + size - (hasCode_ ? codeStart_ : 0) > maxStatement_) {
        Fail(TLineFault::TooLong);
    }
    text_.append(from_, size);
    from_ = at;
}

bool TShellCutter::Refill() {
    if (file_ == nullptr) return false;
    // The bytes at hand are taken and their lines counted before the buffer is read over; base_
    // moves on by the size of the piece left behind.
    Take(end_);
    LineAt(end_);
    base_ += end_ - data_;
    const std::size_t got = file_->Read(buffer_.get(), piece_);
    end_ = data_ + got;
    pos_ = from_ = counted_ = data_;
    nul_ = static_cast<const char*>(std::memchr(data_, '\0', got));
    return got > 0;
}

void TShellCutter::StartCode(std::size_t index, std::int64_t line) {
    hasCode_ = true;
    pending_ = false;
    codeStart_ = index;
    line_ = line;
}

bool TShellCutter::OpensComment(char c) const {
    return (c == '-' && prev_ == '-') || (c == '*' && prev_ == '/') ||
           (c == '#' && syntax_.hashComments);
}

bool TShellCutter::InCode(const char* at) {
    const char c = *at;
    if (!hasCode_) {
        // The position this byte will have in text_: the bytes already taken plus those since
        // from_.
        const std::size_t index = text_.size() + static_cast<std::size_t>(at - from_);
        if (pending_) {
            if (!OpensComment(c)) StartCode(pendingIndex_, pendingLine_);
        } else if (c == '-' || c == '/') {
            pending_ = true;
            pendingIndex_ = index;
            pendingLine_ = LineAt(at);
        } else if (c == ';') {
            // Nothing but blanks and comments: no statement.
            from_ = at + 1;
            text_.clear();
            prev_ = prev2_ = 0;
            return false;
        } else if (!IsBlankByte(c) && !OpensComment(c)) {
            StartCode(index, LineAt(at));
        }
    }
    switch (c) {
        case '\'':
            state_ = TState::Quote;
            close_ = '\'';
            // E'...' escapes only when the E does not end a longer name, as in "xE'a'".
            escapes_ = syntax_.backslashInQuotes ||
                       (syntax_.escapeStrings && (prev_ == 'E' || prev_ == 'e') &&
                        !IsNameByte(prev2_));
            escaped_ = false;
            break;
        case '"':
            state_ = TState::Quote;
            close_ = '"';
            escapes_ = syntax_.backslashInQuotes;
            escaped_ = false;
            break;
        case '`':
        case '[':
            if (c == '`' ? syntax_.backquotes : syntax_.brackets) {
                state_ = TState::Quote;
                close_ = c == '[' ? ']' : '`';
                escapes_ = escaped_ = false;
            }
            break;
        case '$':
            // A "$" after a name byte belongs to that name and opens no dollar quote.
            if (syntax_.dollarQuotes && !IsNameByte(prev_)) {
                state_ = TState::DollarTag;
                tag_ = "$";
            }
            break;
        case ';': {
            Take(at + 1);
            // When complete returns 0 the ";" stays in the text and scanning goes on, as inside an
            // SQLite trigger body.
            if (syntax_.complete != nullptr && syntax_.complete(text_.c_str() + codeStart_) == 0) {
                break;
            }
            return true;
        }
        default:
            if (OpensComment(c)) {
                state_ = c == '*' ? TState::BlockComment : TState::LineComment;
                depth_ = 1;
                pending_ = false;
                prev_ = prev2_ = 0;
                return false;
            }
    }
    prev2_ = prev_;
    prev_ = c;
    return false;
}

bool TShellCutter::Scan() {
    for (; pos_ < end_; ++pos_) {
        if (pos_ == nul_) Fail(TLineFault::Nul);
        const char c = *pos_;
        switch (state_) {
            case TState::Code:
                if (hasCode_ && !IsSpecial(c)) {
                    prev2_ = prev_;
                    prev_ = c;
                } else if (InCode(pos_)) {
                    ++pos_;
                    return true;
                }
                break;
            case TState::Quote:
                if (escaped_) {
                    escaped_ = false;
                } else if (c == '\\' && escapes_) {
                    escaped_ = true;
                } else if (c == close_) {
                    state_ = TState::Code;
                    prev_ = prev2_ = 0;
                }
                break;
            case TState::LineComment:
                // The CR or LF that ends a line comment is not handed to InCode.
                if (c == '\n' || c == '\r') state_ = TState::Code;
                break;
            case TState::BlockComment:
                if (prev_ == '*' && c == '/') {
                    // depth_ rises only with nestedComments; resetting prev_ keeps the closing "/"
                    // from pairing with a following "*" into a new opener.
                    if (--depth_ == 0) state_ = TState::Code;
                    prev_ = 0;
                } else if (prev_ == '/' && c == '*' && syntax_.nestedComments) {
                    ++depth_;
                    prev_ = 0;
                } else {
                    prev_ = c;
                }
                break;
            case TState::DollarTag:
                if (c == '$') {
                    tag_.push_back('$');
                    state_ = TState::DollarQuote;
                    matched_ = 0;
                } else if (IsNameByte(c) && !(tag_.size() == 1 && c >= '0' && c <= '9')) {
                    tag_.push_back(c);
                } else {
                    // Not a dollar quote ($1, a lone $): the byte is code.
                    state_ = TState::Code;
                    prev_ = '$';
                    // The byte that ends a would-be tag is still code: in "$abc;" the ";" ends the
                    // statement here.
                    if (InCode(pos_)) {
                        ++pos_;
                        return true;
                    }
                }
                break;
            case TState::DollarQuote:
                if (c == tag_[matched_]) {
                    if (++matched_ == tag_.size()) {
                        state_ = TState::Code;
                        prev_ = prev2_ = 0;
                    }
                } else {
                    // After a mismatch a "$" may start the tag again: with tag "$a$", the text
                    // "$$a$" matches 1, then 1, 2, 3 and closes.
                    matched_ = c == '$' ? 1 : 0;
                }
                break;
        }
    }
    return false;
}

void TShellCutter::Finish() {
    std::size_t to = text_.size();
    while (to > codeStart_ && IsBlankByte(text_[to - 1])) --to;
    text_.resize(to);
    text_.erase(0, codeStart_);
}

bool TShellCutter::Next() {
    text_.clear();
    hasCode_ = pending_ = false;
    codeStart_ = 0;
    prev_ = prev2_ = 0;
    from_ = pos_;
    for (;;) {
        if (Scan()) {
            // Scan stops just after the ";", which Take put last in text_.
            text_.pop_back();  // the ";"
            Finish();
            return true;
        }
        if (!Refill()) break;
    }
    Take(end_);
    // A lone "-" or "/" at the very end still counts as code.
    if (pending_) StartCode(pendingIndex_, pendingLine_);
    if (!hasCode_) return false;
    // The last statement, without a ";".
    state_ = TState::Code;
    Finish();
    return true;
}

}  // namespace kestrow
