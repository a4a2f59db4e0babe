#pragma once
// The window "Info und Kontakt" (F2): the product and its version, the
// maker's address for support, the numbers of doors, keys and persons in
// the open database, and the data folder and the program file with buttons
// that open them. Made for each showing and freed afterwards.
//
// The web and mail addresses come from the language files, which anybody
// can edit: the links go through the shell's scheme rules, and the mail
// link is "mailto:" with the address alone (an address that would carry
// further parts of a mail link is not opened).

#include <QDialog>

class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;

class TContactForm : public QDialog {
  Q_OBJECT
 public:
  explicit TContactForm(QWidget *parent = nullptr);
  ~TContactForm() override;

  QPushButton *Button1, *OpenDataFolderBtn, *OpenPgmFolderBtn;
  QWidget *Panel1, *Panel2, *Panel3, *Panel4;
  QLabel *ProductLabel, *VersionLabel, *Label4, *wwwLabel, *MailLabel;
  QLabel *Label5, *KeysLabel, *PersonsLabel, *DoorsCountLabel, *KeysCountLabel, *PersonsCountLabel;
  QLabel *Label6, *Label7;
  QPlainTextEdit *Memo;
  QLineEdit *DataDirEd, *PgmDirEd;
  QMenu *PopupMenu1;
  QAction *copyURL1, *copyMail1, *copyAddress;

  // Fills the window with the product, the address, the counts and paths.
  void fill();
  void OpenDataFolderBtnClick();
  void OpenPgmFolderBtnClick();
  void wwwLabelClick();
  void MailLabelClick();
  void copyURL1Click();
  void copyMail1Click();
  void copyAddressClick();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
};

// The unit's phrase table ("ContactUnit"): 5 "Version".
std::string contactPhrase(int32_t number);
// "mailto:" and the address when it is a plain address; '' otherwise.
std::string mailtoOfAddress(const std::string &address);
// Makes, fills and shows the window modally, then frees it.
void showContactWindow();
