#pragma once
// The print-or-export window: shows a TPrintSelectFrame (documents/
// PrintSelectUnit) and forwards every choice to it; the frame decides.

#include "documents/PrintSelectUnit.h"
#include "shell/ui/ContentFrameUnit.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QListWidget;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class TContentForm;

class TPrintSelectFrameUi : public TContentFrame {
  Q_OBJECT
 public:
  TPrintSelectFrameUi(TPrintSelectFrame &frame, QWidget *owner);

  TPrintSelectFrame &frame;
  QGroupBox *WhatBox;
  QGroupBox *FieldsBox;
  QListWidget *FieldsCheckListBox;
  QGroupBox *FileTypeBox;
  QRadioButton *ExcelRadio;
  QRadioButton *WordRadio;
  QRadioButton *PdfRadio;
  QCheckBox *SignPadCheck;
  QCheckBox *SignAutostartCheck;
  QComboBox *TemplateCombo;
  QCheckBox *LandscapeCheck;
  QPushButton *TemplateEdBtn;
  std::vector<QRadioButton *> whatRadios;

  // Reads the controls into the frame (before closing).
  void takeChoices();
  // Shows the frame's state in the controls.
  void showState();

 private:
  void PdfRadioChange();
  void TemplateComboSelect();
  void TemplateEdBtnClick();
  void whatOptionChanged();
  QVBoxLayout *whatLayout_;
  bool showing_ = false;
};

// Runs the window on the form; its modal result (1 confirmed, 11 without form).
int runPrintSelectFrame(TContentForm *form, TPrintSelectFrame &frame);
