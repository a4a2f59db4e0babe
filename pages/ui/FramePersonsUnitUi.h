#pragma once
// The persons page (tab 7): the window half of pages/FramePersonsUnit. Left:
// the persons list (or the large photo in its place), what the person holds
// and the foot buttons; right: the button row, the editor with the photo
// thumbnail and, when asked for, the doors and rooms the person can open.

#include <QImage>

#include "pages/FramePersonsUnit.h"
#include "pages/ui/FrameMotherUnitUi.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class TStringGrid;

class TFramePersons : public TFrameMother, public TFramePersonsCore {
  Q_OBJECT
 public:
  explicit TFramePersons(QWidget *parent = nullptr);
  ~TFramePersons() override;

  // Editor.
  QLabel *NameLabel, *DeptLabel, *NrLabel, *FirmaLabel, *HouseLabel, *RoomLabel, *AdrLabel, *TelLabel, *eMailLabel,
      *DateLabel, *InspectionLabel, *RemLabel, *FileLabel;
  QLineEdit *NameEd, *NrEd, *RoomEd, *AdrEd, *TelEd, *eMailEd, *DateEd, *InspectionEd, *FileEd;
  QComboBox *MaAbtEd, *FirmaEd, *HouseCombo;
  QCheckBox *ExternCheck;
  QToolButton *DateUp, *DateDown, *InspectionUp, *InspectionDown, *FileBtn;
  QPlainTextEdit *RemMemo;
  QLabel *PhotoThumb;
  QToolButton *IssueBtn;
  // Left column.
  QWidget *PhotoPanel;
  QLabel *Photo;
  QLabel *KeysTitelPanel;
  TStringGrid *KeysGrid;
  QPushButton *GotoKeyBtn, *ReturnBtn, *LostBtn;
  // Right column below the editor.
  QCheckBox *ShowAllDoorsCheck;
  QTabWidget *ZugangPageControl;
  QCheckBox *GhsDoorsDetailedCheck;
  QListWidget *MaMatchingDoorsListBox, *RoomsListBox;
  QWidget *FillerPanel;
  // Menus.
  QMenu *MaMatchingKeysPopup, *PhotoPopup, *IssuePopup, *DeptPopup, *NrPopup, *eMailPopup, *FilePopup,
      *DoorsPopup;
  QAction *MaView[4];
  QAction *FinallyDeletePerson1, *EditBarcode1, *Count1;
  QAction *MaGotoKey1, *KeysView1, *ListBunchContent1, *EdKeyDetails1, *TakeBackAllMenu1, *ShowReceipt1,
      *ShowAllDocuments1, *PrintReceipt1, *LendControl1, *AddLinkedFile1, *ShowLinkedFiles1;
  QAction *AddPhoto1, *CopyPhoto1, *DelPhoto1;
  QAction *IssueKey1, *SelectOtherKey1, *RenameDept1, *InsertNrLow, *InsertNrHigh, *SendEMail1;
  QAction *CallLinkedFile1, *ShowLinkedFileFolder1, *ShowLinkedFiles2, *LinkFileToPerson1, *MaGotoDoor1;

  // TPage / TFramePersonsPage
  void setupPage() override;
  void applyTexts() override { applyLanguage(); }
  void applyLanguage() override;
  // The captions that follow the language and the holder terms.
  void applyPageTexts();
  bool holdingGridFocused() const override;
  void applyHolderTerms() override;
  void updateLinkedFilesLabel() override;
  TChoiceBox *buildingFilterCombo() override;

  // The handlers of the photo and the popups (also for tests).
  void AddPhoto1Click(const std::string &fileName = std::string());
  void CopyPhoto1Click();
  void PhotoThumbClick();
  void KeysGridClick();
  void MaMatchingKeysPopupPopup();
  void PhotoPopupPopup();
  void FilePopupPopup();
  void IssuePopupPopup();
  void KeysView1Click();
  void ListPopupPopup() override;
  bool largePhotoShown() const;

 protected:
  TPersonFields readInput() const override;
  void showInput(const TPersonFields &input) override;
  void setViewEditable(bool editing) override;
  void focusName() override;
  void setNumberText(const std::string &text) override;
  void showHoldings() override;
  int32_t selectedTableRow() const override;
  void selectTableRow(int32_t row) override;
  void showDoorsAndRooms() override;
  bool ghsDetailed() const override;
  void showPhoto() override;
  void hidePhoto(bool resetThumb) override;
  bool warnNumberInUse(const std::string &text) override;
  void addReturnsToBasket(const TDoneTransfersList *list) override;
  void setPageEnabled(bool enabled) override;
  void refillFilters() override;
  void showViewChecked(int32_t view) override;
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void buildEditor();
  void buildLeftColumn();
  void buildRightColumn();
  void buildMenus();
  void dateEdited(QLineEdit *edit);
  void fitPhoto();
  QImage photo_;
  QImage noPhoto_;
  bool editing_ = false;
};

// The page factory of the main window's tab.
QWidget *createFramePersons(QWidget *owner);
