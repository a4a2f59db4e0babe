#pragma once
// The locking systems list (" Schließanlagen"): the names of codes 1 to 500
// in a two-column list (code and editable name) instead of 500 edit fields.
// Checks and the store are tools/KeySystemsFormUnit's.

#include <QDialog>
#include <QPointer>

#include "tools/KeySystemsFormUnit.h"

class QAction;
class QPushButton;
class QTableWidget;

class TKeySystemsForm : public QDialog {
 public:
  explicit TKeySystemsForm(QWidget *parent);
  ~TKeySystemsForm() override;
  QTableWidget *ScrollBox1;
  QPushButton *SaveBtn, *CancelBtn;
  QAction *ImportClipboard1;

  void fillFields(const TKeysystemNameFields &fields);
  TKeysystemNameFields fields() const;
  void SaveBtnClick();
  void ImportClipboard1Click();

 private:
  bool filling_ = false;
};

TKeySystemsForm *keySystemsForm();
// True when the window closed with "OK".
bool editKeySystems();
