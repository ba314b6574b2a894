#include "statement_cutter.h"

#include <cstring>

namespace kestrow {

namespace {

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

std::string_view TrimLeft(std::string_view text) {
    std::size_t from = 0;
    while (from < text.size() && IsBlank(text[from])) ++from;
    return text.substr(from);
}

std::string_view TrimRight(std::string_view text) {
    std::size_t to = text.size();
    while (to > 0 && IsBlank(text[to - 1])) --to;
    return text.substr(0, to);
}

std::string_view Trim(std::string_view text) {
    return TrimRight(TrimLeft(text));
}

// The quote still open after `text`, given the one open before it (0 for none).
char QuoteAfter(std::string_view text, char open) {
    const char* at = text.data();
    const char* const end = at + text.size();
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

}  // namespace

void TStatementCutter::Append(std::string_view piece, char quoteAfter) {
    if (lines_ > 0) text_.push_back('\n');
    text_.append(piece);
    ++lines_;
    quote_ = quoteAfter;
}

bool TStatementCutter::Next() {
    while (!reader_.AtEnd() || !remainder_.empty()) {
        text_.clear();
        lines_ = 0;
        quote_ = 0;
        if (!remainder_.empty()) {
            Append(remainder_, QuoteAfter(remainder_, 0));
            remainder_ = {};
        }
        while (!reader_.AtEnd()) {
            const std::string_view raw = reader_.Next();
            const bool inLiteral = quote_ != 0;
            const std::string_view line = inLiteral ? raw : TrimLeft(raw);
            if (rules_.semicolonTerm) {
                const std::size_t semicolon = line.find(';');
                if (semicolon != std::string_view::npos) {
                    remainder_ = Trim(line.substr(semicolon + 1));
                    const std::string_view before = line.substr(0, semicolon);
                    if (!before.empty()) Append(before, QuoteAfter(before, quote_));
                    break;
                }
            }
            if (!rules_.term.empty() && Trim(line) == rules_.term) break;
            const char quoteAfter = QuoteAfter(line, quote_);
            const std::string_view kept = quoteAfter != 0 ? line : TrimRight(line);
            if (!kept.empty() || inLiteral) Append(kept, quoteAfter);
        }
        if (lines_ > 0) {
            line_ = reader_.Index();
            return true;
        }
    }
    return false;
}

}  // namespace kestrow
