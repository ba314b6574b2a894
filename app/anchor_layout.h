// Places child controls at their design positions (counted from the parent's outer corner, as
// on a panel whose bevel is drawn inside it) and keeps them anchored to the sides of
// their parent: a control anchored to both left and right stretches with the parent's width,
// one anchored to the right only keeps its distance from the right edge; the same for top and
// bottom. A control whose caption does not fit its rectangle grows to its text into the free
// space beside it (to the right, or to the left when it keeps to the right edge), never over a
// neighbour and never past the parent's edge.
#pragma once

#include <QLayout>
#include <QRect>
#include <QSize>
#include <vector>

namespace kestrow {

// The size a control's caption needs: its text with the indicator, frame and margins the style
// draws around it. Empty for controls that show no caption.
QSize CaptionSize(const QWidget& widget);

enum TAnchor { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
constexpr int kAnchorsTopLeft = akLeft | akTop;
constexpr int kAnchorsAll = akLeft | akTop | akRight | akBottom;

class TAnchorLayout : public QLayout {
  public:
    // `designSize`: the parent's client size the positions were laid out for.
    TAnchorLayout(QWidget* parent, QSize designSize);
    ~TAnchorLayout() override;

    // Adds a control at `design` (left, top, width, height); a width or height of 0 takes the
    // control's own size hint whenever the controls are placed, as labels size themselves to
    // their text.
    void Place(QWidget* widget, QRect design, int anchors = kAnchorsTopLeft);

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override { return designSize_; }
    QSize minimumSize() const override { return {0, 0}; }
    void setGeometry(const QRect& rect) override;

  private:
    struct TPlaced {
        QLayoutItem* item;
        QRect design;
        int anchors;
    };
    // The rectangle of `placed` in a parent of `size`, before any control grows.
    QRect Anchored(const TPlaced& placed, QSize size) const;
    // Widens rects[index] towards its caption's width within the free space of `size`.
    void GrowToCaption(std::size_t index, std::vector<QRect>& rects, QSize size) const;

    QSize designSize_;
    std::vector<TPlaced> items_;
};

}  // namespace kestrow
