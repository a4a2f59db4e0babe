#pragma once
// The window "Datensätze erzeugen": makes up to 20,000 demo records of one
// class in one go (tools/DemoDataFormUnit holds its rules). It stays open
// beside the main window without blocking it, as a tool window over it.

#include <QPointer>
#include <QWidget>
#include <vector>

#include "shell/ui/WaitPanelUnit.h"
#include "tools/DemoDataFormUnit.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TDemoDataForm : public QWidget, public TDemoDataShell {
  Q_OBJECT
 public:
  explicit TDemoDataForm(QWidget *parent = nullptr);
  ~TDemoDataForm() override;

  QLabel *Label1, *Label2, *Label3, *Label6, *Label7, *KSLabel, *HouseLabel;
  QComboBox *ClassBox, *KeysystemCombo, *HouseCombo;
  QLineEdit *CntEd, *FirstEd, *NameEd, *RemEd;
  QCheckBox *RandomLinksCheck;
  QPushButton *OkBtn, *EscBtn;

  void ClassBoxClick();
  // The class list in the language in force, the chosen class kept.
  void fillClassBox();
  void OkBtnClick();
  void EscBtnClick() { close(); }
  // Before showing: the background, the choices filled, the class chosen
  // after the page shown; the random links only from the settings dialog.
  void prepare(bool fromSettings);

  // ---- TDemoDataShell ----
  bool checkNameText(const std::string &text, const std::string &fieldName) override;
  void showCannotCreateDatabase() override;
  void beginCreation() override;
  void endCreation() override;

 protected:
  void closeEvent(QCloseEvent *event) override;
  // Escape closes the window as "Schließen" does (not while records are made).
  void keyPressEvent(QKeyEvent *event) override;

 private:
  QPointer<QLabel> background_;
  TControlList disabled_;
  // The tabs the user hides in the view that the class choice showed: they
  // are hidden again when the window closes (the shell knows which of them
  // the user has since chosen, or a login has replaced).
  std::vector<int32_t> tabsShown_;
};

// Shows the window (made on first use; an open one only comes to the
// front). fromSettings: opened from the settings dialog, which offers the
// random links.
void showDemoDataWindow(bool fromSettings);
// After a language switch: the class list in the new language.
void retranslateDemoDataWindow();
// At logout the window goes, so no entry of one database stays for another.
void hideDemoDataWindow();
// The window, nullptr before its first use.
TDemoDataForm *demoDataForm();
