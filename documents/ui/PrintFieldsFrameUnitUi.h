#pragma once
// The field choice frame: a check list of fields with up and down buttons
// and "Speichern", showing a TPrintFieldsFrame (documents/
// PrintFieldsFrameUnit). Choosers of other windows embed it; the frame's
// saveBtnClick decides what saving means.

#include "documents/PrintFieldsFrameUnit.h"
#include "shell/ui/ContentFrameUnit.h"

class QGroupBox;
class QListWidget;
class QPushButton;
class QToolButton;

class TPrintFieldsFrameUi : public TContentFrame {
  Q_OBJECT
 public:
  TPrintFieldsFrameUi(TPrintFieldsFrame &frame, QWidget *owner);

  TPrintFieldsFrame &frame;
  QGroupBox *GroupBox;
  QListWidget *Box;
  QWidget *UpDown;
  QToolButton *UpBtn;
  QToolButton *DownBtn;
  QWidget *SavePanel;
  QPushButton *SaveBtn;

  // Shows the frame's list and state (after setFields or a change).
  void showState();

 private:
  bool showing_ = false;
};
