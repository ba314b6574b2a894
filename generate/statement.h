// The layout of one INSERT statement: column and value lists wrapped at 75 characters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "field.h"
#include "output_file.h"

namespace kestrow {

inline constexpr std::size_t kListLineLimit = 75;

// A column name as the column list writes it: a plain name (ASCII letters, digits and "_", not
// starting with a digit) as it stands, any other name in double quotes with each double quote
// inside doubled, so that no name can end the list or hold a statement of its own.
std::string ColumnNameAsWritten(std::string_view name);

// Appends `item` to `list`, after ", " when a separator is wanted, and breaks the line (CR LF
// after the separator) when the current line, measured from its LF, plus the item passes 75.
void AppendListItem(std::string& list, std::string_view item, bool separator);

// Whether the items of a list can hold line feeds of their own. Column names can; literals
// cannot (text is escaped), which spares looking through every value for one.
enum class TItemLineFeeds { kPossible, kNone };

// A list being written into the end of a larger text, with the start of its current line kept, so
// that each item costs only its own length. Gives the same bytes as AppendListItem.
class TWrappedList {
  public:
    explicit TWrappedList(std::string& text, TItemLineFeeds lineFeeds = TItemLineFeeds::kPossible)
        : text_(text), lineStart_(text.size()), lineFeeds_(lineFeeds) {}
    // Goes on with a list that is already the whole of `list`: its current line starts at its
    // last LF, or at its beginning.
    static TWrappedList Continuing(std::string& list);

    void Append(std::string_view item, bool separator);
    // Appends the item that `write(text)` appends, without copying it through a buffer.
    template <typename Write>
    void AppendWritten(bool separator, Write&& write) {
        const std::size_t lineLength = StartItem(separator);
        const std::size_t itemStart = text_.size();
        write(text_);
        FinishItem(lineLength, itemStart);
    }

  private:
    std::size_t StartItem(bool separator);
    void FinishItem(std::size_t lineLength, std::size_t itemStart);

    std::string& text_;
    std::size_t lineStart_;
    TItemLineFeeds lineFeeds_;
};

// "VALUES " CR LF "(" literals ");" CR LF for the current record.
std::string BuildValuesClause(const std::vector<const TField*>& fields);
// The same into `clause`, which is emptied first and keeps its capacity.
void BuildValuesClause(const std::vector<const TField*>& fields, std::string& clause);

// The statement head, the column list and the values clause, each followed by CR LF.
void WriteStatement(TOutputFile& file, std::string_view head, std::string_view columns,
                    std::string_view valuesClause);
// The same in two writes, with the head and the column list joined once for all records.
std::string StatementLead(std::string_view head, std::string_view columns);
void WriteStatement(TOutputFile& file, std::string_view lead, std::string_view valuesClause);

}  // namespace kestrow
