#pragma once
// The window "Zylinderfüllung" that edits a cylinder's pinning: 7 chambers
// by 9 layers of one-character cells (the rotor pins in the first row under
// the sums, the build-up layers above them in the rows below), the chamber
// sums, and the key cuts that open a cylinder with that pinning. The rules
// live in TPinningModel; the window shows and forwards.

#include <QDialog>
#include <QPointer>
#include <array>
#include <cstdint>
#include <string>

#include "handover/PinningUnit.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TPinningForm : public QDialog {
  Q_OBJECT
 public:
  explicit TPinningForm(QWidget *parent = nullptr);
  ~TPinningForm() override;

  void loadPinning(int64_t cylinder, const std::string &text);
  // The text the window writes back.
  std::string pinningText() const { return model.pinningText(); }
  void RefreshBtnClick();

  QLabel *SumLabel, *RotorLabel, *BuildUpLabel;
  std::array<QLabel *, pinChambers> sumLabels{};
  // cells[chamber][layer]
  std::array<std::array<QLineEdit *, pinLayers>, pinChambers> cells{};
  QPlainTextEdit *CutsMemo;
  QPushButton *RefreshBtn, *SaveBtn, *CancelBtn;
  TPinningModel model;

 private:
  void cellChange(int32_t chamber, int32_t layer);
  void showModel();
  bool editing_ = true;
  int64_t cylinder_ = 0;
};

// The window (made on first use, kept for the run); nullptr before.
TPinningForm *pinningForm();
// Edits the pinning text of the cylinder in the window. With OK the result
// is the text read from the cells; with Cancel it is empty (the caller then
// keeps its text).
void editPinning(std::string &result, int64_t cylinder, const std::string &text);
