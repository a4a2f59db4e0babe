#pragma once
// The special functions window ("Spezialfunktionen"): three pages of bulk
// operations. Each button checks the function's rights, asks what needs a
// window (pickers, input boxes, the question with own buttons), then calls
// its routine of tools/SpecialDeleteUnit with the window's controls disabled
// while the run keeps the events going, and shows the page of the records.

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;
class QTabWidget;

class TSpecialDeleteForm : public QDialog {
 public:
  explicit TSpecialDeleteForm(QWidget *parent);
  ~TSpecialDeleteForm() override;

  QLabel *InfoText;
  QTabWidget *PageControl1;
  QPushButton *DeletePersonsWithoutKeysBtn, *DeleteAllPersonsBtn, *DeleteAllKeysBtn, *DeleteAllKeyIssuancesBtn,
      *DeleteAllDoorsBtn, *DeleteAllCylsBtn;
  QPushButton *ChangeKsBtn, *ChangeCabBtn, *AssignDoorsBtn, *NewKeysBtn, *NewCylsBtn, *ESCylBtn, *GSBtn, *MeldKeysBtn,
      *MeldCylsBtn, *MeldKeysBtn2;
  QPushButton *DoorsToCylsBtn, *ConvertCylsBtn, *ConvertKeysBtn, *DelRedundantLinksBtn;
  QPushButton *CloseBtn;

  void DeletePersonsWithoutKeysBtnClick();
  void DeleteAllPersonsBtnClick();
  void DeleteAllKeysBtnClick();
  void DeleteAllKeyIssuancesBtnClick();
  void DeleteAllDoorsBtnClick();
  void DeleteAllCylsBtnClick();
  void ChangeKsBtnClick();
  void ChangeCabBtnClick();
  void AssignDoorsBtnClick();
  void NewKeysBtnClick();
  void NewCylsBtnClick();
  void ESCylBtnClick();
  void GSBtnClick();
  void MeldKeysBtnClick();
  void MeldCylsBtnClick();
  void MeldKeysBtn2Click();
  void DoorsToCylsBtnClick();
  void ConvertCylsBtnClick();
  void ConvertKeysBtnClick();
  void DelRedundantLinksBtnClick();
};

TSpecialDeleteForm *specialDeleteForm();
// Opens the window modally: on "Massenlöschung" when toFirstPage, else it
// leaves that page for "Automatisierung".
void showSpecialFunctions(bool toFirstPage);
