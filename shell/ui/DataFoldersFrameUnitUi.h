#pragma once
// The data folder check: the folders where a data folder could live, shown
// in a grid inside a window frame on the main window; the selected one is
// opened in the file manager or tested by writing.

#include "shell/ui/ContentFrameUnit.h"

class QPushButton;
class TContentForm;
class TStringGrid;

class TDataFoldersFrame : public TContentFrame {
  Q_OBJECT
 public:
  explicit TDataFoldersFrame(QWidget *owner = nullptr);
  ~TDataFoldersFrame() override;

  TStringGrid *Grid;
  QPushButton *OpenBtn;
  QPushButton *WriteBtn;
  QPushButton *SetIniBtn;  // not used: stays disabled

  void OpenBtnClick();
  void WriteBtnClick();
};

void fillDataFoldersGrid(TDataFoldersFrame *frame);
// Runs the frame modally in a window frame on the form.
void showDataFoldersWindow(TDataFoldersFrame *frame, TContentForm *form);
// A new frame shown and freed.
void runDataFoldersCheck(TContentForm *form);
