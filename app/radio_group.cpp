#include "radio_group.h"

#include <QGridLayout>
#include <QRadioButton>

namespace kestrow {

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, int columns,
                         QWidget* parent)
    : QGroupBox(caption, parent), group_(this) {
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(4, 0, 2, 0);
    layout->setHorizontalSpacing(2);
    const int rows = (static_cast<int>(items.size()) + columns - 1) / columns;
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        group_.addButton(button, i);
        layout->addWidget(button, i % rows, i / rows);
    }
}

void TRadioGroup::SetItemIndex(int index) {
    if (QAbstractButton* button = group_.button(index)) {
        button->setChecked(true);
    } else if (QAbstractButton* checked = group_.checkedButton()) {
        // An exclusive group refuses to uncheck its last button.
        group_.setExclusive(false);
        checked->setChecked(false);
        group_.setExclusive(true);
    }
}

}  // namespace kestrow
