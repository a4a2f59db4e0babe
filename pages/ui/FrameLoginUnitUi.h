#pragma once
// The login page (tab 0 of the main window): the tenant choice when a
// tenant list exists, then user and password, with the product's name and
// version, the welcome text, the no-users hint and the backup reminder. Its
// rules are in pages/FrameLoginUnit; this frame shows and forwards.

#include <QFrame>
#include <memory>

#include "shell/PageFramesUnit.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class TStringGrid;
class TTextArea;

class TFrameLogin : public QFrame, public TFrameLoginPage {
  Q_OBJECT
 public:
  explicit TFrameLogin(QWidget *owner = nullptr);
  ~TFrameLogin() override;

  QGroupBox *LoginGroupBox;
  QLabel *UsernameLabel;
  QComboBox *LoginNameCombo;
  QLabel *PwLabel;
  QLineEdit *LoginPWEd;
  QPushButton *LoginOkBtn;
  QGroupBox *FillGroupBox;
  QScrollArea *LogoScrollBox;
  QWidget *LogoPanel;
  QLabel *VTLabel;
  QGroupBox *MandantPanel;
  TStringGrid *MandantGrid;
  QPushButton *MandantSelectBtn;

  // TFrameLoginPage
  void setupPage() override;
  void applyTexts() override;
  int32_t prepareLogin() override;
  void afterDatabaseOpen() override { showUserLogin(); }
  void MandantGridDblClick() override;
  void releaseLists() override { freeLogoAndWelcome(); }
  bool mandantPanelVisible() const override;

  void showUserLogin();
  void LoginOkBtnClick();
  void fillMandantGrid();
  void relayout();
  void freeLogoAndWelcome();

 protected:
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void buildLogoPanel(bool withWelcome);
  void showHints();
  std::unique_ptr<TTextArea> noUsersHint_, backupHint_, productText_, welcomeText_;
  QLabel *traderLogo_ = nullptr;
  int noUsersHintHeight_ = 0;
  bool withWelcome_ = false;
  bool noUsers_ = false;  // no user to log in as: the hint says so
};

// Makes the login page for the main window's tab 0.
QWidget *createFrameLogin(QWidget *owner);
