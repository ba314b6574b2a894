// A framed group of radio buttons in columns, with the index of the checked one.
#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>

namespace kestrow {

class TRadioGroup : public QGroupBox {
  public:
    TRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent);

    // The checked item, -1 when none is.
    int ItemIndex() const { return group_.checkedId(); }
    // An index that names no item checks none.
    void SetItemIndex(int index);

  private:
    QButtonGroup group_;
};

}  // namespace kestrow
