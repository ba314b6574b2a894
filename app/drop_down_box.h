// A combo box that asks for its items again each time its list drops down.
#pragma once

#include <QComboBox>
#include <functional>

namespace kestrow {

class TDropDownBox : public QComboBox {
  public:
    using QComboBox::QComboBox;

    // Run just before the list drops down, so that the items shown are current.
    void SetOnDropDown(std::function<void()> handler) { onDropDown_ = std::move(handler); }

    void showPopup() override;

  private:
    std::function<void()> onDropDown_;
};

}  // namespace kestrow
