#pragma once
// The install dialog: target folder and options, then the installation
// (setup/InstallFormUnit holds its rules; this window shows and collects).

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "setup/InstallUnit.h"

class QCheckBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TTextArea;

class TInstallForm : public QDialog {
 public:
  explicit TInstallForm(TInstallOptions *options, QWidget *parent = nullptr);
  ~TInstallForm() override;

  QFrame *TextPanel = nullptr;
  QFrame *FolderPanel = nullptr;
  QPushButton *ChooseFolderBtn = nullptr;
  QPushButton *ProgramFilesBtn = nullptr;
  QPushButton *UserProfileBtn = nullptr;
  QLineEdit *PathEd = nullptr;
  QFrame *OptionsPanel = nullptr;
  QCheckBox *AdminCheck = nullptr;
  QCheckBox *IconCheck = nullptr;
  QCheckBox *StartmenuCheck = nullptr;
  QCheckBox *UninstallEntryCheck = nullptr;
  QRadioButton *ThisUserRadio = nullptr;
  QRadioButton *AllUsersRadio = nullptr;
  QCheckBox *StartPgmCheck = nullptr;
  QPushButton *OkBtn = nullptr;
  QPushButton *CancelBtn = nullptr;

  void ChooseFolderBtnClick();
  void ProgramFilesBtnClick();
  void UserProfileBtnClick();
  void OkBtnClick();

  TInstallOrderRec order;
  // The folder dialog; tests put their own choice here. Returns "" when
  // cancelled.
  static std::function<std::string(QWidget *parent, const std::string &title, const std::string &initial)>
      folderChooser;

  // The text panel around its text as laid out, after a zoom too: each
  // word label as wide as its text and the panel as tall as its last line.
  void fitTextPanel();

 private:
  void buildTextPanel();
  TInstallOptions *options_;
  std::string initialFolder_;
  std::unique_ptr<TTextArea> text_;
};

// Shows the dialog modally; true when it closed with OK (installed).
bool showInstallDialog(TInstallOptions &options);

// The program's install window (the hook of setup/SetupServices.h): the
// dialog with the preset folder; true when installed.
bool showInstallWindow(const std::string &presetFolder);
// Sets that hook; the program calls it at start-up.
void startUpInstallWindowHook();
