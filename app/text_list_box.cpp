/*
 * Keeps the horizontal scroll bar's pixel range reaching the widest item's text plus one "x".
 * Every model signal that can add, remove or change items, and every font change, calls
 * MeasureItems, which measures all rows, stores the width and calls updateGeometries. That
 * override lets QListWidget lay out first and then sets the scroll bar's range and page step from
 * the stored width.
 */
#include "app/text_list_box.h"

#include <QEvent>
#include <QScrollBar>
#include <algorithm>

namespace kestrow {

TTextListBox::TTextListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    QAbstractItemModel* items = model();
    // Any of these signals can change which text is widest, so each one remeasures every row.
    connect(items, &QAbstractItemModel::rowsInserted, this, &TTextListBox::MeasureItems);
    connect(items, &QAbstractItemModel::rowsRemoved, this, &TTextListBox::MeasureItems);
    connect(items, &QAbstractItemModel::dataChanged, this, &TTextListBox::MeasureItems);
    connect(items, &QAbstractItemModel::modelReset, this, &TTextListBox::MeasureItems);
    connect(items, &QAbstractItemModel::layoutChanged, this, &TTextListBox::MeasureItems);
}

// The list empties its model after this part of the object is gone; it is not to be measured then.
TTextListBox::~TTextListBox() {
    model()->disconnect(this);
}

void TTextListBox::MeasureItems() {
    const QFontMetrics metrics = fontMetrics();
    int widest = 0;
    for (int row = 0; row < count(); ++row) {
        widest = std::max(widest, metrics.horizontalAdvance(item(row)->text()));
    }
    // An empty list scrolls nowhere. A widest text of 120 pixels and an "x" of 7 give 127.
    scrollWidth_ = count() == 0 ? 0 : widest + metrics.horizontalAdvance(QLatin1Char('x'));
    updateGeometries();
}

void TTextListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QListWidget::mouseDoubleClickEvent(event);
    emit DblClick();
}

void TTextListBox::updateGeometries() {
    QListWidget::updateGeometries();
    // These are set after the base call so that they replace what it set. A scrollWidth_ of 127 in
    // an 80-pixel viewport gives a range of 0 to 47, and any viewport of 127 or more gives 0 to 0.
    horizontalScrollBar()->setRange(0, std::max(0, scrollWidth_ - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

void TTextListBox::changeEvent(QEvent* event) {
    QListWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) MeasureItems();
}

}  // namespace kestrow
