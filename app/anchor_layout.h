// Places child controls at their design positions and keeps them anchored to the sides of
// their parent: a control anchored to both left and right stretches with the parent's width,
// one anchored to the right only keeps its distance from the right edge; the same for top and
// bottom.
#pragma once

#include <QLayout>
#include <QRect>
#include <QSize>
#include <vector>

namespace kestrow {

enum TAnchor { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
constexpr int kAnchorsTopLeft = akLeft | akTop;
constexpr int kAnchorsAll = akLeft | akTop | akRight | akBottom;

class TAnchorLayout : public QLayout {
  public:
    // `designSize`: the parent's client size the positions were laid out for.
    TAnchorLayout(QWidget* parent, QSize designSize);
    ~TAnchorLayout() override;

    // Adds a control at `design` (left, top, width, height); a width or height of 0 takes the
    // control's own size hint, as labels size themselves to their text.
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
    QSize designSize_;
    std::vector<TPlaced> items_;
};

}  // namespace kestrow
