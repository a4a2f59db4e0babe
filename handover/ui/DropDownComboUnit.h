#pragma once
// A combo box that tells its owner before its list opens, so the owner can
// refill the list from the records of that moment (departments, names).

#include <QComboBox>
#include <functional>

class TDropDownCombo : public QComboBox {
 public:
  using QComboBox::QComboBox;
  std::function<void()> onDropDown;
  void showPopup() override {
    if (onDropDown) onDropDown();
    QComboBox::showPopup();
  }
};
