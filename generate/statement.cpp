/*
 * Lays out the lists of INSERT statements, wrapped at kListLineLimit. TWrappedList keeps where the
 * current line starts in a text it appends to. StartItem adds the separator and measures the line,
 * the caller's writer appends the item in place, and FinishItem breaks the line before that item
 * when it got too long. AppendListItem and BuildValuesClause both go through it.
 */
#include "statement.h"

#include "literal.h"

namespace kestrow {

namespace {

// A name goes unquoted only when it is non-empty, starts with an ASCII letter or "_", and holds
// only those and digits; any byte outside ASCII makes it quoted.
bool IsPlainName(std::string_view name) {
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (name.empty() || digit(name.front())) return false;
    for (const char c : name) {
        if (!letter(c) && !digit(c) && c != '_') return false;
    }
    return true;
}

}  // namespace

std::string ColumnNameAsWritten(std::string_view name) {
    if (IsPlainName(name)) return std::string(name);
    std::string written;
    written.reserve(name.size() + 2);
    written.push_back('"');
    for (const char c : name) {
        if (c == '"') written.push_back('"');
        written.push_back(c);
    }
    written.push_back('"');
    return written;
}

void AppendListItem(std::string& list, std::string_view item, bool separator) {
    TWrappedList::Continuing(list).Append(item, separator);
}

TWrappedList TWrappedList::Continuing(std::string& list) {
    TWrappedList wrapped(list);
    // lineStart_ is the index of the LF itself, so that LF counts in the line's length, as it does
    // after a break made by FinishItem.
    const std::size_t lf = list.rfind('\n');
    wrapped.lineStart_ = lf == std::string::npos ? 0 : lf;
    return wrapped;
}

std::size_t TWrappedList::StartItem(bool separator) {
    if (separator) text_.append(", ", 2);
    // The line's length so far, separator included: continuing "a, b\r\nccc", lineStart_ is 5 and
    // the size after ", " is 11, giving 6.
    return text_.size() - lineStart_;
}

void TWrappedList::FinishItem(std::size_t lineLength, std::size_t itemStart) {
    std::size_t itemBegin = itemStart;
    // The break goes after the separator, so the line ends in ", " and the item opens the next
    // one; the insert shifts the item two bytes on, hence itemBegin.
    if (lineLength + (text_.size() - itemStart) > kListLineLimit) {
        text_.insert(itemStart, "\r\n");
        lineStart_ = itemStart + 1;
        itemBegin += 2;
    }
    if (lineFeeds_ == TItemLineFeeds::kNone) return;
    // A line feed inside the item (a column name may hold one): the last one starts the line.
    for (std::size_t at = text_.size(); at > itemBegin;) {
        if (text_[--at] == '\n') {
            lineStart_ = at;
            break;
        }
    }
}

void TWrappedList::Append(std::string_view item, bool separator) {
    AppendWritten(separator, [&](std::string& text) { text.append(item); });
}

void BuildValuesClause(const std::vector<const TField*>& fields, std::string& clause) {
    // A clause reused from the record before keeps its opening.
    constexpr std::string_view kOpening = "VALUES \r\n(";
    if (std::string_view(clause).starts_with(kOpening)) {
        clause.resize(kOpening.size());
    } else {
        clause.assign(kOpening);
    }
    TWrappedList list(clause, TItemLineFeeds::kNone);
    bool separator = false;
    for (const TField* field : fields) {
        list.AppendWritten(separator,
                           [field](std::string& text) { AppendFieldLiteral(text, *field); });
        separator = true;
    }
    clause.append(");\r\n");
}

std::string BuildValuesClause(const std::vector<const TField*>& fields) {
    std::string clause;
    BuildValuesClause(fields, clause);
    return clause;
}

void WriteStatement(TOutputFile& file, std::string_view head, std::string_view columns,
                    std::string_view valuesClause) {
    file.WriteLine(head);
    file.WriteLine(columns);
    file.WriteLine(valuesClause);
}

std::string StatementLead(std::string_view head, std::string_view columns) {
    std::string lead;
    lead.append(head).append("\r\n").append(columns).append("\r\n");
    return lead;
}

void WriteStatement(TOutputFile& file, std::string_view lead, std::string_view valuesClause) {
    file.Write(lead);
    file.WriteLine(valuesClause);
}

}  // namespace kestrow
