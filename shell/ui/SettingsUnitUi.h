#pragma once
// The settings dialog: a content frame with a page list on the left and four
// pages (details, files, other options, print templates), shown in a window
// frame on the main window. The values and what the clicks do live in
// TSettingsModel (shell/SettingsUnit); the frame shows them and forwards.

#include <QPointer>
#include <array>
#include <string>

#include "shell/SettingsUnit.h"
#include "shell/ui/ContentFrameUnit.h"
#include "shell/ui/UnitVT100WinUi.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class TContentForm;

class TSettingsFrame : public TContentFrame {
 public:
  explicit TSettingsFrame(QWidget *owner = nullptr);
  ~TSettingsFrame() override;

  TSettingsModel model;

  QListWidget *ListBox;
  QTabWidget *PageControl;
  QWidget *GeneralSheet1, *FilesSheet2, *ExtrasSheet3, *TemplatesSheet4;
  QLabel *Label7;
  QComboBox *StartTabCombo;
  QGroupBox *GroupBox5;
  QComboBox *PersonsTermCombo, *PersonsDeptTermCombo;
  QPushButton *PersonsTermTakeBtn;
  QCheckBox *MinStoreKeysCheck;
  QGroupBox *GroupBox3;
  QLineEdit *PwLenEd, *PwLowEd, *PwCapEd, *PwDigEd, *PwSpcEd;
  QPushButton *MandantBtn, *KeySystemsBtn;
  QLineEdit *DataDirEd, *DocDirEd, *TempDirEd;
  QPushButton *DataDirOpenBtn, *DataDirEditBtn, *PdfDirOpenBtn, *TempDirOpenBtn;
  QCheckBox *SigPadCheck, *KeyCutCheck, *WebLinksCheck, *RandomUsernameCheck, *SaveWithoutBakCheck;
  QLabel *Label1, *Label3;
  QLineEdit *autoLoginEd;
  std::array<QPushButton *, 7> templateButtons{};
  std::array<QComboBox *, 7> templateCombos{};
  QWidget *FootPanel;
  QPushButton *SettingsHidePanelBtn;

  void fillTermCombos();
  // Loads the values and shows them.
  void loadSettings(bool showTemplates);
  // Takes the values from the controls and writes them back.
  bool saveSettings();
  void fillTemplateCombos();

  void ListBoxClick();
  void PersonsTermComboChange();
  void PersonsTermTakeBtnClick();
  void KeySystemsBtnClick();
  void MandantBtnClick();
  void DataDirOpenBtnClick();
  void DataDirEditBtnClick();
  void PdfDirOpenBtnClick();
  void TempDirOpenBtnClick();
  void SigPadCheckClick();
  void WebLinksCheckClick();
  void RandomUsernameCheckClick();
  void SaveWithoutBakCheckClick();
  void TemplateBtnClick(int32_t family);
  void SettingsHidePanelBtnClick();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  // The page list is 121 pixels wide unless a page's name needs more.
  void fitPageList();
  void showModel();
  void takeFromControls();
  void applyPermissions();
  std::array<TComboChoiceBox, 7> templateChoices_;
  bool loading_ = false;
};

// The whole dialog on the content form (the main window checks the user,
// the busy state and right 10 before, and refreshes the pages after).
void showSettingsDialog(TContentForm *form, bool showTemplates);
