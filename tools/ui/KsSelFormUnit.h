#pragma once
// The one-combo picker of the special functions: "Schließanlage wählen" and
// "Gebäude wählen". Made on first use and kept; its combo is refilled at
// every opening.

#include <QDialog>
#include <QPointer>
#include <functional>
#include <string>

class QComboBox;
class QDialogButtonBox;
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
  void showPrompt(const std::string &prompt);
};

TKsSelForm *ksSelForm();
// The global locking-system list ("-" first, object = code) into the combo,
// the first entry chosen: the pickers and tool windows all offer it.
void fillGlobalKeysystemCombo(QComboBox *combo);
// Runs the work with the window's enabled controls disabled, so nothing
// starts again while the work keeps the events going; enabled afterwards.
void runWithControlsDisabled(QWidget *window, const std::function<void()> &work);
// A combo box of a tool window (240 pixels wide at least) and a button of
// its button box, named for the tests.
QComboBox *newToolCombo(QWidget *parent, const char *name);
QPushButton *addToolButton(QDialogButtonBox *box, const char *name, const char *text, int role);
// The chosen locking-system code; 0 when cancelled.
int64_t chooseKeySystem(const std::string &prompt);
// The chosen building (active buildings by id, the first chosen); 0 when cancelled.
int64_t chooseBuilding(const std::string &prompt);
