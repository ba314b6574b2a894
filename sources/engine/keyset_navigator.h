// Moving among the rows of a table read in a key order. The rows are read in ascending order of
// the key; any other move is a seek on the key: the rows before one are read in descending order
// (WHERE key < ... ORDER BY key DESC LIMIT n), a bookmark holds the key and is found again with
// WHERE key >= .... A few thousand rows around the cursor are kept, so that paging back and forth
// asks the engine nothing; a long walk forward keeps none (it only streams).
#pragma once

#include <deque>
#include <functional>

#include "sources/engine/row_navigator.h"

namespace kestrow {

// One column of the order.
struct TKeyPart {
    int column = 0;          // its place in the result
    std::string expression;  // as it stands in SQL: a quoted name, or the row id
    bool nullable = true;
};

// The table's rows in a key order: SELECT `columns` FROM `from` ORDER BY `parts`.
struct TKeysetQuery {
    std::string columns;
    std::string from;
    // Ascending on these; no two rows are equal on all of them.
    std::vector<TKeyPart> parts;
};

using TCursorOpener =
    std::function<std::unique_ptr<TResultCursor>(const std::string&, const TBoundValues&)>;

class TKeysetNavigator : public TRowNavigator {
  public:
    // `first` is an unmoved cursor over OrderedSql(query) (the dataset opened it to learn the
    // columns); `open` opens the further ones.
    TKeysetNavigator(TKeysetQuery query, const TConnection& connection, TCursorOpener open,
                     std::unique_ptr<TResultCursor> first);

    // The statement that reads every row in the order.
    static std::string OrderedSql(const TKeysetQuery& query);

    const std::vector<TColumnInfo>& Columns() const override { return columns_; }
    bool First() override;
    bool Last() override;
    bool Next() override;
    bool Prior() override;
    bool Read(int column, TFieldData& data) override;
    std::string Mark() override;
    bool GotoMark(std::string_view mark) override;
    std::optional<TRecordPlace> Place() override;
    bool MoveToPlace(double fraction) override;

    // The mark of the row whose order values `returned` holds, one column per key part in order
    // (as an INSERT or UPDATE ... RETURNING gives them).
    std::string MarkOf(TResultCursor& returned) const;
    // After the table changed through the dataset: forgets the rows kept and makes the marked row
    // current; false (nothing current) when it is not there.
    bool Refind(const std::string& mark) override;
    // After the current row was deleted: the row after it becomes current, or the new last row;
    // false when no row is left.
    bool RemoveCurrent() override;

  private:
    using TKey = std::string;  // the order values, in the stored-row form

    TKey KeyOfCursor(TResultCursor& cursor, bool returned) const;
    TKey KeyOfRow(std::string_view row) const;
    TKey CurrentKey();
    TBoundValues KeyValues(std::string_view key) const;
    // The SQL condition for rows after (`after`) or before the key, `orEqual` also the row at it.
    std::string Condition(std::string_view key, bool after, bool orEqual,
                          TBoundValues& params) const;
    std::unique_ptr<TResultCursor> Open(const std::string& where, const TBoundValues& params,
                                        bool descending, std::int64_t limit);

    // Copies the cursor's current row to the end of the rows kept.
    void KeepLive();
    // Leaves the engine's cursor: its row is kept and it is closed, so another request can go.
    void Settle();
    void Forget();
    // Steps the forward cursor, chaining the next block of a limited read.
    bool StepCursor();
    // Starts reading forward at the first row after (or at) `key`; false when there is none.
    bool SeekForward(std::string_view key, bool orEqual);
    // Reads the block of rows before the first one kept; returns how many came.
    std::int64_t LoadBefore();
    // Puts the rows of a descending read in front of those kept; returns how many came.
    std::int64_t KeepBefore(TResultCursor& descending);
    bool LoadLast();
    void TrimBack();
    void Known(std::int64_t recNo) { recNo_ = recNo; }
    void Step(int by) {
        if (recNo_ >= 0) recNo_ += by;
    }
    // The first order column's smallest and largest values, for estimating places.
    bool LoadRange();
    double Estimate(std::string_view key) const;

    TKeysetQuery query_;
    const TConnection& connection_;
    TCursorOpener open_;
    std::vector<TColumnInfo> columns_;
    std::vector<TColumnInfo> keyColumns_;

    // Rows next to each other in the order, ascending.
    std::deque<std::string> rows_;
    std::size_t bytes_ = 0;
    bool startKnown_ = false;  // rows_ (or the live row) begins with the first row
    bool endKnown_ = false;    // rows_ ends with the last row
    // The engine's cursor: its current row is the live row when live_, else rows_.back().
    std::unique_ptr<TResultCursor> cursor_;
    std::unique_ptr<TResultCursor> first_;
    bool live_ = false;
    std::size_t cur_ = 0;           // the current row in rows_ when not live_
    std::int64_t blockLeft_ = -1;   // rows left in a limited read; -1 unlimited
    std::int64_t blockSize_ = 0;
    int streak_ = 0;                // Next moves in a row
    std::int64_t recNo_ = -1;       // of the current row; -1 unknown
    std::int64_t count_ = -1;       // rows in all; -1 unknown

    bool rangeLoaded_ = false;
    bool rangeUsable_ = false;
    std::string rangeLow_, rangeHigh_;  // stored-row form of one value each
};

}  // namespace kestrow
