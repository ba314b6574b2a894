/*
 * Runs the optional drop-down handler just before the list opens, so the items are current.
 */
#include "app/drop_down_box.h"

namespace kestrow {

void TDropDownBox::showPopup() {
    if (onDropDown_) onDropDown_();
    QComboBox::showPopup();
}

}  // namespace kestrow
