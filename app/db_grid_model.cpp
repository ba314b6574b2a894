#include "db_grid_model.h"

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
    if (text.isEmpty()) return {};
    const TFormatSettings& settings = field.DataSet().TextFormats().Settings();
    QString number = text.trimmed();
    number.replace(QString::fromStdString(settings.DecimalSeparator), QStringLiteral("."));
    bool ok = false;
    switch (ValueKindOf(field.DataType())) {
        case TValueKind::Bytes:
            return text.toStdString();
        case TValueKind::DateTime: {
            TFieldData held;
            const bool holds = field.ReadData(held);
            return dates.Read(text, field.DataType(), holds ? &held.dateTime : nullptr);
        }
        case TValueKind::Real: {
            const double real = number.toDouble(&ok);
            if (ok) return real;
            break;
        }
        case TValueKind::Integer:
            if (field.DataType() == TFieldType::ftBoolean) {
                const QString word = number.toLower();
                if (word == "true" || word == "1") return true;
                if (word == "false" || word == "0") return false;
            } else if (field.DataType() == TFieldType::ftBCD) {
                const double real = number.toDouble(&ok);
                if (ok) return TBcdValue{static_cast<std::int64_t>(std::llround(real * 10000))};
            } else {
                const qlonglong integer = number.toLongLong(&ok);
                if (ok) return static_cast<std::int64_t>(integer);
            }
            break;
    }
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

TDBGridModel::TDBGridModel(TDataSource& source, QObject* parent)
    : QAbstractTableModel(parent), source_(&source) {
    connect(&source, &TDataSource::stateChanged, this, &TDBGridModel::OnStateChanged);
    connect(&source, &TDataSource::dataChanged, this, &TDBGridModel::OnDataChanged);
    connect(&source, &TDataSource::scrolled, this, &TDBGridModel::OnScrolled);
    OnDataChanged();
}

TDataSet* TDBGridModel::ActiveDataSet() const {
    TDataSet* dataSet = source_ ? source_->DataSet() : nullptr;
    return dataSet != nullptr && dataSet->Active() ? dataSet : nullptr;
}

int TDBGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TDBGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(titles_.size());
}

QVariant TDBGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    const Row& row = rows_.at(static_cast<std::size_t>(index.row()));
    const auto column = static_cast<std::size_t>(index.column());
    if (role == Qt::EditRole && column < row.editTexts.size() && !row.editTexts[column].isNull()) {
        return row.editTexts[column];
    }
    return row.texts.at(column);
}

QVariant TDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) {
        return section < columnCount() ? titles_[static_cast<std::size_t>(section)] : QVariant();
    }
    if (section != activeRow_ || source_ == nullptr) return QString();
    return IndicatorOf(source_->State());
}

Qt::ItemFlags TDBGridModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    const TDataSet* dataSet = ActiveDataSet();
    if (index.isValid() && dataSet != nullptr && dataSet->CanModify() &&
        !dataSet->Fields(index.column()).ReadOnly()) {
        flags |= Qt::ItemIsEditable;
    }
    return flags;
}

bool TDBGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TDataSet* dataSet = ActiveDataSet();
    if (!index.isValid() || role != Qt::EditRole || dataSet == nullptr) return false;
    const QString text = value.toString();
    if (text == data(index, Qt::EditRole).toString()) return false;
    const auto row = static_cast<std::size_t>(index.row());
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
        if (index.row() != activeRow_) dataSet->ReturnToMark(TBookmark{rows_.at(row).mark});
        const TFieldValue typed = ValueFromText(field, text, CellDates(*dataSet));
        dataSet->Edit();
        field.SetValue(typed);
    });
    RefreshActiveRow();
    return stored;
}

void TDBGridModel::SetCapacity(int rows) {
    rows = std::max(rows, 1);
    if (rows == capacity_) return;
    const bool grows = rows > capacity_;
    capacity_ = rows;
    if (grows) {
        Refill(AnchorNow());
    } else if (static_cast<int>(rows_.size()) > capacity_) {
        std::vector<Row> kept = rows_;
        int active = activeRow_;
        const int drop = std::max(0, active - capacity_ + 1);
        kept.erase(kept.begin(), kept.begin() + drop);
        if (static_cast<int>(kept.size()) > capacity_) {
            kept.resize(static_cast<std::size_t>(capacity_));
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
    TAnchor before = std::exchange(anchorBeforeSuspended_, {});
    if (!stale_) return;
    stale_ = false;
    Refill(before);
}

void TDBGridModel::ShowCurrentRecord() {
    TDataSet* dataSet = ActiveDataSet();
    if (dataSet == nullptr || dataSet->IsEmpty()) {
        SetRows({}, -1);
        return;
    }
    const TMark mark = dataSet->MarkRecord();
    const int row = mark ? FindRow(mark->data) : -1;
    if (row >= 0) {
        SetActiveRow(row);
        RefreshActiveRow();
        return;
    }
    startShown_ = dataSet->AtStart();
    endShown_ = dataSet->AtEnd();
    SetRows({ReadCurrent()}, 0);
}

TDBGridModel::Row TDBGridModel::ReadCurrent() {
    TDataSet& dataSet = *source_->DataSet();
    Row row;
    if (dataSet.State() != TDataSetState::dsInsert) {
        if (const TMark mark = dataSet.MarkRecord()) row.mark = mark->data;
    }
    const auto count = static_cast<std::size_t>(dataSet.FieldCount());
    row.texts.reserve(count);
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        const TField& field = dataSet.Fields(static_cast<int>(i));
        const TFieldType type = field.DataType();
        TFieldData data;
        text.clear();
        const bool holds = field.ReadData(data);
        if (holds) field.AppendText(data, text);
        QString shown, edited;
        if (holds && ValueKindOf(type) == TValueKind::Bytes) {
            // A string is edited whole, also where the text shown ends early (at a NUL, or at
            // the most a string field shows).
            QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
            edited = decoder(
                QByteArrayView(data.bytes.data(), static_cast<qsizetype>(data.bytes.size())));
            if (decoder.hasError()) {
                row.notText.push_back(static_cast<int>(i));
                edited = QString();
            } else if (data.bytes.size() == text.size()) {
                shown = std::exchange(edited, QString());
            }
        } else if (holds && (type == TFieldType::ftDate || type == TFieldType::ftDateTime)) {
            // A date is edited with its year in full.
            edited = QString::fromStdString(CellDates(dataSet).Text(type, data.dateTime));
        }
        if (shown.isNull()) shown = QString::fromStdString(text);
        if (shown.size() > kShownLength) {
            // Laying out a very long text would stall the window: the cell shows its start.
            if (edited.isNull()) edited = shown;
            qsizetype kept = kShownLength;
            if (shown[kept - 1].isHighSurrogate()) --kept;
            shown.truncate(kept);
            shown += QChar(0x2026);
        }
        row.texts.push_back(std::move(shown));
        if (!edited.isNull()) {
            row.editTexts.resize(count);
            row.editTexts[i] = std::move(edited);
        }
    }
    ++recordsRead_;
    return row;
}

const TCellDateText& TDBGridModel::CellDates(const TDataSet& dataSet) {
    const TFormatSettings& settings = dataSet.TextFormats().Settings();
    if (!cellDates_ || !(cellDates_->Settings() == settings)) cellDates_.emplace(settings);
    return *cellDates_;
}

int TDBGridModel::FindRow(const std::string& mark) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (!rows_[i].mark.empty() && rows_[i].mark == mark) return static_cast<int>(i);
    }
    return -1;
}

void TDBGridModel::OnStateChanged() {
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
        const int at = std::max(activeRow_, 0);
        rows.insert(rows.begin() + at, ReadCurrent());
        if (static_cast<int>(rows.size()) > capacity_) {
            rows.pop_back();
            endShown_ = false;
        }
        SetRows(std::move(rows), at);
    } else if (activeRow_ >= 0) {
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
    if (titles != titles_) {
        beginResetModel();
        titles_ = std::move(titles);
        rows_.clear();
        activeRow_ = -1;
        endResetModel();
    }
    Refill(AnchorNow());
}

void TDBGridModel::OnScrolled() {
    const TMove expected = std::exchange(expected_, TMove::kUnknown);
    if (reading_) return;
    if (suspended_) {
        stale_ = true;
        return;
    }
    TDataSet* dataSet = ActiveDataSet();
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
        SetRows(std::move(rows), static_cast<int>(rows.size()) - 1);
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
        Refill(AnchorNow());
    }
}

TDBGridModel::TAnchor TDBGridModel::AnchorNow() const {
    TAnchor anchor;
    if (!rows_.empty() && activeRow_ != 0) anchor.mark = rows_.front().mark;
    anchor.atStart = startShown_;
    return anchor;
}

void TDBGridModel::Refill(const TAnchor& anchor) {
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
    std::vector<Row> rows;
    int active = -1;
    reading_ = true;
    const TMark current = dataSet->MarkRecord();
    const bool atStart = dataSet->AtStart();
    const bool atEnd = dataSet->AtEnd();
    // Back to the record that was current, with the same end flags.
    const auto restore = [&] {
        if (atStart) {
            dataSet->MoveFirst();
        } else {
            dataSet->ReturnToMark(current);
        }
        if (atEnd) dataSet->MoveNext();
    };
    hooks_->Run([&] {
        bool moved = true;
        try {
            moved = ReadWindow(*dataSet, !atStart && !atEnd ? anchor : TAnchor{}, rows, active);
        } catch (...) {
            rows.clear();
            hooks_->Run(restore);
            throw;
        }
        if (moved) restore();
    });
    reading_ = false;
    if (rows.empty()) {
        startShown_ = atStart;
        endShown_ = atEnd;
        rows.push_back(ReadCurrent());
        active = 0;
    }
    SetRows(std::move(rows), active);
}

bool TDBGridModel::ReadWindow(TDataSet& dataSet, const TAnchor& anchorRow,
                              std::vector<Row>& rows, int& active) {
    bool moved = false;
    const std::string current = dataSet.MarkRecord().value_or(TBookmark{}).data;
    const std::string& anchor = anchorRow.mark;
    bool fromStart = dataSet.AtStart();
    if (!anchor.empty() && anchor != current && GoToMark(dataSet, anchor)) {
        moved = true;
        fromStart = anchorRow.atStart;
        for (int i = 0; i < 2 * capacity_; ++i) {
            rows.push_back(ReadCurrent());
            if (rows.back().mark == current) {
                active = i;
                break;
            }
            dataSet.MoveNext();
            if (dataSet.AtEnd()) break;
        }
        if (active < 0) rows.clear();
        const int drop = std::max(0, active - capacity_ + 1);
        rows.erase(rows.begin(), rows.begin() + drop);
        active -= drop;
        if (drop > 0) fromStart = false;
    }
    if (active < 0) {
        // The current record opens the window.
        fromStart = dataSet.AtStart();
        if (dataSet.MarkRecord().value_or(TBookmark{}).data != current) {
            dataSet.ReturnToMark(TBookmark{current});
            moved = true;
        }
        rows.push_back(ReadCurrent());
        active = 0;
    }
    bool end = dataSet.AtEnd();
    while (!end && static_cast<int>(rows.size()) < capacity_) {
        dataSet.MoveNext();
        moved = true;
        end = dataSet.AtEnd();
        if (!end) rows.push_back(ReadCurrent());
    }
    if (!fromStart && static_cast<int>(rows.size()) < capacity_ && !rows.front().mark.empty()) {
        // Near the end: the records before the first row fill the window, so that it ends at
        // the last record instead of leaving blank rows below it.
        if (dataSet.MarkRecord().value_or(TBookmark{}).data != rows.front().mark) {
            dataSet.ReturnToMark(TBookmark{rows.front().mark});
        }
        moved = true;
        while (static_cast<int>(rows.size()) < capacity_) {
            dataSet.MovePrior();
            if (dataSet.AtStart()) break;
            rows.insert(rows.begin(), ReadCurrent());
            ++active;
        }
        fromStart = dataSet.AtStart();
    }
    startShown_ = fromStart;
    endShown_ = end;
    return moved;
}

void TDBGridModel::SetRows(std::vector<Row> rows, int active) {
    beginResetModel();
    rows_ = std::move(rows);
    activeRow_ = rows_.empty() ? -1 : active;
    endResetModel();
    emit activeRowChanged();
}

void TDBGridModel::RefreshActiveRow() {
    TDataSet* dataSet = ActiveDataSet();
    if (dataSet == nullptr || activeRow_ < 0 || dataSet->IsEmpty()) return;
    Row& row = rows_[static_cast<std::size_t>(activeRow_)];
    Row fresh = ReadCurrent();
    if (dataSet->State() != TDataSetState::dsInsert) fresh.mark = row.mark;
    row = std::move(fresh);
    emit dataChanged(index(activeRow_, 0), index(activeRow_, columnCount() - 1));
    emit headerDataChanged(Qt::Vertical, activeRow_, activeRow_);
}

void TDBGridModel::SetActiveRow(int row) {
    if (row == activeRow_) return;
    const int previous = activeRow_;
    activeRow_ = row;
    if (previous >= 0) emit headerDataChanged(Qt::Vertical, previous, previous);
    emit activeRowChanged();
}

}  // namespace kestrow
