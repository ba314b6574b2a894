#include "db_grid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "app/db_navigator.h"
#include "generate/datetime_text.h"
#include "generate/errors.h"

namespace kestrow {

namespace {

// Cell editors for values of any length up to kMostEdited characters: a line edit would cut its
// text at 32,767 characters, and the cut text would be stored. A longer text is not opened in an
// editor at all (laying it out on one line takes minutes and gigabytes); that is said.
class TCellDelegate : public QStyledItemDelegate {
  public:
    static constexpr qsizetype kMostEdited = 100000;

    TCellDelegate(const TDataControlHooks& hooks, QObject* parent)
        : QStyledItemDelegate(parent), hooks_(hooks) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        if (index.data(Qt::EditRole).toString().size() > kMostEdited) {
            const std::string name =
                index.model()->headerData(index.column(), Qt::Horizontal).toString().toStdString();
            hooks_.Run([&name] {
                throw EDatabaseError(FormatMessage(
                    "Field '%s' holds a text too long to be edited in the grid", name));
            });
            return nullptr;
        }
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setMaxLength(std::numeric_limits<int>::max());
        }
        return editor;
    }

  private:
    const TDataControlHooks& hooks_;
};

// Characters a value of the field takes at most when shown, for the types of fixed form; the
// text of a sample date and time of the widest form the dataset's patterns give for dates.
int DisplayWidth(const TField& field) {
    using enum TFieldType;
    switch (field.DataType()) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
            return field.Size() > 0 ? field.Size() : TDBGrid::kMostCharacters;
        case ftSmallint:
            return 6;
        case ftWord:
            return 5;
        case ftInteger:
        case ftAutoInc:
            return 11;
        case ftLargeint:
            return 15;
        case ftBoolean:
            return 5;
        case ftFloat:
        case ftCurrency:
        case ftBCD:
            return 12;
        case ftDate:
        case ftTime:
        case ftDateTime: {
            // A Wednesday in September (the longest names) at 22:58:58, two digits everywhere.
            TFieldData sample;
            sample.dateTime = {EncodeDate(2000, 9, 27), ((22 * 60 + 58) * 60 + 58) * 1000};
            std::string text;
            field.AppendText(sample, text);
            return static_cast<int>(QString::fromStdString(text).size()) + 1;
        }
        default:
            if (IsBinaryType(field.DataType())) {
                return static_cast<int>(TDBGridModel::BlobText(1 << 20).size());
            }
            return TDBGrid::kMostCharacters;
    }
}

}  // namespace

TDBGrid::TDBGrid(TDataSource& source, QWidget* parent)
    : QTableView(parent),
      source_(&source),
      model_(new TDBGridModel(source, this)),
      recordBar_(new QScrollBar(Qt::Vertical, this)) {
    model_->SetHooks(&hooks_);
    setModel(model_);
    setItemDelegate(new TCellDelegate(hooks_, this));
    setTabKeyNavigation(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows as high as a line of text, as in a classic data grid.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("WW")));
    connect(model_, &TDBGridModel::activeRowChanged, this, &TDBGrid::FollowCursor);
    connect(model_, &TDBGridModel::columnsChanged, this, [this] {
        refusalTold_ = false;
        SizeColumns();
    });
    connect(model_, &QAbstractItemModel::modelReset, this, &TDBGrid::FitColumnsToRows);
    connect(model_, &QAbstractItemModel::dataChanged, this, &TDBGrid::FitColumnsToRows);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column) {
        if (!sizing_ && column >= 0 && column < static_cast<int>(userSized_.size())) {
            userSized_[static_cast<std::size_t>(column)] = true;
        }
    });
    SizeColumns();
    recordBar_->setObjectName("recordBar");
    recordBar_->setRange(0, kBarRange);
    recordBar_->setPageStep(kBarRange / 20);
    recordBar_->setFocusPolicy(Qt::NoFocus);
    // While dragged the thumb only follows the mouse; the cursor moves once, where it is let go.
    recordBar_->setTracking(false);
    recordBar_->installEventFilter(this);
    setViewportMargins(0, 0, recordBar_->sizeHint().width(), 0);
    connect(recordBar_, &QScrollBar::actionTriggered, this, &TDBGrid::RecordBarAction);
    connect(&source, &TDataSource::scrolled, this, &TDBGrid::UpdateRecordBar);
    connect(&source, &TDataSource::dataChanged, this, &TDBGrid::UpdateRecordBar);
    connect(model_, &TDBGridModel::activeRowChanged, this, &TDBGrid::UpdateRecordBar);
    UpdateRecordBar();
    connect(qApp, &QApplication::focusChanged, this, &TDBGrid::FocusChanged);
    model_->SetCapacity(VisibleRows());
}

TDBGrid::~TDBGrid() {
    disconnect(qApp, nullptr, this, nullptr);
}

TDataSet* TDBGrid::ActiveDataSet() const {
    TDataSet* dataSet = source_ ? source_->DataSet() : nullptr;
    return dataSet != nullptr && dataSet->Active() ? dataSet : nullptr;
}

int TDBGrid::VisibleRows() const {
    const int rowHeight = std::max(verticalHeader()->defaultSectionSize(), 1);
    // Only rows shown whole: a row shown in part would be scrolled into view when it became
    // current, cutting the top row in half.
    return std::max(viewport()->height() / rowHeight, 1);
}

int TDBGrid::CharacterWidth() const {
    const QFontMetrics metrics = fontMetrics();
    // The average of a proportional font is narrower than its digits, of which numbers and dates
    // are made.
    return std::max(metrics.averageCharWidth(), metrics.horizontalAdvance(QLatin1Char('0')));
}

int TDBGrid::CellMargins() const {
    return 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) +
           (showGrid() ? 1 : 0);
}

int TDBGrid::ColumnWidthFor(const TField& field, int column) const {
    const int characters = std::min(DisplayWidth(field), kMostCharacters);
    return std::max(characters * CharacterWidth() + CellMargins(),
                    horizontalHeader()->sectionSizeHint(column));
}

void TDBGrid::SizeColumns() {
    const TDataSet* dataSet = ActiveDataSet();
    if (dataSet == nullptr) return;
    const int columns = std::min(model_->columnCount(), dataSet->FieldCount());
    userSized_.assign(static_cast<std::size_t>(columns), false);
    {
        const QScopedValueRollback sizing(sizing_, true);
        for (int column = 0; column < columns; ++column) {
            horizontalHeader()->resizeSection(column,
                                              ColumnWidthFor(dataSet->Fields(column), column));
        }
    }
    FitColumnsToRows();
    // Now rather than later: a horizontal scroll bar that comes with the widths takes rows from
    // the window, which had better hold the right number from its first reading on.
    updateGeometries();
}

void TDBGrid::FitColumnsToRows() {
    const int columns = std::min(model_->columnCount(), static_cast<int>(userSized_.size()));
    if (columns == 0 || model_->rowCount() == 0) return;
    const int most = kMostCharacters * CharacterWidth() + CellMargins();
    bool widened = false;
    const QScopedValueRollback sizing(sizing_, true);
    for (int column = 0; column < columns; ++column) {
        const int width = columnWidth(column);
        if (userSized_[static_cast<std::size_t>(column)] || width >= most) continue;
        // As the cells' delegate lays their texts out, over the rows shown.
        const int wanted = std::min(sizeHintForColumn(column) + (showGrid() ? 1 : 0), most);
        if (wanted > width) {
            horizontalHeader()->resizeSection(column, wanted);
            widened = true;
        }
    }
    if (widened) updateGeometries();
}

void TDBGrid::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) SizeColumns();
}

void TDBGrid::NoteRefusedTyping(const QKeyEvent& event) {
    const QString typed = event.text();
    const bool typing =
        event.key() == Qt::Key_F2 || (!typed.isEmpty() && typed.at(0).isPrint() &&
                                      !event.modifiers().testFlag(Qt::ControlModifier));
    const QModelIndex cell = currentIndex();
    if (!typing || refusalTold_ || !cell.isValid() || state() == EditingState ||
        (model_->flags(cell) & Qt::ItemIsEditable)) {
        return;
    }
    const TDataSet* dataSet = ActiveDataSet();
    if (dataSet == nullptr) return;
    QString reason = ReadOnlyNotice(*dataSet);
    if (reason.isEmpty()) {
        const TField& field = dataSet->Fields(cell.column());
        reason = IsBinaryType(field.DataType())
                     ? tr("Field '%1' holds binary data; it cannot be edited here")
                     : tr("Field '%1' is read-only");
        reason = reason.arg(QString::fromStdString(field.FieldName()));
    } else {
        // The whole dataset: told once for the field list shown.
        refusalTold_ = true;
    }
    const QRect rect = visualRect(cell);
    QToolTip::showText(viewport()->mapToGlobal(rect.bottomLeft()), reason, viewport(), rect);
    emit notice(reason);
}

void TDBGrid::FollowCursor() {
    const int row = model_->ActiveRow();
    if (row < 0) return;
    following_ = true;
    // Rows read anew leave the view without a current cell: the column is the user's last one.
    const int column = std::clamp(column_, 0, std::max(model_->columnCount() - 1, 0));
    setCurrentIndex(model_->index(row, column));
    following_ = false;
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (current.isValid()) column_ = current.column();
    if (following_ || !current.isValid() || current.row() == model_->ActiveRow()) return;
    const int row = current.row();
    // Back to the dataset's record first; the move below (or its failure) sets the row again.
    QMetaObject::invokeMethod(this, &TDBGrid::FollowCursor, Qt::QueuedConnection);
    MoveToRow(row);
}

void TDBGrid::MoveToRow(int row) {
    TDataSet* dataSet = ActiveDataSet();
    if (dataSet == nullptr || model_->ActiveRow() < 0) return;
    if (dataSet->State() == TDataSetState::dsBrowse) {
        MoveBy(row - model_->ActiveRow());
        return;
    }
    // Posting first may move the record being changed to another place of an ordered dataset,
    // and the rows with it: the record clicked is found again by its bookmark.
    const std::string mark = model_->MarkOf(row);
    CloseEditor();
    if (!hooks_.Run([&] { dataSet->CheckBrowseMode(); }) || mark.empty()) return;
    if (const int found = model_->RowOf(mark); found >= 0) {
        MoveBy(found - model_->ActiveRow());
        return;
    }
    hooks_.Run([&] {
        model_->ExpectMove(TDBGridModel::TMove::kJump);
        dataSet->ReturnToMark(TBookmark{mark});
    });
    model_->ExpectMove(TDBGridModel::TMove::kUnknown);
}

void TDBGrid::CloseEditor() {
    if (QWidget* editor = indexWidget(currentIndex());
        editor != nullptr && state() == EditingState) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void TDBGrid::MoveBy(int count) {
    TDataSet* dataSet = ActiveDataSet();
    if (dataSet == nullptr || count == 0) return;
    CloseEditor();
    hooks_.Run([&] {
        for (int step = 0; step < std::abs(count); ++step) {
            if (count > 0 ? dataSet->AtEnd() : dataSet->AtStart()) break;
            model_->ExpectMove(count > 0 ? TDBGridModel::TMove::kForward
                                         : TDBGridModel::TMove::kBackward);
            count > 0 ? dataSet->MoveNext() : dataSet->MovePrior();
            model_->ExpectMove(TDBGridModel::TMove::kUnknown);
        }
    });
    model_->ExpectMove(TDBGridModel::TMove::kUnknown);
}

void TDBGrid::MoveToEnd(bool last) {
    TDataSet* dataSet = ActiveDataSet();
    if (dataSet == nullptr) return;
    CloseEditor();
    hooks_.Run([&] { last ? dataSet->MoveLast() : dataSet->MoveFirst(); });
}

void TDBGrid::DeleteRecord() {
    TDataSet* dataSet = ActiveDataSet();
    if (dataSet == nullptr || (dataSet->IsEmpty() && dataSet->State() != TDataSetState::dsInsert)) {
        return;
    }
    CloseEditor();
    if (!hooks_.Confirm(tr("Delete record?"))) return;
    hooks_.Run([&] { dataSet->Delete(); });
    if (source_) source_->NotifyDataChanged();
}

void TDBGrid::keyPressEvent(QKeyEvent* event) {
    const bool control = event->modifiers().testFlag(Qt::ControlModifier);
    switch (event->key()) {
        case Qt::Key_Delete:
            if (!control) break;
            DeleteRecord();
            return;
        case Qt::Key_Up:
            MoveBy(-1);
            return;
        case Qt::Key_Down:
            MoveBy(1);
            return;
        case Qt::Key_PageUp:
            MoveBy(-std::max(VisibleRows() - 1, 1));
            return;
        case Qt::Key_PageDown:
            MoveBy(std::max(VisibleRows() - 1, 1));
            return;
        case Qt::Key_Home:
        case Qt::Key_End:
            if (!control) break;
            MoveToEnd(event->key() == Qt::Key_End);
            return;
        case Qt::Key_Escape:
            if (TDataSet* dataSet = ActiveDataSet();
                dataSet != nullptr && state() != EditingState && source_->Editing()) {
                hooks_.Run([&] { dataSet->Cancel(); });
                return;
            }
            break;
        default:
            break;
    }
    NoteRefusedTyping(*event);
    QTableView::keyPressEvent(event);
}

void TDBGrid::wheelEvent(QWheelEvent* event) {
    const int notches = event->angleDelta().y() / 120;
    if (notches != 0) MoveBy(-3 * notches);
    event->accept();
}

void TDBGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    const QRect inside = contentsRect();
    const int width = recordBar_->sizeHint().width();
    recordBar_->setGeometry(inside.right() - width + 1, inside.top(), width, inside.height());
    model_->SetCapacity(VisibleRows());
}

bool TDBGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == recordBar_ && event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

void TDBGrid::UpdateRecordBar() {
    // The moves of the cursor while the rows are read are not the user's, and a dragged thumb
    // stays under the mouse.
    if (model_->Reading() || recordBar_->isSliderDown()) return;
    const TDataSet* dataSet = ActiveDataSet();
    recordBar_->setEnabled(dataSet != nullptr && !dataSet->IsEmpty());
    const QSignalBlocker quiet(recordBar_);
    recordBar_->setValue(RecordBarValue());
}

int TDBGrid::RecordBarValue() {
    const TDataSet* dataSet = ActiveDataSet();
    if (dataSet == nullptr || dataSet->IsEmpty() || dataSet->AtStart()) return 0;
    if (dataSet->AtEnd()) return kBarRange;
    // The rows shown may know the record to be the first or the last one.
    const int row = model_->ActiveRow();
    if (row == 0 && model_->StartShown()) return 0;
    if (row >= 0 && row == model_->rowCount() - 1 && model_->EndShown()) return kBarRange;
    const std::optional<TRecordPlace> place = dataSet->Place();
    if (!place) {
        placeless_ = dataSet;
        return kBarRange / 2;
    }
    if (placeless_ == dataSet) placeless_ = nullptr;
    return static_cast<int>(std::lround(std::clamp(place->fraction, 0.0, 1.0) * kBarRange));
}

void TDBGrid::MoveToBarPosition(int position) {
    TDataSet* dataSet = ActiveDataSet();
    if (dataSet == nullptr) return;
    if (position <= 0 || position >= kBarRange) {
        MoveToEnd(position > 0);
        return;
    }
    // A dataset that cannot tell places has no record in particular between the ends.
    if (placeless_ == dataSet) return;
    CloseEditor();
    hooks_.Run([&] {
        model_->ExpectMove(TDBGridModel::TMove::kJump);
        dataSet->MoveToPlace(static_cast<double>(position) / kBarRange);
    });
    model_->ExpectMove(TDBGridModel::TMove::kUnknown);
}

void TDBGrid::RecordBarAction(int action) {
    switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            MoveBy(1);
            break;
        case QAbstractSlider::SliderSingleStepSub:
            MoveBy(-1);
            break;
        case QAbstractSlider::SliderPageStepAdd:
            MoveBy(std::max(VisibleRows() - 1, 1));
            break;
        case QAbstractSlider::SliderPageStepSub:
            MoveBy(-std::max(VisibleRows() - 1, 1));
            break;
        case QAbstractSlider::SliderToMinimum:
            MoveToEnd(false);
            break;
        case QAbstractSlider::SliderToMaximum:
            MoveToEnd(true);
            break;
        case QAbstractSlider::SliderMove:
            // The thumb let go.
            MoveToBarPosition(recordBar_->sliderPosition());
            break;
        default:
            break;
    }
    // The slider applies the position set here after this: the bar shows the cursor's place
    // instead of its own step.
    recordBar_->setSliderPosition(RecordBarValue());
}

void TDBGrid::FocusChanged(QWidget* old, QWidget* now) {
    const auto inside = [this](QWidget* widget) {
        return widget != nullptr && (widget == this || isAncestorOf(widget));
    };
    if (!inside(old) || inside(now)) return;
    TDataSet* dataSet = ActiveDataSet();
    if (dataSet != nullptr && dataSet->State() == TDataSetState::dsInsert && !dataSet->Modified()) {
        hooks_.Run([&] { dataSet->Cancel(); });
    }
}

}  // namespace kestrow
