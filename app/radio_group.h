// Framed groups of controls: a group box whose title sits in its top edge, and a radio group
// that lays its buttons out in columns and tells the index of the checked one.
#pragma once

#include <QButtonGroup>
#include <QStringList>
#include <QWidget>

namespace kestrow {

// A frame whose title is drawn in the frame's top line, so the whole box is the area its
// controls are placed in: a control at top 56 of a box 81 high lies inside the frame. An "&" in
// the title marks its access key, which moves the focus into the box.
class TGroupBox : public QWidget {
    Q_OBJECT

  public:
    TGroupBox(const QString& title, QWidget* parent);

    QString Title() const { return title_; }
    // The height the title takes at the top of the box.
    int TitleHeight() const;
    // Wide enough for the title and what the box's layout needs.
    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    // The checked button of the box, or its first control that takes the focus by key.
    void FocusInside();

    QString title_;
    int shortcutId_ = 0;
};

class TRadioGroup : public TGroupBox {
    Q_OBJECT

  public:
    TRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent);

    // The checked item, -1 when none is.
    int ItemIndex() const { return group_.checkedId(); }
    // An index that names no item checks none.
    void SetItemIndex(int index);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    // The buttons go below the title; the title's height follows the font.
    void FitMargins();

    QButtonGroup group_;
};

}  // namespace kestrow
