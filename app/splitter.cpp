/*
 * Draws a bar between two controls and lets a left-button drag resize the first of them. A press
 * records the pointer position, the resized control's starting size and the largest size that
 * still leaves the filling control MinSize. Each move turns the distance from the press into a
 * size through SizeFor and shows a rubber-band line where the bar would land. On release, the
 * resized control gets that size as its fixed size and the parent layout gives the rest to the
 * filling control. Escape ends a drag through EndDrag without changing any size, and no drag
 * starts until SetControls has given both controls.
 */
#include "app/splitter.h"

#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <algorithm>

namespace kestrow {

namespace {

// The bar's size across its axis in both orientations; along the other axis it expands with the
// layout.
constexpr int kThickness = 3;

}  // namespace

TvgSplitter::TvgSplitter(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), orientation_(orientation) {
    if (orientation_ == Qt::Horizontal) {
        setFixedWidth(kThickness);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        setCursor(Qt::SplitHCursor);
    } else {
        setFixedHeight(kThickness);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::SplitVCursor);
    }
}

void TvgSplitter::SetControls(QWidget* resized, QWidget* filling) {
    resized_ = resized;
    filling_ = filling;
}

void TvgSplitter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = rect();
    // The bar is filled with the button colour, with a light line on its left or top edge and a
    // dark one on its right or bottom edge.
    painter.fillRect(area, palette().button());
    if (orientation_ == Qt::Horizontal) {
        painter.setPen(palette().light().color());
        painter.drawLine(area.topLeft(), area.bottomLeft());
        painter.setPen(palette().dark().color());
        painter.drawLine(area.topRight(), area.bottomRight());
    } else {
        painter.setPen(palette().light().color());
        painter.drawLine(area.topLeft(), area.topRight());
        painter.setPen(palette().dark().color());
        painter.drawLine(area.bottomLeft(), area.bottomRight());
    }
}

int TvgSplitter::Along(const QPoint& point) const {
    return orientation_ == Qt::Horizontal ? point.x() : point.y();
}

int TvgSplitter::Length(const QWidget& widget) const {
    return orientation_ == Qt::Horizontal ? widget.width() : widget.height();
}

int TvgSplitter::SizeFor(int distance) const {
    // The upper limit is applied first and MinSize last, so MinSize wins when the two cross. With
    // a start of 100 and maxSize_ 90, a distance of +50 gives 90. With a start of 20 and a filling
    // control of 0, maxSize_ is -10 and the result is 30.
    return std::max(MinSize(), std::min(startSize_ + distance, maxSize_));
}

void TvgSplitter::mousePressEvent(QMouseEvent* event) {
    // Without both controls and a parent there is nothing to resize and nowhere to put the line,
    // so the press gets the usual QWidget handling.
    if (event->button() != Qt::LeftButton || resized_ == nullptr || filling_ == nullptr ||
        parentWidget() == nullptr) {
        QWidget::mousePressEvent(event);
        return;
    }
    dragging_ = true;
    pressedAt_ = Along(event->globalPosition().toPoint());
    startSize_ = Length(*resized_);
    // The filling control may shrink only to MinSize: a resized control of 200 and a filling one
    // of 300 give maxSize_ 470.
    maxSize_ = startSize_ + Length(*filling_) - MinSize();
    // The line is created once, as a child of the parent so that it can stand beside the bar, and
    // later drags reuse it.
    if (line_ == nullptr) line_ = new QRubberBand(QRubberBand::Line, parentWidget());
    ShowLine(SizeFor(0));
    line_->show();
    // Escape reaches the splitter wherever the focus is while the button is down.
    grabKeyboard();
}

void TvgSplitter::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    ShowLine(SizeFor(Along(event->globalPosition().toPoint()) - pressedAt_));
}

void TvgSplitter::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) return;
    // The size is taken before EndDrag, which clears the drag state and hides the line.
    const int size = SizeFor(Along(event->globalPosition().toPoint()) - pressedAt_);
    EndDrag();
    if (orientation_ == Qt::Horizontal) {
        resized_->setFixedWidth(size);
    } else {
        resized_->setFixedHeight(size);
    }
    // Activating the layout applies the new fixed size at once, so the filling control takes what
    // is left.
    if (QLayout* layout = parentWidget()->layout()) layout->activate();
}

void TvgSplitter::keyPressEvent(QKeyEvent* event) {
    if (dragging_ && event->key() == Qt::Key_Escape) {
        EndDrag();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The line stands where the splitter would be with the resized control at `size`.
void TvgSplitter::ShowLine(int size) {
    QRect place = geometry();
    if (orientation_ == Qt::Horizontal) {
        place.translate(size - startSize_, 0);
    } else {
        place.translate(0, size - startSize_);
    }
    // The offset is the change in size: a bar at x 200 with a start size of 100 and a size of 140
    // puts the line at x 240.
    line_->setGeometry(place);
}

void TvgSplitter::EndDrag() {
    dragging_ = false;
    // This releases the keyboard grabbed at the press. The line is hidden, not deleted, so the
    // next drag can reuse it.
    releaseKeyboard();
    if (line_ != nullptr) line_->hide();
}

}  // namespace kestrow
