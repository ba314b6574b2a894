/*
 * Walks the rows of an ordered query by keyset paging, with no offsets: each new read is a query
 * whose WHERE, built by Condition, selects the rows past the last key seen. The current row is
 * either live, still held by cursor_, or one of the encoded rows kept in rows_. Those kept rows
 * are bounded by kKeptRows and kKeptBytes and trimmed at the far end. startKnown_ and endKnown_
 * say whether rows_ reaches the true first or last row, and moves fall back to fresh queries when
 * it does not. Marks are the encoded key alone, and Place and MoveToPlace estimate a position from
 * the lowest and highest values of the first key column.
 */
#include "keyset_navigator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "generate/field_convert.h"
#include "sources/engine/stored_row.h"

namespace kestrow {

namespace {

// Rows read backward at a time, and the first forward block after a seek (it doubles while the
// reading goes on, up to the largest).
constexpr std::int64_t kBackBlock = 256;
constexpr std::int64_t kFirstBlock = 64;
constexpr std::int64_t kLargestBlock = 65'536;
// Rows kept around the cursor, at most; and Next moves in a row after which a walk forward counts
// as a stream that keeps nothing.
constexpr std::size_t kKeptRows = 4096;
// 32 << 20 is 33,554,432 bytes; rows are dropped while either this limit or kKeptRows is exceeded.
constexpr std::size_t kKeptBytes = 32u << 20;
// Next counts consecutive moves in streak_; once the count reaches this, the live row is no longer
// kept.
constexpr int kKeepingStreak = 512;

// Puts a value of the first key column on one number line for interpolation. Date-times become
// milliseconds, so day 2 at 500 ms gives 172,800,500. Bytes give 0 because TextNumber places them
// instead.
double NumberOf(TValueKind kind, const TFieldData& data) {
    switch (kind) {
        case TValueKind::Integer:
            return static_cast<double>(data.integer);
        case TValueKind::Real:
            return data.real;
        case TValueKind::DateTime:
            return static_cast<double>(data.dateTime.days) * 86'400'000.0 + data.dateTime.msecs;
        case TValueKind::Bytes:
            break;
    }
    return 0;
}

// The bytes after the common start of `low` and `high` as a number, for placing texts.
double TextNumber(std::string_view text, std::size_t common) {
    double number = 0;
    double scale = 1;
    // Reads up to six bytes past the common start as base-256 fractional digits, and missing bytes
    // count as zero; with common 0, "A" gives 65/256, about 0.254.
    for (std::size_t i = common; i < common + 6; ++i) {
        scale /= 256;
        if (i < text.size()) number += static_cast<unsigned char>(text[i]) * scale;
    }
    return number;
}

std::size_t CommonStart(std::string_view a, std::string_view b) {
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
    return n;
}

}  // namespace

// The columns come from the first cursor, which is kept in first_ for First to use. Each key
// part's column index must lie within them, or at() throws.
TKeysetNavigator::TKeysetNavigator(TKeysetQuery query, const TConnection& connection,
                                   TCursorOpener open, std::unique_ptr<TResultCursor> first)
    : query_(std::move(query)),
      connection_(connection),
      open_(std::move(open)),
      columns_(first->Columns()),
      first_(std::move(first)) {
    for (const TKeyPart& part : query_.parts) {
        keyColumns_.push_back(columns_.at(static_cast<std::size_t>(part.column)));
    }
}

// Builds the same SELECT as Open, in ascending order and with no WHERE or LIMIT.
std::string TKeysetNavigator::OrderedSql(const TKeysetQuery& query) {
    std::string sql = "SELECT " + query.columns + " FROM " + query.from;
    for (std::size_t i = 0; i < query.parts.size(); ++i) {
        sql += i == 0 ? " ORDER BY " : ", ";
        sql += query.parts[i].expression;
    }
    return sql;
}

// Appends DESC to every key part when descending. A LIMIT is added only for a positive limit, so 0
// reads to the end. A null cursor from the opener becomes EDatabaseError.
std::unique_ptr<TResultCursor> TKeysetNavigator::Open(const std::string& where,
                                                      const TBoundValues& params,
                                                      bool descending, std::int64_t limit) {
    std::string sql = "SELECT " + query_.columns + " FROM " + query_.from;
    if (!where.empty()) sql += " WHERE " + where;
    for (std::size_t i = 0; i < query_.parts.size(); ++i) {
        sql += i == 0 ? " ORDER BY " : ", ";
        sql += query_.parts[i].expression;
        if (descending) sql += " DESC";
    }
    if (limit > 0) sql += " LIMIT " + std::to_string(limit);
    std::unique_ptr<TResultCursor> cursor = open_(sql, params);
    if (!cursor) throw EDatabaseError("Error creating cursor handle");
    return cursor;
}

TKeysetNavigator::TKey TKeysetNavigator::KeyOfCursor(TResultCursor& cursor, bool returned) const {
    TKey key;
    for (std::size_t i = 0; i < query_.parts.size(); ++i) {
        TFieldData data;
        // A returned cursor holds the key parts at columns 0 to n-1 in key order; any other cursor
        // has them at the parts' own columns.
        const int column = returned ? static_cast<int>(i) : query_.parts[i].column;
        const bool hasValue = cursor.Read(column, data);
        StoreValue(ValueKindOf(keyColumns_[i].type), hasValue, data, key);
    }
    return key;
}

TKeysetNavigator::TKey TKeysetNavigator::KeyOfRow(std::string_view row) const {
    TKey key;
    for (std::size_t i = 0; i < query_.parts.size(); ++i) {
        TFieldData data;
        const bool hasValue = ReadStoredValue(row, columns_, query_.parts[i].column, data);
        StoreValue(ValueKindOf(keyColumns_[i].type), hasValue, data, key);
    }
    return key;
}

TKeysetNavigator::TKey TKeysetNavigator::CurrentKey() {
    return live_ ? KeyOfCursor(*cursor_, false) : KeyOfRow(rows_.at(cur_));
}

TBoundValues TKeysetNavigator::KeyValues(std::string_view key) const {
    TBoundValues values;
    for (std::size_t i = 0; i < keyColumns_.size(); ++i) {
        TFieldData data;
        const TFieldType type = keyColumns_[i].type;
        // Decodes the stored key, laid out by the key columns, back into bound values; a missing
        // value becomes an empty TFieldValue.
        const bool hasValue = ReadStoredValue(key, keyColumns_, static_cast<int>(i), data);
        values.push_back({type, hasValue ? ValueFromData(type, data) : TFieldValue{}});
    }
    return values;
}

// Builds WHERE text for the rows after or before key in the order's sense, optionally including
// key itself. Each bound value is pushed into params, and its placeholder is numbered by the size
// of params. For parts a and b, key (3, 5), after, no orEqual and no row values, the result is a
// >= p1 AND ((a > p2) OR (a = p3 AND b > p4)), with p1 to p4 in marking order.
std::string TKeysetNavigator::Condition(std::string_view key, bool after, bool orEqual,
                                        TBoundValues& params) const {
    const TBoundValues values = KeyValues(key);
    const std::vector<TKeyPart>& parts = query_.parts;
    const bool nullsFirst = connection_.NullsSortFirst();
    auto mark = [&](const TBoundValue& value) {
        params.push_back(value);
        return connection_.Placeholder(static_cast<int>(params.size()));
    };
    // The short form is used only when no part can be NULL and the key holds no NULL.
    const bool plain = std::all_of(parts.begin(), parts.end(),
                                   [](const TKeyPart& part) { return !part.nullable; }) &&
                       std::none_of(values.begin(), values.end(), [](const TBoundValue& value) {
                           return IsNullValue(value.value);
                       });
    const std::string op = std::string(after ? ">" : "<") + (orEqual ? "=" : "");
    if (plain && (parts.size() == 1 || connection_.SeeksByRowValues())) {
        // Row values compare in the order's sense and let the engine seek along its index.
        if (parts.size() == 1) return parts[0].expression + " " + op + " " + mark(values[0]);
        std::string left, right;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            left += (i == 0 ? "(" : ", ") + parts[i].expression;
            right += (i == 0 ? "(" : ", ") + mark(values[i]);
        }
        return left + ") " + op + " " + right + ")";
    }
    // NULLs take part (each engine puts them at one end, and comparing with NULL yields nothing),
    // or the engine seeks along an index only for single columns: the comparison is spelled out
    // column by column.
    auto equal = [&](std::size_t i) {
        if (IsNullValue(values[i].value)) return parts[i].expression + " IS NULL";
        return parts[i].expression + " = " + mark(values[i]);
    };
    auto beyond = [&](std::size_t i) -> std::string {
        const std::string& x = parts[i].expression;
        // Whether NULLs lie on the side the comparison goes to.
        const bool nullsBeyond = after != nullsFirst;
        // A NULL key value with NULLs beyond has nothing strictly beyond it in this column, so the
        // term is skipped. With NULLs behind, every non-NULL value lies beyond it.
        if (IsNullValue(values[i].value)) return nullsBeyond ? "" : x + " IS NOT NULL";
        std::string term = x + (after ? " > " : " < ") + mark(values[i]);
        // A nullable column must let through the NULLs on the far side, because x > value is never
        // true for them.
        if (parts[i].nullable && nullsBeyond) term = "(" + term + " OR " + x + " IS NULL)";
        return term;
    };
    // A bound on the first column alone lets the engine start along its index, where no NULL can
    // lie beyond it.
    std::string bound;
    // The bound is left out when NULLs lie beyond in a nullable first column, because it would
    // drop those rows.
    if (!IsNullValue(values[0].value) && (after == nullsFirst || !parts[0].nullable)) {
        bound = parts[0].expression + (after ? " >= " : " <= ") + mark(values[0]);
    }
    std::string where;
    for (std::size_t i = 0; i <= parts.size(); ++i) {
        // The extra last round, taken only for orEqual, adds the term in which every part equals
        // the key.
        if (i == parts.size() && !orEqual) break;
        std::string term;
        for (std::size_t j = 0; j < i; ++j) term += (term.empty() ? "" : " AND ") + equal(j);
        if (i < parts.size()) {
            const std::string last = beyond(i);
            // Keeping a skipped term would leave a bare run of equalities that matches every row
            // equal on the earlier parts, the key's own row among them.
            if (last.empty()) continue;
            term += (term.empty() ? "" : " AND ") + last;
        }
        where += (where.empty() ? "(" : " OR (") + term + ")";
    }
    // When no term survives, for example a one-part NULL key with NULLs beyond and no orEqual, 1 =
    // 0 matches no row.
    if (where.empty()) return "1 = 0";
    return bound.empty() ? where : bound + " AND (" + where + ")";
}

// Encodes the live row onto the back of rows_ and then drops rows from the front, always leaving
// at least the row just kept. Once the front row is dropped, rows_ no longer starts at the first
// row.
void TKeysetNavigator::KeepLive() {
    std::string row;
    StoreRow(*cursor_, columns_, row);
    bytes_ += row.size();
    rows_.push_back(std::move(row));
    // Far rows behind go first.
    while (rows_.size() > 1 && (rows_.size() > kKeptRows || bytes_ > kKeptBytes)) {
        bytes_ -= rows_.front().size();
        rows_.pop_front();
        startKnown_ = false;
    }
}

// Turns a live current row into the last kept one, then drops both cursors so none stays open.
void TKeysetNavigator::Settle() {
    if (live_) {
        KeepLive();
        live_ = false;
        cur_ = rows_.size() - 1;
    }
    cursor_.reset();
    first_.reset();
}

// Drops the kept rows, both cursors and all knowledge of the ends. count_, recNo_, streak_ and the
// loaded range stay as they are.
void TKeysetNavigator::Forget() {
    cursor_.reset();
    first_.reset();
    rows_.clear();
    bytes_ = 0;
    live_ = false;
    startKnown_ = endKnown_ = false;
}

// Advances cursor_ by one row. blockLeft_ counts the rows left in a limited read. A value of -1
// marks an unlimited cursor that never reopens, because the count is decremented only while
// positive.
bool TKeysetNavigator::StepCursor() {
    if (blockLeft_ == 0) {
        // The limited read is used up: the next block starts after its last row.
        const TKey key = KeyOfCursor(*cursor_, false);
        // The key is read from the row the old cursor last returned, before that cursor is
        // replaced. Block sizes then double: 64, 128, 256 and so on, up to 65,536.
        blockSize_ = std::min(blockSize_ * 2, kLargestBlock);
        TBoundValues params;
        const std::string where = Condition(key, true, false, params);
        cursor_ = Open(where, params, false, blockSize_);
        blockLeft_ = blockSize_;
    }
    if (!cursor_->Next()) return false;
    if (blockLeft_ > 0) --blockLeft_;
    return true;
}

// Opens a limited read starting just past key, or at key with orEqual, and steps onto its first
// row. If there is no row, cursor_ is dropped and the method returns false; callers set live_
// themselves.
bool TKeysetNavigator::SeekForward(std::string_view key, bool orEqual) {
    TBoundValues params;
    const std::string where = Condition(key, true, orEqual, params);
    cursor_ = Open(where, params, false, kFirstBlock);
    blockSize_ = blockLeft_ = kFirstBlock;
    if (StepCursor()) return true;
    cursor_.reset();
    return false;
}

bool TKeysetNavigator::First() {
    streak_ = 0;
    // A live row with nothing kept and the start known is already the first row.
    if (startKnown_ && rows_.empty() && live_) return true;
    if (startKnown_ && !rows_.empty()) {
        if (live_) KeepLive();
        live_ = false;
        // Keeping the live row may have let the first one go.
        if (startKnown_) {
            cur_ = 0;
            Known(0);
            return true;
        }
    }
    std::unique_ptr<TResultCursor> cursor = std::move(first_);
    Forget();
    // The cursor given at construction is used once. Later calls reopen the whole query without a
    // limit, which blockLeft_ -1 marks.
    cursor_ = cursor ? std::move(cursor) : Open("", {}, false, 0);
    blockLeft_ = -1;
    // With no row at all, both ends are known and the count is 0.
    if (!StepCursor()) {
        cursor_.reset();
        startKnown_ = endKnown_ = true;
        count_ = 0;
        Known(-1);
        return false;
    }
    live_ = startKnown_ = true;
    Known(0);
    return true;
}

// Reads the descending cursor to its end and pushes each row to the front, so rows_ stays in
// ascending order; returns how many rows were read.
std::int64_t TKeysetNavigator::KeepBefore(TResultCursor& descending) {
    std::int64_t read = 0;
    while (descending.Next()) {
        std::string row;
        StoreRow(descending, columns_, row);
        bytes_ += row.size();
        rows_.push_front(std::move(row));
        ++read;
    }
    return read;
}

// Replaces everything with the last rows, up to 256, read backward.
bool TKeysetNavigator::LoadLast() {
    Forget();
    const std::int64_t read = KeepBefore(*Open("", {}, true, kBackBlock));
    endKnown_ = true;
    // Fewer than 256 rows means the whole result fit, so its start and count are known; for
    // example, 40 rows read gives count_ 40.
    startKnown_ = read < kBackBlock;
    if (startKnown_) count_ = read;
    if (read == 0) return false;
    cur_ = rows_.size() - 1;
    return true;
}

bool TKeysetNavigator::Last() {
    streak_ = 0;
    if (endKnown_ && !rows_.empty() && !live_) {
        cur_ = rows_.size() - 1;
        Known(count_ > 0 ? count_ - 1 : -1);
        return true;
    }
    // LoadLast sets count_ only when every row fit, so a count known beforehand is put back over
    // it.
    const std::int64_t count = count_;
    if (!LoadLast()) {
        Known(-1);
        return false;
    }
    if (count > 0) count_ = count;
    Known(count_ > 0 ? count_ - 1 : -1);
    return true;
}

bool TKeysetNavigator::Next() {
    if (live_) {
        // While live, each row stepped past is kept until streak_ reaches 512 consecutive forward
        // moves. After that the walk streams, and the kept rows are cleared once.
        const bool keeping = streak_ < kKeepingStreak;
        if (keeping) {
            KeepLive();
        } else if (!rows_.empty()) {
            // A long walk forward: nothing behind is kept any more.
            rows_.clear();
            bytes_ = 0;
            startKnown_ = false;
        }
        if (StepCursor()) {
            ++streak_;
            Step(1);
            return true;
        }
        // The live row was the last one.
        cursor_.reset();
        live_ = false;
        // Stepping past the last row fixes the count at the current row number plus one, when that
        // number is known.
        if (recNo_ >= 0) count_ = recNo_ + 1;
        if (keeping) {
            endKnown_ = true;
            cur_ = rows_.size() - 1;
        } else {
            // Nothing was kept while streaming, so the tail is reloaded to give a current row
            // again, and the count and position are carried over.
            const std::int64_t recNo = recNo_;
            const std::int64_t count = count_;
            LoadLast();
            count_ = count;
            Known(recNo);
        }
        return false;
    }
    if (rows_.empty()) return false;
    ++streak_;
    if (cur_ + 1 < rows_.size()) {
        ++cur_;
        Step(1);
        return true;
    }
    if (endKnown_) return false;
    // At the back of the kept rows, cursor_ may still stand on that last row, so stepping it reads
    // the following row. Otherwise a seek past the last kept key does the same.
    const bool stepped =
        cursor_ ? StepCursor() : SeekForward(KeyOfRow(rows_.back()), false);
    if (!stepped) {
        cursor_.reset();
        endKnown_ = true;
        if (recNo_ >= 0) count_ = recNo_ + 1;
        return false;
    }
    live_ = true;
    Step(1);
    return true;
}

// Reads up to 256 rows before the first kept row and prepends them. cur_ shifts by the number
// read, so it still points at the same row; fewer than 256 means the start is reached.
std::int64_t TKeysetNavigator::LoadBefore() {
    TBoundValues params;
    const std::string where = Condition(KeyOfRow(rows_.front()), false, false, params);
    cursor_.reset();
    first_.reset();
    const std::int64_t read = KeepBefore(*Open(where, params, true, kBackBlock));
    startKnown_ = read < kBackBlock;
    cur_ += static_cast<std::size_t>(read);
    TrimBack();
    return read;
}

// Drops rows from the back while either limit is exceeded, but never the current row. Each drop
// also drops cursor_, which stood on the old last row, and clears endKnown_.
void TKeysetNavigator::TrimBack() {
    while (rows_.size() > cur_ + 1 && (rows_.size() > kKeptRows || bytes_ > kKeptBytes)) {
        bytes_ -= rows_.back().size();
        rows_.pop_back();
        endKnown_ = false;
        cursor_.reset();
    }
}

bool TKeysetNavigator::Prior() {
    streak_ = 0;
    if (live_) {
        // The live row is the first one when nothing is kept and the start is known.
        if (rows_.empty() && startKnown_) return false;
        if (rows_.empty()) {
            Settle();
        } else {
            // The cursor stays on the row it holds, now the last one kept.
            KeepLive();
            live_ = false;
            cur_ = rows_.size() - 1;
        }
    }
    if (rows_.empty()) return false;
    if (cur_ == 0) {
        // At the front of the kept rows, the block before it is loaded; finding none means the
        // current row is the first.
        if (startKnown_ || LoadBefore() == 0) {
            startKnown_ = true;
            return false;
        }
    }
    --cur_;
    Step(-1);
    return true;
}

bool TKeysetNavigator::Read(int column, TFieldData& data) {
    if (live_) return cursor_->Read(column, data);
    if (rows_.empty()) return false;
    return ReadStoredValue(rows_.at(cur_), columns_, column, data);
}

std::string TKeysetNavigator::Mark() {
    // The key alone, so that one row always has the same mark.
    return CurrentKey();
}

bool TKeysetNavigator::GotoMark(std::string_view mark) {
    const std::string_view key = mark;
    streak_ = 0;
    if ((live_ || !rows_.empty()) && CurrentKey() == key) return true;
    if (live_) {
        // The cursor stays on the row it holds, now the last one kept.
        KeepLive();
        live_ = false;
        cur_ = rows_.size() - 1;
    }
    // Among the rows kept, nearest to the current one first.
    const std::size_t here = cur_;
    for (std::size_t distance = 1; distance <= rows_.size(); ++distance) {
        // here - distance wraps around once distance passes here, and the result then fails the
        // size check, so only the forward side is searched from there on.
        for (const std::size_t at : {here - distance, here + distance}) {
            if (at >= rows_.size() || KeyOfRow(rows_[at]) != key) continue;
            Step(static_cast<int>(static_cast<std::int64_t>(at) - static_cast<std::int64_t>(here)));
            cur_ = at;
            return true;
        }
    }
    // If the row is not kept, a query runs from the key onward and only a first row with exactly
    // that key is accepted. Otherwise the method returns false, and the kept rows remain settled
    // but untouched.
    Settle();
    TBoundValues params;
    const std::string where = Condition(key, true, true, params);
    std::unique_ptr<TResultCursor> cursor = Open(where, params, false, kFirstBlock);
    if (!cursor->Next() || KeyOfCursor(*cursor, false) != key) return false;
    Forget();
    cursor_ = std::move(cursor);
    blockSize_ = kFirstBlock;
    // Next was called outside StepCursor and already read one row, so the block has 63 rows left.
    blockLeft_ = kFirstBlock - 1;
    live_ = true;
    Known(-1);
    return true;
}

std::string TKeysetNavigator::MarkOf(TResultCursor& returned) const {
    return KeyOfCursor(returned, true);
}

bool TKeysetNavigator::Refind(const std::string& mark) {
    const bool sameKey = (live_ || !rows_.empty()) && CurrentKey() == mark;
    // The position survives only if the current row already has the marked key; otherwise the
    // count is treated as unknown too.
    const std::int64_t recNo = sameKey ? recNo_ : -1;
    if (!sameKey) count_ = -1;
    Forget();
    streak_ = 0;
    // An empty mark seeks nothing. Otherwise the search includes the marked key itself.
    if (mark.empty() || !SeekForward(mark, true)) return false;
    live_ = true;
    Known(recNo);
    return true;
}

bool TKeysetNavigator::RemoveCurrent() {
    const TKey key = CurrentKey();
    const std::int64_t recNo = recNo_;
    if (count_ > 0) --count_;
    Forget();
    streak_ = 0;
    // The row after the removed key takes its place and its row number. If no row follows, the new
    // last row becomes current with a number one lower.
    if (SeekForward(key, false)) {
        live_ = true;
        Known(recNo);
        return true;
    }
    if (!LoadLast()) {
        Known(-1);
        return false;
    }
    Known(recNo > 0 ? recNo - 1 : -1);
    return true;
}

// Fetches, once, the lowest and highest non-NULL keys by the first column with two LIMIT 1
// queries. Later calls return the cached answer, even when the first attempt found no rows. The
// range is usable only when its ends differ on that column, because interpolation divides by their
// gap.
bool TKeysetNavigator::LoadRange() {
    if (rangeLoaded_) return rangeUsable_;
    rangeLoaded_ = true;
    Settle();
    // The first and the last value of the order's first column, NULLs aside.
    const std::string where = query_.parts.front().expression + " IS NOT NULL";
    for (const bool descending : {false, true}) {
        std::unique_ptr<TResultCursor> cursor = Open(where, {}, descending, 1);
        if (!cursor->Next()) return false;
        (descending ? rangeHigh_ : rangeLow_) = KeyOfCursor(*cursor, false);
    }
    TFieldData low, high;
    ReadStoredValue(rangeLow_, keyColumns_, 0, low);
    ReadStoredValue(rangeHigh_, keyColumns_, 0, high);
    const TValueKind kind = ValueKindOf(keyColumns_.front().type);
    rangeUsable_ = kind == TValueKind::Bytes ? low.bytes != high.bytes
                                             : NumberOf(kind, high) > NumberOf(kind, low);
    return rangeUsable_;
}

// Places key as a fraction between the range ends on the first column, clamped to 0..1; integers
// with low 100, high 300 and key 150 give 0.25. A NULL key sits at the end where the engine sorts
// NULLs.
double TKeysetNavigator::Estimate(std::string_view key) const {
    const TValueKind kind = ValueKindOf(keyColumns_.front().type);
    TFieldData value, low, high;
    if (!ReadStoredValue(key, keyColumns_, 0, value)) {
        return connection_.NullsSortFirst() ? 0 : 1;
    }
    ReadStoredValue(rangeLow_, keyColumns_, 0, low);
    ReadStoredValue(rangeHigh_, keyColumns_, 0, high);
    double at = 0, from = 0, to = 1;
    if (kind == TValueKind::Bytes) {
        const std::size_t common = CommonStart(low.bytes, high.bytes);
        at = TextNumber(value.bytes, common);
        from = TextNumber(low.bytes, common);
        to = TextNumber(high.bytes, common);
    } else {
        at = NumberOf(kind, value);
        from = NumberOf(kind, low);
        to = NumberOf(kind, high);
    }
    if (!(to > from)) return 0;
    return std::clamp((at - from) / (to - from), 0.0, 1.0);
}

// With both row number and count known, the place is exact: recNo_ 3 of count_ 7 gives 3/6 = 0.5,
// and a single row gives 0. Otherwise the place is estimated from the current key, with false as
// its second member.
std::optional<TRecordPlace> TKeysetNavigator::Place() {
    if (!live_ && rows_.empty()) return std::nullopt;
    if (recNo_ >= 0 && count_ > 0) {
        return TRecordPlace{count_ > 1 ? static_cast<double>(recNo_) / static_cast<double>(count_ - 1)
                                       : 0.0,
                            true};
    }
    const TKey key = CurrentKey();
    if (!LoadRange()) return std::nullopt;
    return TRecordPlace{Estimate(key), false};
}

// Interpolates a target value of the first key column at fraction between the range ends, then
// reads from the first row at or past it; integers from 100 to 300 at 0.5 give the target 200.
bool TKeysetNavigator::MoveToPlace(double fraction) {
    streak_ = 0;
    if (!LoadRange()) return First();
    const TValueKind kind = ValueKindOf(keyColumns_.front().type);
    TFieldData low, high, target;
    ReadStoredValue(rangeLow_, keyColumns_, 0, low);
    ReadStoredValue(rangeHigh_, keyColumns_, 0, high);
    std::string text;
    if (kind == TValueKind::Bytes) {
        const std::size_t common = CommonStart(low.bytes, high.bytes);
        const double from = TextNumber(low.bytes, common);
        const double to = TextNumber(high.bytes, common);
        double number = from + fraction * (to - from);
        // Text targets keep the common start and add six base-256 digits of the interpolated
        // number, reversing what TextNumber does.
        text.assign(low.bytes.substr(0, common));
        for (int i = 0; i < 6; ++i) {
            number *= 256;
            const double digit = std::floor(number);
            text.push_back(static_cast<char>(static_cast<unsigned char>(digit)));
            number -= digit;
        }
        target.bytes = text;
    } else {
        const double from = NumberOf(kind, low);
        const double at = from + fraction * (NumberOf(kind, high) - from);
        if (kind == TValueKind::Integer) target.integer = std::llround(at);
        if (kind == TValueKind::Real) target.real = at;
        if (kind == TValueKind::DateTime) {
            // Flooring the days keeps msecs non-negative: -1 ms gives day -1 and 86,399,999 ms.
            const double days = std::floor(at / 86'400'000.0);
            target.dateTime.days = static_cast<std::int32_t>(days);
            target.dateTime.msecs = static_cast<std::int32_t>(at - days * 86'400'000.0);
        }
    }
    const TFieldType type = keyColumns_.front().type;
    TBoundValues params{{type, ValueFromData(type, target)}};
    const std::string where =
        query_.parts.front().expression + " >= " + connection_.Placeholder(1);
    Forget();
    cursor_ = Open(where, params, false, kFirstBlock);
    blockSize_ = blockLeft_ = kFirstBlock;
    if (StepCursor()) {
        live_ = true;
        Known(-1);
        return true;
    }
    cursor_.reset();
    Known(-1);
    // If no row lies at or past the target, the last rows are loaded instead.
    return LoadLast();
}

}  // namespace kestrow
