/*
 * Keeps a window of rows read from the dataset around its current record and serves it to the grid
 * as a table model, one column per field. The data source's state, data and scroll signals drive
 * it. A scroll to a record already held only moves the active row, and a single step past either
 * edge of the window adds one row. Any other change reads the window anew through Read, which
 * seeds it from the anchor or the current record, fills it to capacity_ with a TWalk, and puts the
 * cursor back. reading_ makes the model ignore the signals its own moves raise, and while updates
 * are suspended a signal only sets stale_, so that resuming reads once.
 */
#include "db_grid_model.h"

#include <QBrush>
#include <QFont>
#include <QLocale>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <utility>

#include "generate/errors.h"

namespace kestrow {

namespace {

// The most characters a cell shows of its text.
constexpr qsizetype kShownLength = 1000;

// The value typed into a cell, for the field's type; an empty text is no value.
TFieldValue ValueFromText(const TField& field, const QString& text, const TCellDateText& dates) {
    // Checked before trimming, so a text of spaces goes on: a string field stores it as it stands,
    // and a number fails to read.
    if (text.isEmpty()) return {};
    const TFormatSettings& settings = field.DataSet().TextFormats().Settings();
    QString number = text.trimmed();
    number.replace(QString::fromStdString(settings.DecimalSeparator), QStringLiteral("."));
    bool ok = false;
    switch (ValueKindOf(field.DataType())) {
        case TValueKind::Bytes:
            // A string field stores the text exactly as typed, spaces included, as UTF-8 bytes.
            return text.toStdString();
        case TValueKind::DateTime: {
            TFieldData held;
            // The date reader gets the field's present value when the field holds one, and null
            // when it is empty.
            const bool holds = field.ReadData(held);
            return dates.Read(text, field.DataType(), holds ? &held.dateTime : nullptr);
        }
        case TValueKind::Real: {
            const double real = number.toDouble(&ok);
            if (ok) return real;
            break;
        }
        case TValueKind::Integer:
            // Booleans fall under the integer kind here. Only true or false (in any case) and 1 or
            // 0 are taken; anything else ends at the throw below.
            if (field.DataType() == TFieldType::ftBoolean) {
                const QString word = number.toLower();
                if (word == "true" || word == "1") return true;
                if (word == "false" || word == "0") return false;
            } else if (field.DataType() == TFieldType::ftBCD) {
                const double real = number.toDouble(&ok);
                // BCD values are held as integers in ten-thousandths, rounded half away from zero:
                // '12.34567' gives 123456.7 and so 123457, and '1.5' gives 15000.
                if (ok) return TBcdValue{static_cast<std::int64_t>(std::llround(real * 10000))};
            } else {
                // A fraction such as '1.5', or a number beyond the 64-bit range, fails here rather
                // than being cut.
                const qlonglong integer = number.toLongLong(&ok);
                if (ok) return static_cast<std::int64_t>(integer);
            }
            break;
    }
    // Each text that no branch above could read arrives here, after its case breaks.
    ThrowInvalidCellValue(text);
}

// Makes the marked record current; false when it is gone (deleted since it was read).
bool GoToMark(TDataSet& dataSet, const std::string& mark) {
    try {
        dataSet.ReturnToMark(TBookmark{mark});
        return true;
    } catch (const EDatabaseError&) {
        return false;
    }
}

// The active row's header: 'I' while the record is edited, '*' while it is inserted, and an arrow
// character in any other state.
QString IndicatorOf(TDataSetState state) {
    switch (state) {
        case TDataSetState::dsEdit:
            return QStringLiteral("I");
        case TDataSetState::dsInsert:
            return QStringLiteral("*");
        default:
            return QString(QChar(0x25B6));
    }
}

}  // namespace

// The signals are connected before the first read, and OnDataChanged then takes the field list and
// the rows, so the model holds rows as soon as it exists.
TDBGridModel::TDBGridModel(TDataSource& source, QObject* parent)
    : QAbstractTableModel(parent), source_(&source) {
    connect(&source, &TDataSource::stateChanged, this, &TDBGridModel::OnStateChanged);
    connect(&source, &TDataSource::dataChanged, this, &TDBGridModel::OnDataChanged);
    connect(&source, &TDataSource::scrolled, this, &TDBGridModel::OnScrolled);
    OnDataChanged();
}

// A closed dataset counts as none, so every caller treats it as a grid without rows.
TDataSet* TDBGridModel::ActiveDataSet() const {
    TDataSet* dataSet = source_ ? source_->DataSet() : nullptr;
    return dataSet != nullptr && dataSet->Active() ? dataSet : nullptr;
}

int TDBGridModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TDBGridModel::columnCount(const QModelIndex& parent) const {
    // Columns come from titles_, which changes only in OnDataChanged's reset, not from the
    // dataset's field count at the moment of asking.
    return parent.isValid() ? 0 : static_cast<int>(titles_.size());
}

QString TDBGridModel::BlobText(std::size_t size) {
    // Grouped the same way whatever the user's locale, as the rest of the cell's text is fixed.
    QLocale grouped = QLocale::c();
    // The C locale leaves out group separators by default, and resetting the options puts them
    // back: 1234567 reads '(BLOB, 1,234,567 bytes)'.
    grouped.setNumberOptions(QLocale::DefaultNumberOptions);
    return QStringLiteral("(BLOB, %1 bytes)").arg(grouped.toString(static_cast<qulonglong>(size)));
}

QColor TDBGridModel::RefusedBackground() {
    // The same tint marks both the cells and the row header of a refused row.
    return QColor(255, 221, 214);
}

QVariant TDBGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    // at() throws for a row beyond those held rather than reading past them.
    const Row& row = rows_.at(static_cast<std::size_t>(index.row()));
    const auto column = static_cast<std::size_t>(index.column());
    // row.nulls lists the numbers of the columns without a value; the roles below all depend on
    // this one flag.
    const bool null =
        std::find(row.nulls.begin(), row.nulls.end(), index.column()) != row.nulls.end();
    switch (role) {
        case Qt::DisplayRole:
            // A null cell shows NullText; a filled cell falls through to its text after the
            // switch.
            if (null) return NullText();
            break;
        case Qt::BackgroundRole:
            // A refusal tints every cell of the row, not just one.
            if (row.refused.isEmpty()) return {};
            return QVariant::fromValue(QBrush(RefusedBackground()));
        case Qt::ToolTipRole:
            return row.refused.isEmpty() ? QVariant() : QVariant(row.refused);
        case Qt::EditRole:
            break;
        case Qt::ForegroundRole:
            return null ? QVariant(QBrush(Qt::gray)) : QVariant();
        case Qt::FontRole:
            if (null) {
                QFont italic;
                italic.setItalic(true);
                return italic;
            }
            return {};
        default:
            return {};
    }
    // editTexts is sized only when some column of the row has an edit text of its own, and its
    // other entries stay null. A cut-short string, or a date with its year in full, is edited from
    // here; every other cell is edited from the text shown.
    if (role == Qt::EditRole && column < row.editTexts.size() && !row.editTexts[column].isNull()) {
        return row.editTexts[column];
    }
    return row.texts.at(column);
}

QVariant TDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The row header repeats its row's refusal as tip and tint, for every row held, the active one
    // included.
    if (orientation == Qt::Vertical && (role == Qt::ToolTipRole || role == Qt::BackgroundRole) &&
        section >= 0 && section < rowCount()) {
        const QString& refused = rows_[static_cast<std::size_t>(section)].refused;
        if (refused.isEmpty()) return {};
        if (role == Qt::ToolTipRole) return refused;
        return QVariant::fromValue(QBrush(RefusedBackground()));
    }
    // Beyond the tip and tint above, the headers answer only DisplayRole.
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) {
        return section < columnCount() ? titles_[static_cast<std::size_t>(section)] : QVariant();
    }
    if (section < 0 || section >= rowCount() || source_ == nullptr) return QString();
    // The active row shows the dataset's state, and this takes the place of a refusal mark on the
    // same row.
    if (section == activeRow_) return IndicatorOf(source_->State());
    return rows_[static_cast<std::size_t>(section)].refused.isEmpty() ? QString()
                                                                      : RefusedIndicator();
}

Qt::ItemFlags TDBGridModel::flags(const QModelIndex& index) const {
    // For a valid index the base flags keep the cell selectable and enabled; only editability is
    // decided here.
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    const TDataSet* dataSet = ActiveDataSet();
    // A cell is editable only when the dataset can be changed, its field is not read-only and it
    // is not binary. A binary cell shows just its size, so there is no text to edit.
    if (index.isValid() && dataSet != nullptr && dataSet->CanModify() &&
        !dataSet->Fields(index.column()).ReadOnly() &&
        !IsBinaryType(dataSet->Fields(index.column()).DataType())) {
        flags |= Qt::ItemIsEditable;
    }
    return flags;
}

bool TDBGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TDataSet* dataSet = ActiveDataSet();
    if (!index.isValid() || role != Qt::EditRole || dataSet == nullptr) return false;
    const QString text = value.toString();
    // Closing an editor on an unchanged text leaves the dataset untouched, so opening a cell never
    // puts the record into edit state.
    if (text == data(index, Qt::EditRole).toString()) return false;
    const auto row = static_cast<std::size_t>(index.row());
    // The block runs through the hooks, and Run's result is returned as whether the value was
    // stored.
    const bool stored = hooks_->Run([&] {
        TField& field = dataSet->Fields(index.column());
        const std::vector<int>& notText = rows_.at(row).notText;
        if (std::find(notText.begin(), notText.end(), index.column()) != notText.end()) {
            // The editor shows such bytes with replacement characters; storing its text would
            // change them.
            throw EDatabaseError(
                FormatMessage("Field '%s' holds bytes that are not text; it cannot be edited here",
                              field.FieldName()));
        }
        // A cell of another row first moves the cursor to that row's record by its bookmark, so
        // that Edit and SetValue act on that record.
        if (index.row() != activeRow_) dataSet->ReturnToMark(TBookmark{rows_.at(row).mark});
        // The text is read before Edit, so a text that cannot be read throws while the record is
        // still in browse state and unchanged.
        const TFieldValue typed = ValueFromText(field, text, CellDates(*dataSet));
        dataSet->Edit();
        field.SetValue(typed);
    });
    // Done whether or not storing succeeded: the active row then shows what the dataset holds, not
    // the text the user typed.
    RefreshActiveRow();
    return stored;
}

void TDBGridModel::SetCapacity(int rows) {
    // A window never holds fewer than one row.
    rows = std::max(rows, 1);
    if (rows == capacity_) return;
    const bool grows = rows > capacity_;
    capacity_ = rows;
    // Growing reads the added rows from the dataset; shrinking only drops rows already held.
    if (grows) {
        Grow();
    } else if (static_cast<int>(rows_.size()) > capacity_) {
        std::vector<Row> kept = rows_;
        int active = activeRow_;
        // Rows are dropped from the top just far enough for the active row to stay, then cut from
        // the bottom. Example: 10 rows, active 6, capacity down to 4: drop is 3, leaving 7 rows
        // with active 3, and cutting to 4 makes the active row the last one.
        const int drop = std::max(0, active - capacity_ + 1);
        kept.erase(kept.begin(), kept.begin() + drop);
        if (static_cast<int>(kept.size()) > capacity_) {
            kept.resize(static_cast<std::size_t>(capacity_));
            // Rows were cut below, so the last record is no longer known to be shown.
            endShown_ = false;
        }
        if (drop > 0) startShown_ = false;
        SetRows(std::move(kept), active - drop);
    }
}

void TDBGridModel::SetUpdatesSuspended(bool suspended) {
    if (suspended_ == suspended) return;
    suspended_ = suspended;
    if (suspended) {
        // Where the rows stood, so that they stay there if the cursor comes back near them.
        anchorBeforeSuspended_ = AnchorNow();
        return;
    }
    // The anchor is cleared whether or not it is used. The rows are read again only if a signal
    // was put off meanwhile, which set stale_.
    TAnchor before = std::exchange(anchorBeforeSuspended_, {});
    if (!stale_) return;
    stale_ = false;
    Refill(before);
}

void TDBGridModel::ShowCurrentRecord() {
    TDataSet* dataSet = ActiveDataSet();
    // With no open dataset, or an empty one, no rows are shown.
    if (dataSet == nullptr || dataSet->IsEmpty()) {
        SetRows({}, -1);
        return;
    }
    const TMark mark = dataSet->MarkRecord();
    const int row = mark ? FindRow(mark->data) : -1;
    // A record already held just becomes the active row, and its texts are read again.
    if (row >= 0) {
        SetActiveRow(row);
        RefreshActiveRow();
        return;
    }
    // Otherwise the window shrinks to this one record, read without moving the cursor, with the
    // dataset's end flags as they are now.
    startShown_ = dataSet->AtStart();
    endShown_ = dataSet->AtEnd();
    SetRows({ReadCurrent()}, 0);
}

TDBGridModel::Row TDBGridModel::ReadCurrent() {
    TDataSet& dataSet = *source_->DataSet();
    Row row;
    // A record being inserted has no bookmark yet, so its row's mark stays empty and FindRow never
    // matches it.
    const bool inserting = dataSet.State() == TDataSetState::dsInsert;
    if (!inserting) {
        if (const TMark mark = dataSet.MarkRecord()) row.mark = mark->data;
    }
    // A refusal reason the dataset holds for the record tints the row and becomes its tip.
    row.refused = QString::fromStdString(dataSet.RefusedChange());
    const auto count = static_cast<std::size_t>(dataSet.FieldCount());
    row.texts.reserve(count);
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        const TField& field = dataSet.Fields(static_cast<int>(i));
        const TFieldType type = field.DataType();
        TFieldData data;
        text.clear();
        const bool holds = field.ReadData(data);
        if (!holds) {
            // A record being inserted holds nothing yet: its cells are left blank.
            if (!inserting) row.nulls.push_back(static_cast<int>(i));
            row.texts.emplace_back();
            continue;
        }
        // A binary field's cell shows only its size and is listed in notText, so setData refuses
        // to edit it.
        if (IsBinaryType(type)) {
            row.notText.push_back(static_cast<int>(i));
            row.texts.push_back(BlobText(data.bytes.size()));
            continue;
        }
        // AppendText gives the field's text as shown; for strings the raw bytes are decoded
        // separately below for editing.
        field.AppendText(data, text);
        QString shown, edited;
        if (ValueKindOf(type) == TValueKind::Bytes) {
            // A string is edited whole, also where the text shown ends early (at a NUL, or at
            // the most a string field shows).
            QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
            edited = decoder(
                QByteArrayView(data.bytes.data(), static_cast<qsizetype>(data.bytes.size())));
            // Bytes that are not valid UTF-8 are listed in notText, and the cell keeps only the
            // text shown.
            if (decoder.hasError()) {
                row.notText.push_back(static_cast<int>(i));
                edited = QString();
            } else if (data.bytes.size() == text.size()) {
                shown = std::exchange(edited, QString());
            }
        } else if (type == TFieldType::ftDate || type == TFieldType::ftDateTime) {
            // A date is edited with its year in full.
            edited = QString::fromStdString(CellDates(dataSet).Text(type, data.dateTime));
        }
        if (shown.isNull()) shown = QString::fromStdString(text);
        if (shown.size() > kShownLength) {
            // Laying out a very long text would stall the window: the cell shows its start.
            if (edited.isNull()) edited = shown;
            qsizetype kept = kShownLength;
            // kShownLength counts UTF-16 units. If the last unit kept opens a surrogate pair, the
            // cut moves one unit earlier so that no half character shows; the ellipsis then marks
            // the cut.
            if (shown[kept - 1].isHighSurrogate()) --kept;
            shown.truncate(kept);
            shown += QChar(0x2026);
        }
        row.texts.push_back(std::move(shown));
        if (!edited.isNull()) {
            // The first edit text of a row sizes editTexts to one entry per field; resizing again
            // to the same count keeps the entries already set.
            row.editTexts.resize(count);
            row.editTexts[i] = std::move(edited);
        }
    }
    ++recordsRead_;
    return row;
}

const TCellDateText& TDBGridModel::CellDates(const TDataSet& dataSet) {
    const TFormatSettings& settings = dataSet.TextFormats().Settings();
    // The date reader is built on first use and rebuilt only when the dataset's format settings
    // have changed, so that it always follows the present settings.
    if (!cellDates_ || !(cellDates_->Settings() == settings)) cellDates_.emplace(settings);
    return *cellDates_;
}

int TDBGridModel::FindRow(const std::string& mark) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // An empty mark, the row of a record being inserted, never matches, not even an empty
        // search.
        if (!rows_[i].mark.empty() && rows_[i].mark == mark) return static_cast<int>(i);
    }
    return -1;
}

void TDBGridModel::OnStateChanged() {
    // Signals raised by the model's own cursor moves while reading are ignored; while suspended, a
    // change is only noted, to be read on resuming.
    if (reading_) return;
    if (suspended_) {
        stale_ = true;
        return;
    }
    TDataSet* dataSet = ActiveDataSet();
    if (dataSet == nullptr) {
        SetRows({}, -1);
    } else if (dataSet->State() == TDataSetState::dsInsert) {
        // The new record comes before the current one.
        std::vector<Row> rows = rows_;
        // With no active row, the new record goes first. One row over capacity drops the last row,
        // and the end is then no longer known to be shown.
        const int at = std::max(activeRow_, 0);
        rows.insert(rows.begin() + at, ReadCurrent());
        if (static_cast<int>(rows.size()) > capacity_) {
            rows.pop_back();
            endShown_ = false;
        }
        SetRows(std::move(rows), at);
    } else if (activeRow_ >= 0) {
        // Any other state change, such as to edit or back to browse, only changes the active row's
        // indicator.
        emit headerDataChanged(Qt::Vertical, activeRow_, activeRow_);
    }
}

void TDBGridModel::OnDataChanged() {
    if (reading_) return;
    if (suspended_) {
        stale_ = true;
        return;
    }
    std::vector<QString> titles;
    if (TDataSet* dataSet = ActiveDataSet()) {
        for (int i = 0; i < dataSet->FieldCount(); ++i) {
            titles.push_back(QString::fromStdString(dataSet->Fields(i).FieldName()));
        }
    }
    // A new field list resets everything, rows included, before the rows are read, and
    // columnsChanged tells listeners the columns are new. An unchanged list keeps the rows until
    // Refill replaces them.
    if (titles != titles_) {
        beginResetModel();
        titles_ = std::move(titles);
        rows_.clear();
        activeRow_ = -1;
        endResetModel();
        emit columnsChanged();
    }
    // After a reset rows_ is empty, so the anchor is empty too and the window is read from the
    // current record.
    Refill(AnchorNow());
}

void TDBGridModel::OnScrolled() {
    // The expected move is taken and cleared before any return, so a move noted for one scroll is
    // never applied to a later one.
    const TMove expected = std::exchange(expected_, TMove::kUnknown);
    if (reading_) return;
    if (suspended_) {
        stale_ = true;
        return;
    }
    TDataSet* dataSet = ActiveDataSet();
    // Outside browse state the cursor is not moved to read rows: only the active row is read
    // again.
    if (dataSet == nullptr || dataSet->State() != TDataSetState::dsBrowse) {
        RefreshActiveRow();
        return;
    }
    const TMark mark = dataSet->MarkRecord();
    const int found = mark ? FindRow(mark->data) : -1;
    const int last = static_cast<int>(rows_.size()) - 1;
    if (found >= 0) {
        SetActiveRow(found);
        RefreshActiveRow();
    } else if (mark && expected == TMove::kForward && activeRow_ == last && last >= 0) {
        std::vector<Row> rows = rows_;
        rows.push_back(ReadCurrent());
        const int drop = std::max(0, static_cast<int>(rows.size()) - capacity_);
        rows.erase(rows.begin(), rows.begin() + drop);
        if (drop > 0) startShown_ = false;
        endShown_ = false;
        // The new row's place is taken before the rows are handed over: the order in which a
        // call's arguments are evaluated is the compiler's choice.
        const int active = static_cast<int>(rows.size()) - 1;
        SetRows(std::move(rows), active);
    } else if (mark && expected == TMove::kBackward && activeRow_ == 0 && !rows_.empty()) {
        std::vector<Row> rows = rows_;
        rows.insert(rows.begin(), ReadCurrent());
        if (static_cast<int>(rows.size()) > capacity_) {
            rows.pop_back();
            endShown_ = false;
        }
        startShown_ = dataSet->AtStart();
        SetRows(std::move(rows), 0);
    } else {
        // Any other move reads the window again; a jump starts it at the current record without
        // looking next to the old window.
        Follow(expected == TMove::kJump);
    }
}

TDBGridModel::TAnchor TDBGridModel::AnchorNow() const {
    TAnchor anchor;
    // The first row is the anchor unless the active row is the first one; the mark then stays
    // empty and Refill starts the window at the current record.
    if (!rows_.empty() && activeRow_ != 0) anchor.mark = rows_.front().mark;
    anchor.atStart = startShown_;
    return anchor;
}

// The cursor's moves while the window is read. As long as the cursor only steps, the walk knows
// where it stands, counted in records from the current one: a row next to it is then one step
// away, the cursor's own row none, and only a row farther off takes a seek to its bookmark.
class TDBGridModel::TWalk {
  public:
    explicit TWalk(TDataSet& dataSet)
        : dataSet_(dataSet), atStart_(dataSet.AtStart()), atEnd_(dataSet.AtEnd()) {}

    // One record on (back); false, the cursor staying where it was, at the end (start).
    bool Step(bool forward) {
        moved_ = true;
        forward ? dataSet_.MoveNext() : dataSet_.MovePrior();
        // A move that raises the end flag for its direction counts as no step, and at_ stays as it
        // was.
        if (forward ? dataSet_.AtEnd() : dataSet_.AtStart()) return false;
        if (at_) *at_ += forward ? 1 : -1;
        return true;
    }
    // Makes current the record `offset` records from the current one, marked `mark`.
    void GoTo(int offset, const std::string& mark) {
        // Already there: no move. One record away: a step, which needs no bookmark. When that step
        // hits an end, or the offset is farther or unknown, the bookmark is used.
        if (at_ == offset) return;
        if (at_ && std::abs(*at_ - offset) == 1 && Step(offset > *at_)) return;
        moved_ = true;
        dataSet_.ReturnToMark(TBookmark{mark});
        at_ = offset;
    }
    // Makes the marked record current, wherever it stands; false when it is gone.
    bool Seek(const std::string& mark) {
        moved_ = true;
        // After a seek the cursor's offset is unknown until Found; a failed seek leaves it unknown
        // too, so the next GoTo goes back by bookmark.
        at_.reset();
        return GoToMark(dataSet_, mark);
    }
    // The cursor has come to the current record.
    void Found() { at_ = 0; }
    // Back on the current record (marked `current`), with the end flags it had.
    void Restore(const std::string& current) {
        // A walk that never moved leaves the cursor and its flags as they are.
        if (!moved_) return;
        if (atStart_) {
            // A cursor that started at the start goes back by MoveFirst, which sets the start flag
            // again; this is skipped only when the walk already stands there with the flag set.
            if (at_ != 0 || !dataSet_.AtStart()) dataSet_.MoveFirst();
            return;
        }
        GoTo(0, current);
        // At the last record MoveNext raises the end flag without leaving it, so the cursor gets
        // back the flag it had.
        if (atEnd_ && !dataSet_.AtEnd()) dataSet_.MoveNext();
    }

  private:
    TDataSet& dataSet_;
    // The end flags the cursor had when the walk began.
    const bool atStart_;
    const bool atEnd_;
    // The cursor's offset in records from the record current when the walk began; empty when a
    // seek has made it unknown.
    std::optional<int> at_ = 0;
    bool moved_ = false;
};

void TDBGridModel::Refill(const TAnchor& anchor) {
    Read([&](TWalk& walk, TWindow& window) { SeedFromAnchor(walk, anchor, window); });
}

void TDBGridModel::Follow(bool far) {
    Read([&](TWalk& walk, TWindow& window) { SeedFollowing(walk, far, window); });
}

void TDBGridModel::Grow() {
    if (suspended_) {
        stale_ = true;
        return;
    }
    // No rows yet (a new field list whose rows are about to be read) or none to show.
    if (rows_.empty()) return;
    // If the active row still holds the current record, the rows held seed the window as they are
    // and Fill only reads rows into the room added. Otherwise the window is read anew from the
    // current record.
    Read([&](TWalk& walk, TWindow& window) {
        const TMark current = source_->DataSet()->MarkRecord();
        const bool held = activeRow_ >= 0 && current &&
                          rows_[static_cast<std::size_t>(activeRow_)].mark == current->data;
        if (!held) {
            SeedFromAnchor(walk, {}, window);
            return;
        }
        window = {rows_, activeRow_, startShown_, endShown_};
    });
}

void TDBGridModel::Read(const std::function<void(TWalk&, TWindow&)>& seed) {
    TDataSet* dataSet = ActiveDataSet();
    if (dataSet == nullptr || dataSet->IsEmpty()) {
        SetRows({}, -1);
        return;
    }
    if (dataSet->State() != TDataSetState::dsBrowse) {
        // Moving now would post the record being changed: only that record is read again.
        RefreshActiveRow();
        return;
    }
    TWindow window;
    // reading_ is set before any move, so the scrolls the walk raises are not taken for the
    // user's.
    reading_ = true;
    // The current mark and end flags are taken before any move, for putting the cursor back if the
    // read fails.
    const TMark current = dataSet->MarkRecord();
    const bool atStart = dataSet->AtStart();
    const bool atEnd = dataSet->AtEnd();
    hooks_->Run([&] {
        // A record without a bookmark is not walked; the empty window then falls back to the
        // current record alone below.
        if (!current) return;
        TWalk walk(*dataSet);
        try {
            seed(walk, window);
            Fill(walk, window);
            walk.Restore(current->data);
        } catch (...) {
            // A failed read keeps none of its rows. The cursor goes back to its record in a block
            // of its own, so that a failure there is reported on its own, and the first error is
            // then passed on.
            window = {};
            // Back to the record that was current, with the same end flags.
            hooks_->Run([&] {
                if (atStart) {
                    dataSet->MoveFirst();
                } else {
                    dataSet->ReturnToMark(current);
                }
                if (atEnd) dataSet->MoveNext();
            });
            throw;
        }
    });
    reading_ = false;
    if (window.rows.empty()) {
        // An empty window, from nothing walked or a failed read, shows just the current record
        // with the end flags it had.
        window = {{ReadCurrent()}, 0, atStart, atEnd};
    }
    startShown_ = window.start;
    endShown_ = window.end;
    SetRows(std::move(window.rows), window.active);
}

void TDBGridModel::SeedFromAnchor(TWalk& walk, const TAnchor& anchor, TWindow& window) {
    TDataSet& dataSet = *source_->DataSet();
    const std::string current = dataSet.MarkRecord().value_or(TBookmark{}).data;
    window.start = dataSet.AtStart();
    window.end = dataSet.AtEnd();
    // The anchor is used only when it is not the current record, the cursor is at neither end and
    // the anchor's record still exists; otherwise the window starts at the current record.
    if (!anchor.mark.empty() && anchor.mark != current && !window.start && !window.end &&
        walk.Seek(anchor.mark)) {
        // The records may stand in another order now: the anchor is still the first record
        // only when there is none before it.
        bool anchorAtStart = anchor.atStart;
        // One step back tests whether a record comes before the anchor; if one does, the step
        // forward returns to the anchor.
        if (anchorAtStart && walk.Step(false)) {
            anchorAtStart = false;
            walk.Step(true);
        }
        // From the anchor, rows are read forward, up to twice the capacity, looking for the
        // current record.
        for (int i = 0; i < 2 * capacity_; ++i) {
            window.rows.push_back(ReadCurrent());
            if (window.rows.back().mark == current) {
                window.active = i;
                walk.Found();
                break;
            }
            if (!walk.Step(true)) break;
        }
        if (window.active >= 0) {
            // Rows above are dropped until the current record fits: found at i = 7 with capacity
            // 5, 3 rows are dropped and it becomes row 4, the last.
            const int drop = std::max(0, window.active - capacity_ + 1);
            window.rows.erase(window.rows.begin(), window.rows.begin() + drop);
            window.active -= drop;
            // The window starts at the first record only if the anchor did and no row was dropped.
            window.start = anchorAtStart && drop == 0;
            return;
        }
        // Too far from the anchor: the current record opens the window.
        window.rows.clear();
    }
    // Also reached after a failed seek, where the walk's offset is unknown and the bookmark brings
    // the cursor back.
    walk.GoTo(0, current);
    window.rows.push_back(ReadCurrent());
    window.active = 0;
}

void TDBGridModel::SeedFollowing(TWalk& walk, bool far, TWindow& window) {
    TDataSet& dataSet = *source_->DataSet();
    window.start = dataSet.AtStart();
    window.end = dataSet.AtEnd();
    Row row = ReadCurrent();
    const int last = static_cast<int>(rows_.size()) - 1;
    // The first record not shown past the last row (before the first) is one step from it.
    const bool below = last >= 0 && activeRow_ == last;
    // With a single row held only below is true, so the record before the current one is the one
    // looked at.
    const bool above = last >= 0 && activeRow_ == 0 && !below;
    // A jump, an end reached, or an active row that was not at an edge leaves no neighbour to look
    // for: the window starts with the current record alone.
    if (far || window.start || window.end || !(below || above)) {
        window.rows.push_back(std::move(row));
        window.active = 0;
        return;
    }
    // The step goes toward the old window: forward when it lies after the current record, back
    // when before. If it hits an end, no record lies that way, and the current record is the last
    // (or first) one.
    if (!walk.Step(above)) {
        (above ? window.end : window.start) = true;
        window.rows.push_back(std::move(row));
        window.active = 0;
        return;
    }
    Row next = ReadCurrent();
    // The neighbour read is compared with the edge row next to the old active row.
    if (next.mark == (above ? rows_.front().mark : rows_.back().mark)) {
        // Next to the window: the record joins the rows held, which stay as they are.
        window.rows = rows_;
        if (above) {
            window.rows.insert(window.rows.begin(), std::move(row));
            window.active = 0;
            const bool cut = static_cast<int>(window.rows.size()) > capacity_;
            if (cut) window.rows.resize(static_cast<std::size_t>(capacity_));
            // The end stays shown only if no row was cut from the bottom.
            window.end = endShown_ && !cut;
        } else {
            window.rows.push_back(std::move(row));
            const int drop = std::max(0, static_cast<int>(window.rows.size()) - capacity_);
            window.rows.erase(window.rows.begin(), window.rows.begin() + drop);
            window.active = static_cast<int>(window.rows.size()) - 1;
            // The start stays shown only if no row was dropped from the top.
            window.start = startShown_ && drop == 0;
        }
        return;
    }
    // Farther off: the record read on the way is shown next to the current one.
    if (above) {
        window.rows = {std::move(row), std::move(next)};
        window.active = 0;
    } else {
        window.rows = {std::move(next), std::move(row)};
        window.active = 1;
    }
}

void TDBGridModel::Fill(TWalk& walk, TWindow& window) {
    const auto size = [&window] { return static_cast<int>(window.rows.size()); };
    while (!window.end && size() < capacity_) {
        // Each forward step starts from the last row, whose offset from the current record is size
        // - 1 - active. The walk usually stands there already, so rows are read one step at a time
        // with no seek: one row, active 0, gives offset 0, a step, then offset 1, another step.
        walk.GoTo(size() - 1 - window.active, window.rows.back().mark);
        if (!walk.Step(true)) {
            window.end = true;
            break;
        }
        window.rows.push_back(ReadCurrent());
    }
    // Near the end, the records before the first row fill the window, so that it ends at the
    // last record instead of leaving blank rows below it.
    while (!window.start && size() < capacity_) {
        // Back to the first row at offset -active; after the forward pass this is usually a seek,
        // and each step back from there is again one record.
        walk.GoTo(-window.active, window.rows.front().mark);
        if (!walk.Step(false)) {
            window.start = true;
            break;
        }
        window.rows.insert(window.rows.begin(), ReadCurrent());
        ++window.active;
    }
}

void TDBGridModel::SetRows(std::vector<Row> rows, int active) {
    // Every change of rows is a full model reset, followed by activeRowChanged.
    beginResetModel();
    rows_ = std::move(rows);
    // No rows means no active row, whatever was asked.
    activeRow_ = rows_.empty() ? -1 : active;
    endResetModel();
    emit activeRowChanged();
}

void TDBGridModel::RefreshActiveRow() {
    TDataSet* dataSet = ActiveDataSet();
    // Nothing to refresh without an active row; the active row is taken to hold the current
    // record.
    if (dataSet == nullptr || activeRow_ < 0 || dataSet->IsEmpty()) return;
    Row& row = rows_[static_cast<std::size_t>(activeRow_)];
    Row fresh = ReadCurrent();
    // The row keeps the mark it was read with, except while a record is inserted, whose row has
    // none.
    if (dataSet->State() != TDataSetState::dsInsert) fresh.mark = row.mark;
    row = std::move(fresh);
    // The cells and the row header are both repainted, the header for the state indicator and the
    // refusal mark.
    emit dataChanged(index(activeRow_, 0), index(activeRow_, columnCount() - 1));
    emit headerDataChanged(Qt::Vertical, activeRow_, activeRow_);
}

void TDBGridModel::SetActiveRow(int row) {
    if (row == activeRow_) return;
    const int previous = activeRow_;
    activeRow_ = row;
    // Only the old row's header is repainted here; the callers follow with RefreshActiveRow, which
    // repaints the new one.
    if (previous >= 0) emit headerDataChanged(Qt::Vertical, previous, previous);
    emit activeRowChanged();
}

}  // namespace kestrow
