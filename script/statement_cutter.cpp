/*
 * Cuts a script into statements line by line, tracking which quote, if any, an open literal has
 * left so that lines inside it keep their blanks. Next() gathers lines through Append until a ";"
 * or a terminator line ends the statement. The text after the ";" waits in remainder_ and becomes
 * the first line of the following statement. ReadLine and Append stop the cutting through Fail,
 * which records the faulty line before throwing.
 */
#include "statement_cutter.h"

#include <cstring>

#include "generate/errors.h"

namespace kestrow {

namespace {

std::string_view TrimLeft(std::string_view text) {
    std::size_t from = 0;
    while (from < text.size() && IsBlankByte(text[from])) ++from;
    return text.substr(from);
}

std::string_view TrimRight(std::string_view text) {
    std::size_t to = text.size();
    while (to > 0 && IsBlankByte(text[to - 1])) --to;
    return text.substr(0, to);
}

std::string_view Trim(std::string_view text) {
    return TrimRight(TrimLeft(text));
}

// The quote still open after `text`, given the one open before it (0 for none).
char QuoteAfter(std::string_view text, char open) {
    const char* at = text.data();
    const char* const end = at + text.size();
    // A doubled quote inside a literal closes it and at once opens it again, so 'it''s' ends with
    // no quote open; with none open before, "a 'b" returns '\''.
    while (at < end) {
        if (open != 0) {
            const void* close = std::memchr(at, open, static_cast<std::size_t>(end - at));
            if (close == nullptr) return open;
            at = static_cast<const char*>(close) + 1;
            open = 0;
        } else {
            while (at < end && *at != '\'' && *at != '"') ++at;
            if (at == end) return 0;
            open = *at++;
        }
    }
    return open;
}

TLineReader ReaderOf(const TScriptText& script, std::size_t maxLine) {
    if (TScriptFile* file = script.File()) return TLineReader(*file, maxLine);
    return TLineReader(script.Text());
}

}  // namespace

TStatementCutter::TStatementCutter(const TScriptText& script, TCutRules rules)
    : reader_(ReaderOf(script, rules.maxStatement)), rules_(std::move(rules)) {}

void ThrowLineFault(TLineFault fault, std::size_t maxStatement) {
    if (fault == TLineFault::Nul) throw EDatabaseError("The statement holds a NUL byte");
    throw EDatabaseError("The statement is longer than the " + std::to_string(maxStatement) +
                         " bytes an engine accepts");
}

void TStatementCutter::Fail(TLineFault fault) {
    // Points Line() at the faulty line; otherwise line_ would still name the previous statement's
    // last line.
    line_ = reader_.Index();
    ThrowLineFault(fault, rules_.maxStatement);
}

void TStatementCutter::Append(std::string_view piece, char quoteAfter) {
    const std::size_t adding = piece.size() + (lines_ > 0 ? 1 : 0);
    // text_ never grows past maxStatement, so this subtraction cannot wrap, and the sum that could
    // overflow is never formed. Example: limit 10 with 8 bytes held; a 2-byte second line needs 3
    // bytes and fails.
    if (adding > rules_.maxStatement - text_.size()) Fail(TLineFault::TooLong);
    if (lines_ > 0) text_.push_back('\n');
    text_.append(piece);
    ++lines_;
    quote_ = quoteAfter;
}

std::string_view TStatementCutter::ReadLine() {
    const std::string_view line = reader_.Next();
    if (reader_.Fault() != TLineFault::None) Fail(reader_.Fault());
    return line;
}

bool TStatementCutter::Next() {
    // Loops on because a pass can gather no lines, as for ";;" or a run of blank lines, and such
    // empty statements are skipped.
    while (!reader_.AtEnd() || !remainder_.empty()) {
        text_.clear();
        lines_ = 0;
        quote_ = 0;
        if (!remainder_.empty()) {
            // Its quote state starts from none open, because a literal of the previous statement
            // does not carry over.
            Append(remainder_, QuoteAfter(remainder_, 0));
            remainder_.clear();
        }
        while (!reader_.AtEnd()) {
            const std::string_view raw = ReadLine();
            const bool inLiteral = quote_ != 0;
            // Inside a literal the leading blanks belong to the value, so only a line that starts
            // outside one is trimmed.
            const std::string_view line = inLiteral ? raw : TrimLeft(raw);
            if (rules_.semicolonTerm) {
                const std::size_t semicolon = line.find(';');
                if (semicolon != std::string_view::npos) {
                    // Assigning to the std::string copies the text, so it outlives the line it was
                    // cut from.
                    remainder_ = Trim(line.substr(semicolon + 1));
                    const std::string_view before = line.substr(0, semicolon);
                    // A ";" first on a line adds nothing, yet still ends the statement.
                    if (!before.empty()) Append(before, QuoteAfter(before, quote_));
                    break;
                }
            }
            if (!rules_.term.empty() && Trim(line) == rules_.term) break;
            const char quoteAfter = QuoteAfter(line, quote_);
            // Trailing blanks are dropped only when the line ends outside a literal.
            const std::string_view kept = quoteAfter != 0 ? line : TrimRight(line);
            // A blank line counts only inside a literal; elsewhere it is left out.
            if (!kept.empty() || inLiteral) Append(kept, quoteAfter);
        }
        if (lines_ > 0) {
            // Line() thus names the line holding the ";" or the terminator, or the script's last
            // line.
            line_ = reader_.Index();
            return true;
        }
    }
    return false;
}

}  // namespace kestrow
