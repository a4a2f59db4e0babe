#pragma once
// The one-combo picker of the special functions: "Schließanlage wählen" and
// "Gebäude wählen". Made on first use and kept; its combo is refilled at
// every opening.

#include <QDialog>
#include <QPointer>
#include <string>

class QComboBox;
class QLabel;
class QPushButton;

class TKsSelForm : public QDialog {
 public:
  explicit TKsSelForm(QWidget *parent);
  ~TKsSelForm() override;
  QLabel *PromptLabel, *ComboLabel;
  QComboBox *Combo;
  QPushButton *OkBtn, *CancelBtn;
  // OK closes only while an entry other than "-" is chosen.
  void OkBtnClick();
};

TKsSelForm *ksSelForm();
// The chosen locking-system code; 0 when cancelled.
int64_t chooseKeySystem(const std::string &prompt);
// The chosen building (active buildings by id, the first chosen); 0 when cancelled.
int64_t chooseBuilding(const std::string &prompt);
