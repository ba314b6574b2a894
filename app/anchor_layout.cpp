/*
 * Lays out a parent's child controls at fixed design rectangles that follow the parent's size
 * through anchors. The layout owns one record per control: the control's layout item, its design
 * rectangle and its anchor flags. Each pass of setGeometry first computes every rectangle from the
 * parent's size (Anchored). It then widens each captioned control whose text does not fit
 * (GrowToCaption) and finally applies the rectangles directly. Items created by Place or handed to
 * addItem belong to the layout until takeAt returns them.
 */
#include "anchor_layout.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QWidget>
#include <QWidgetItem>
#include <algorithm>

#include "app/radio_group.h"

namespace kestrow {

namespace {

// QRect::bottom() is top + height - 1, so two rectangles that only touch edge to edge share no row
// here.
bool RowsOverlap(const QRect& a, const QRect& b) {
    return a.top() <= b.bottom() && b.top() <= a.bottom();
}

}  // namespace

// Types are tested from the most specific: QPushButton first, since it is also a QAbstractButton.
// Check boxes and radio buttons take their whole size hint, indicator included. Any other control
// returns an invalid QSize of width -1, which GrowToCaption never grows.
QSize CaptionSize(const QWidget& widget) {
    if (const auto* button = qobject_cast<const QPushButton*>(&widget)) {
        // The style's own hint widens every captioned push button to a minimum; the caption
        // itself needs only its text inside the frame and the button's margin.
        const QStyle* style = button->style();
        // The same amount is added to both dimensions; with a margin of 6 and a frame of 2 the
        // text grows by 10 each way.
        const int around = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                           2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
        return button->fontMetrics().size(Qt::TextShowMnemonic, button->text()) +
               QSize(around, around);
    }
    if (qobject_cast<const QLabel*>(&widget) != nullptr ||
        qobject_cast<const QAbstractButton*>(&widget) != nullptr) {
        return widget.sizeHint();
    }
    if (qobject_cast<const TGroupBox*>(&widget) != nullptr) return widget.minimumSizeHint();
    return {};
}

TAnchorLayout::TAnchorLayout(QWidget* parent, QSize designSize)
    : QLayout(parent), designSize_(designSize) {
    // Zero margins keep design positions counted from the parent's corner.
    setContentsMargins(0, 0, 0, 0);
}

TAnchorLayout::~TAnchorLayout() {
    for (const TPlaced& placed : items_) delete placed.item;
}

// addChildWidget makes the widget a child of the layout's parent; invalidate asks for a new pass
// so the control appears in place.
void TAnchorLayout::Place(QWidget* widget, QRect design, int anchors) {
    addChildWidget(widget);
    items_.push_back({new QWidgetItem(widget), design, anchors});
    invalidate();
}

// Items added through QLayout's own interface keep their current geometry as design and stay
// top-left anchored, so they never move on resize.
void TAnchorLayout::addItem(QLayoutItem* item) {
    items_.push_back({item, item->geometry(), kAnchorsTopLeft});
}

QLayoutItem* TAnchorLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)].item : nullptr;
}

QLayoutItem* TAnchorLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[static_cast<std::size_t>(index)].item;
    items_.erase(items_.begin() + index);
    return item;
}

// Example: design 400x300, parent 500x340, so dx 100 and dy 40; a control at (10,20,80,25)
// anchored left and right becomes 180 wide, while one anchored right only moves to left 110. A
// width or height of 0 is looked up on every pass, so a label follows its current text.
QRect TAnchorLayout::Anchored(const TPlaced& placed, QSize size) const {
    QRect r = placed.design;
    if (r.width() == 0 || r.height() == 0) {
        const QSize hint = placed.item->widget() != nullptr ? placed.item->widget()->sizeHint()
                                                            : placed.item->sizeHint();
        if (r.width() == 0) r.setWidth(hint.width());
        if (r.height() == 0) r.setHeight(hint.height());
    }
    const int dx = size.width() - designSize_.width();
    const int dy = size.height() - designSize_.height();
    if ((placed.anchors & akRight) != 0) {
        if ((placed.anchors & akLeft) != 0) {
            r.setWidth(r.width() + dx);
        } else {
            r.moveLeft(r.left() + dx);
        }
    }
    if ((placed.anchors & akBottom) != 0) {
        if ((placed.anchors & akTop) != 0) {
            r.setHeight(r.height() + dy);
        } else {
            r.moveTop(r.top() + dy);
        }
    }
    return r;
}

// Only ever widens. The rectangles of lower indices are already grown when a later one is handled,
// so an earlier control's growth limits its later neighbours. Right-kept example: right edge 149,
// width 50, need 80, neighbour ending at 89 gives limit 90; the left becomes min(100, max(90, 70))
// = 90.
void TAnchorLayout::GrowToCaption(std::size_t index, std::vector<QRect>& rects, QSize size) const {
    const QWidget* widget = items_[index].item->widget();
    if (widget == nullptr) return;
    const int need = CaptionSize(*widget).width();
    QRect& r = rects[index];
    if (need <= r.width()) return;
    const int anchors = items_[index].anchors;
    if ((anchors & akRight) != 0 && (anchors & akLeft) == 0) {
        // Kept to the right edge: the free space is on the left.
        int limit = 0;
        for (std::size_t other = 0; other < rects.size(); ++other) {
            if (other != index && RowsOverlap(rects[other], r) && rects[other].right() < r.right())
                limit = std::max(limit, rects[other].right() + 1);
        }
        r.setLeft(std::min(r.left(), std::max(limit, r.right() + 1 - need)));
        return;
    }
    // Otherwise: left 10, width 50, need 80, neighbour starting at 70 gives min(80, 60), so width
    // 60.
    int limit = size.width();
    for (std::size_t other = 0; other < rects.size(); ++other) {
        if (other != index && RowsOverlap(rects[other], r) && rects[other].left() > r.left())
            limit = std::min(limit, rects[other].left());
    }
    r.setWidth(std::max(r.width(), std::min(need, limit - r.left())));
}

// All rectangles are anchored before any grows, so growth sees its neighbours' final places. The
// parent's whole rect replaces the given one whenever there is a parent.
void TAnchorLayout::setGeometry(const QRect& given) {
    QLayout::setGeometry(given);
    // Positions count from the parent's outer corner, frame and bevel included.
    const QRect rect = parentWidget() != nullptr ? parentWidget()->rect() : given;
    std::vector<QRect> rects;
    rects.reserve(items_.size());
    for (const TPlaced& placed : items_) rects.push_back(Anchored(placed, rect.size()));
    for (std::size_t i = 0; i < rects.size(); ++i) GrowToCaption(i, rects, rect.size());
    // Controls take their rectangles exactly, whatever their size policies would allow.
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const QRect r = rects[i].translated(rect.topLeft());
        if (QWidget* widget = items_[i].item->widget()) {
            // Setting the widget's geometry directly skips the size-policy and alignment handling
            // of QWidgetItem::setGeometry.
            widget->setGeometry(r);
        } else {
            items_[i].item->setGeometry(r);
        }
    }
}

}  // namespace kestrow
