#include "anchor_layout.h"

#include <QWidget>
#include <QWidgetItem>

namespace kestrow {

TAnchorLayout::TAnchorLayout(QWidget* parent, QSize designSize)
    : QLayout(parent), designSize_(designSize) {
    setContentsMargins(0, 0, 0, 0);
}

TAnchorLayout::~TAnchorLayout() {
    for (const TPlaced& placed : items_) delete placed.item;
}

void TAnchorLayout::Place(QWidget* widget, QRect design, int anchors) {
    addChildWidget(widget);
    const QSize hint = widget->sizeHint();
    if (design.width() == 0) design.setWidth(hint.width());
    if (design.height() == 0) design.setHeight(hint.height());
    items_.push_back({new QWidgetItem(widget), design, anchors});
    invalidate();
}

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

void TAnchorLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const int dx = rect.width() - designSize_.width();
    const int dy = rect.height() - designSize_.height();
    for (const TPlaced& placed : items_) {
        QRect r = placed.design;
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
        r.translate(rect.topLeft());
        placed.item->setGeometry(r);
    }
}

}  // namespace kestrow
