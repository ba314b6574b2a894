/*
 * Tells from its first keywords whether a statement begins a transaction, ends one or sets a
 * savepoint. TKeywordScan walks past blanks, "--" line comments and block comments, handing out
 * one capitalised word at a time. Classify reads one or two such words and maps them to a step.
 * TransactionControlOf runs Classify twice, with block comments nesting and not, and chooses
 * between the two readings.
 */
#include "transaction_control.h"

namespace kestrow {

namespace {

// The underscore counts as a letter, so "BEGIN_LOG" is read as one word and not taken for BEGIN.
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Walks the keywords of a statement's start, skipping blanks and comments between them.
class TKeywordScan {
  public:
    TKeywordScan(std::string_view sql, bool nestedComments)
        : sql_(sql), nested_(nestedComments) {}

    // The next keyword in capitals; empty when something else comes (or nothing).
    std::string Next() {
        SkipBlanksAndComments();
        std::string word;
        while (at_ < sql_.size() && IsLetter(sql_[at_])) word.push_back(Upper(sql_[at_++]));
        return word;
    }

  private:
    void SkipBlanksAndComments() {
        while (at_ < sql_.size()) {
            const char c = sql_[at_];
            if (static_cast<unsigned char>(c) <= 32) {
                ++at_;
            } else if (sql_.compare(at_, 2, "--") == 0) {
                const std::size_t lineEnd = sql_.find_first_of("\r\n", at_);
                // The line break itself is left for the blank test on the next pass.
                at_ = lineEnd == std::string_view::npos ? sql_.size() : lineEnd;
            } else if (sql_.compare(at_, 2, "/*") == 0) {
                SkipBlockComment();
            } else {
                return;
            }
        }
    }

    // An unclosed comment runs to the end of the text.
    void SkipBlockComment() {
        int depth = 0;
        while (at_ < sql_.size()) {
            if (sql_.compare(at_, 2, "/*") == 0 && (depth == 0 || nested_)) {
                ++depth;
                at_ += 2;
            } else if (sql_.compare(at_, 2, "*/") == 0) {
                at_ += 2;
                if (--depth == 0) return;
            } else {
                ++at_;
            }
        }
    }

    std::string_view sql_;
    bool nested_;
    std::size_t at_ = 0;
};

TTransactionControl Classify(std::string_view sql, bool nestedComments) {
    TKeywordScan scan(sql, nestedComments);
    std::string first = scan.Next();
    TTransactionStep step = TTransactionStep::None;
    if (first == "BEGIN") {
        step = TTransactionStep::Begins;
    } else if (first == "SAVEPOINT") {
        step = TTransactionStep::Savepoint;
    } else if (first == "COMMIT" || first == "END" || first == "ABORT") {
        step = TTransactionStep::Ends;
    } else if (first == "START" || first == "PREPARE") {
        // START TRANSACTION; PREPARE TRANSACTION hands the transaction over for a two-phase commit.
        const std::string second = scan.Next();
        if (second == "TRANSACTION") {
            step = first == "START" ? TTransactionStep::Begins : TTransactionStep::Ends;
            // The keyword becomes "START TRANSACTION" or "PREPARE TRANSACTION"; START or PREPARE
            // followed by anything else stays None.
            first += " " + second;
        }
    } else if (first == "ROLLBACK") {
        // ROLLBACK [TRANSACTION | WORK] TO [SAVEPOINT] name keeps the transaction.
        std::string second = scan.Next();
        // "ROLLBACK WORK TO SAVEPOINT s" gets past WORK to TO and stays None; a bare ROLLBACK
        // reads an empty word and Ends.
        if (second == "TRANSACTION" || second == "WORK") second = scan.Next();
        if (second != "TO") step = TTransactionStep::Ends;
    }
    // Any other statement gets an empty keyword.
    if (step == TTransactionStep::None) return {};
    return {step, std::move(first)};
}

}  // namespace

TTransactionControl TransactionControlOf(std::string_view sql) {
    TTransactionControl nested = Classify(sql, true);
    // A Begins or Ends from the nesting reading wins outright; otherwise the flat reading's step,
    // if any, replaces None or Savepoint. In the example above nesting gives COMMIT (Ends) and is
    // returned, though the flat reading sees BEGIN.
    if (nested.step == TTransactionStep::Begins || nested.step == TTransactionStep::Ends) {
        return nested;
    }
    TTransactionControl flat = Classify(sql, false);
    return flat.step != TTransactionStep::None ? flat : nested;
}

}  // namespace kestrow
