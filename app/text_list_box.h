// A single-column list of names that scrolls sideways as far as its widest name.
#pragma once

#include <QListWidget>

namespace kestrow {

// Single selection unless set otherwise. The horizontal scroll range is in pixels and covers
// the widest item: its text width plus the width of one "x" in the list's font.
class TTextListBox : public QListWidget {
    Q_OBJECT

  public:
    explicit TTextListBox(QWidget* parent = nullptr);
    ~TTextListBox() override;

    // The width the horizontal scroll range covers.
    int ScrollWidth() const { return scrollWidth_; }

  signals:
    // A double click anywhere in the list, on an item or not.
    void DblClick();

  protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void updateGeometries() override;
    void changeEvent(QEvent* event) override;

  private:
    void MeasureItems();

    int scrollWidth_ = 0;
};

}  // namespace kestrow
