#pragma once
// The window " Tabelle importieren": shows the state of the table import
// (exchange/ImportUnit) and forwards every click to it. A modal top-level
// window with a task-bar entry of its own; minimising it minimises the main
// window with it. Made on first use and kept for the run.
//
// Controls carry the names the import's rules use: TableContentCombo,
// StockBox, GoodBox, AddBtn, DelBtn, UpDown, KeysystemCombo, HouseCombo,
// DateFormatCombo, RecordTypeCombo, HeadlinesCheck, FnEd, OpenBtn, CheckBtn,
// ImportBtn, EscBtn, GridPanel with the grid; the options menu's items
// canCreateKeys1 ... overwriteDoors1.

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <string>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QMenuBar;
class QPushButton;
class QToolButton;
class QWidget;
class TGridModelView;
class TTableImport;

class TImportForm : public QDialog {
  Q_OBJECT
 public:
  explicit TImportForm(TTableImport &import, QWidget *parent = nullptr);
  ~TImportForm() override;

  QMenuBar *MainMenu;
  QComboBox *TableContentCombo;
  QListWidget *StockBox;
  QListWidget *GoodBox;
  QPushButton *AddBtn;
  QPushButton *DelBtn;
  QWidget *UpDown;
  QToolButton *UpBtn;
  QToolButton *DownBtn;
  QComboBox *KeysystemCombo;
  QComboBox *HouseCombo;
  QComboBox *DateFormatCombo;
  QComboBox *RecordTypeCombo;
  QCheckBox *HeadlinesCheck;
  QLineEdit *FnEd;
  QPushButton *OpenBtn;
  QPushButton *CheckBtn;
  QPushButton *ImportBtn;
  QPushButton *EscBtn;
  QWidget *GridPanel;
  TGridModelView *Grid;
  QAction *canCreateKeys1, *canCreatePersons1, *canCreateDoors1, *canCreateCyls1, *canCreateHouses1,
      *canCreateKS1, *RemoveUnlistedPersons1, *FictitiousDate2000, *overwriteDoors1;
  QAction *LoadTable1, *LoadProfile1, *SaveProfile1, *CloseWindow1, *ConcatCells1, *BigKey1, *Help1;

  // Shows the import's state in the controls.
  void showState();
  void OpenBtnClick();
  void CheckBtnClick();
  void ImportBtnClick();
  void LoadProfileClick();
  void SaveProfileClick();

 protected:
  void changeEvent(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  TTableImport &import_;
  bool showing_ = false;
};

extern QPointer<TImportForm> importForm;
TImportForm *ensureImportForm();

// The table import window for a content type (0 free, 3 doors, 4 keys,
// 5 persons, 15 handovers); true when it closed after a successful import.
bool showTableImport(int32_t contentType);

// A filter of the form "Text|*.a;*.b|Text 2|*.c" as the name filters of a
// file dialog, every pattern in lower and upper case.
QString qtNameFilters(const std::string &filter);
// The file chosen in an open or save dialog ('' when cancelled). save:
// defaultSuffix is added to a name without extension.
std::string chooseFileName(QWidget *parent, bool save, const std::string &title, const std::string &filter,
                           const std::string &startPath, const std::string &defaultSuffix);

// Installs the windows of the import and export side into the routines
// that show them: the journal list and its file dialog, the main menu's
// table import, change logs and database export, the "autoImport" step
// after a login, and the page refresh after an import.
void installExchangeWindowHooks();
