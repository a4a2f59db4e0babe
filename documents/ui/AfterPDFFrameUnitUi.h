#pragma once
// The after-PDF window ("Dokument speichern?"): shows a TAfterPDFFrame
// (documents/AfterPDFFrameUnit) with its message, the stored file's name and
// folder, and the buttons keep, rename, copy, open again, open the folder
// and delete. Every button forwards to the frame.

#include "documents/AfterPDFFrameUnit.h"
#include "shell/ui/ContentFrameUnit.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TContentForm;

class TAfterPDFFrameUi : public TContentFrame {
  Q_OBJECT
 public:
  TAfterPDFFrameUi(TAfterPDFFrame &frame, QWidget *owner);

  TAfterPDFFrame &frame;
  QWidget *TopPanel;
  QLabel *MessageLabel;
  QWidget *NamePanel;
  QLineEdit *FnEd;
  QPushButton *RenameBtn;
  QPushButton *RenameCancelBtn;
  QPushButton *OpenFolderBtn;
  QLineEdit *FolderEd;
  QWidget *ActionPanel;
  QPushButton *OpenFileBtn;
  QPushButton *CopyToBtn;
  QPushButton *KeepBtn;
  QPushButton *DeleteBtn;

  void showState();
  void applyLanguage() override;

 private:
  void showMessage();
  void RenameBtnClick();
  void RenameCancelBtnClick();
  void finish();
};

// Runs the window on the form; its modal result (1 kept, 11 deleted or closed).
int runAfterPdfFrame(TContentForm *form, TAfterPDFFrame &frame);
