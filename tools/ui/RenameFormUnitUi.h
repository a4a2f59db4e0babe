#pragma once
// "Massenumbenennung": the window of tools/RenameFormUnit. It closes with
// OK when a rename changed at least one record. Cutting the names of the
// listed records waits for the record pages' list of their shown records:
// until then "Namensteil entfernen" is greyed with the "comes later" tip.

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

 private:
  void finish(int32_t count);
};

TRenameForm *renameForm();
bool showRenameForm();
