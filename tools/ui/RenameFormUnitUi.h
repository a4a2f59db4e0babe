#pragma once
// "Massenumbenennung": the window of tools/RenameFormUnit. It closes with
// OK when a rename changed at least one record. "Namensteil entfernen" cuts
// the names of the records the active page lists (a record page or the keys
// page); on any other page it is greyed.

#include <QDialog>
#include <QPointer>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TRenameForm : public QDialog {
 public:
  explicit TRenameForm(QWidget *parent);
  ~TRenameForm() override;
  QPushButton *RenamePersonsBtn, *RenameKeysBtn, *RenameCylsBtn, *DeletePartBtn, *EscBtn;
  QLabel *KeysLabel, *CylsLabel;
  QComboBox *KeysHowCombo;
  QLineEdit *SeekEd;
  void prepare();
  void DeletePartBtnClick();

 private:
  void finish(int32_t count);
};

TRenameForm *renameForm();
bool showRenameForm();
