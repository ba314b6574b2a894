// A 3-pixel bar between two controls of a box layout that the user drags to share the space
// between them.
#pragma once

#include <QWidget>

class QRubberBand;

namespace kestrow {

// Qt::Horizontal: a vertical bar between a control on its left (resized) and one on its right
// (filling); Qt::Vertical: a horizontal bar below the resized control. The resized control keeps
// a fixed size along the axis, which a drag changes; the filling one takes what is left.
class TvgSplitter : public QWidget {
    Q_OBJECT

  public:
    TvgSplitter(Qt::Orientation orientation, QWidget* parent);

    void SetControls(QWidget* resized, QWidget* filling);
    Qt::Orientation Orientation() const { return orientation_; }
    // Neither control may become smaller than this.
    int MinSize() const { return 30; }
    bool Dragging() const { return dragging_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    int Along(const QPoint& point) const;
    int Length(const QWidget& widget) const;
    // The resized control's size for a press-to-here distance, within the limits.
    int SizeFor(int distance) const;
    void ShowLine(int size);
    void EndDrag();

    Qt::Orientation orientation_;
    QWidget* resized_ = nullptr;
    QWidget* filling_ = nullptr;
    QRubberBand* line_ = nullptr;
    bool dragging_ = false;
    int pressedAt_ = 0;
    int startSize_ = 0;
    int maxSize_ = 0;
};

}  // namespace kestrow
