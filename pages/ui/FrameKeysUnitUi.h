#pragma once
// The keys page (tab 5): the window half of pages/FrameKeysUnit. The list
// of keys and bunches with the link tabs below it on the left; the button
// row, the editor with its cabinet rows, the holders grid and its foot
// buttons on the right.

#include <QAbstractTableModel>
#include <QFrame>

#include "pages/FrameKeysUnit.h"
#include "pages/PagePhrasesUnit.h"
#include "shell/ui/UnitVT100WinUi.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTableView;
class QToolButton;
class TCabInFrame;
class TLinkingFrame;
class TListingFrame;
class TRecordListBox;

// The rows of the holders grid, read from the page's logic as they are drawn.
class TKeyHoldersModel : public QAbstractTableModel {
 public:
  explicit TKeyHoldersModel(TFrameKeysCore *core, QObject *parent = nullptr)
      : QAbstractTableModel(parent), core_(core) {}
  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  // After the logic refilled its rows.
  void reload();
  void retranslate();

 private:
  TFrameKeysCore *core_;
  QStringList headers_;
};

class TFrameKeys : public QFrame, public TFrameKeysCore, public TKeysView {
  Q_OBJECT
 public:
  explicit TFrameKeys(QWidget *parent = nullptr);
  ~TFrameKeys() override;

  TListingFrame *ListingFrame;
  QMenu *KeysPopup;
  QAction *KeyEd1, *createAsDoor1, *EditBarcode1, *ReactivateEntry1, *PasteLinksMenu, *KeysPrint1, *DoubleLock1;
  QAction *ShowDeletedEntries1, *NNewBunch1, *ShowOnlyBunches1, *ViewKeyKS1, *ViewKeyLock1, *ViewKeyArea1;
  QAction *CopyLinksMenu, *InfoEntry;
  QFrame *KeyBtnPanel;
  QToolButton *KeyNewBtn, *KeyEdBtn, *KeySaveBtn, *KeyCancelBtn, *KeyKillBtn, *KeyPrintBtn, *KeyHistoryBtn,
      *KeyStampBtn, *KeyTransferBtn;
  QScrollArea *EdPanel;
  QLabel *NameLabel, *AreaLabel, *KeySystemLabel, *LockLabel, *TypeLabel, *Label4, *CabLabel, *Label5;
  QLabel *AvailableLabel, *MinLabel, *MaxLabel, *PiecesLabel;
  QLineEdit *KeyNameEd, *KeyName2Ed, *LockNrEd, *KeyCutEd, *KeyInventoryEd, *MinStockEd, *KeyTotalEd;
  QComboBox *AreaCombo, *KeyKeysystemCombo, *KeyTypeCombo;
  QPlainTextEdit *KeyRemMemo;
  TCabInFrame *CabInFrame;
  QMenu *InventurPopupMenu;
  QAction *Inventur1;
  QLineEdit *OwnerSeekEd;
  QTableView *OwnersGrid = nullptr;
  TKeyHoldersModel *holdersModel;
  QMenu *KeyOwnersPopup;
  QAction *KeyGotoMa1, *ShowAllEntries, *ShowDefectAndLostKeys, *ShowClock1, *KeyPrintOwners1, *Frist1;
  QAction *KeyRetraction1, *KeyLost1, *KeyFound1, *NotDamaged1, *ShowReceipt1, *PrintReceipt1, *PrintLendControl1;
  QFrame *FootPanel;
  QPushButton *KeyGotoMaBtn, *KeyReturnBtn, *KeyLostBtn, *KeyFoundBtn;
  QTabWidget *LinkPageControl;
  QWidget *LinkDoorsSheet, *LinkGroupsSheet, *LinkCylsSheet, *LinkKeysSheet;
  TLinkingFrame *LinkDoorsFrame, *LinkGroupsFrame, *LinkCylsFrame;
  QCheckBox *GhsDoorsDetailedCheck;
  TRecordListBox *LinkKeysListBox;
  QMenu *LinkKeysPopup;
  QAction *ShowLinkedKey1, *RemoveKeyFromBunch1;
  QMenu *PrintPopup;
  QAction *PrintKeyListsMenu, *PrintHoldersList, *PrintEinzelquittungsMenu;

  // ---- TPage ----
  void setupPage() override;
  void applyTexts() override;
  TChoiceBox *keysystemCombo() override { return &keysystemBox_; }
  TChoiceBox *keysystemFilterCombo() override { return &filterBox_; }
  TChoiceBox *buildingFilterCombo() override { return &houseBox_; }
  bool holdingGridFocused() const override;

  // ---- TKeysView ----
  void readEditor(TKeyEditorValues &values) override;
  void clearEditor() override;
  void showEditor(const TKeyEditorValues &values) override;
  void showState() override;
  void showHolders() override;
  void refillCabinetChoices() override;
  void refillList() override;
  bool listHas(int64_t id) const override;
  std::string listSearchText() const override;
  void clearListSearch() override;
  void selectInList(int64_t id) override;
  std::vector<int64_t> listedIds() const override;
  void prepareLinkTargets(int64_t id, bool withDoors) override;
  bool saveLinkFrames(int64_t id, bool withDoors) override;
  void reportLinkRefusals() override;
  void startDoorLink(int64_t door) override;
  void focusName() override;
  void focusList() override;
  void focusHolders() override;

  // The three linking frames' edit buttons.
  void LinkFrameEdBtnClick(TLinkingFrame *frame);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

 private:
  // Open while the page's widgets are made: the frames it holds take their
  // German texts, and the page is translated as a whole.
  TDesignedTextsScope designing_;
  void buildLeft();
  void buildEditor();
  void buildHolders();
  void buildMenus();
  void wire();
  void KeysPopupPopup();
  void KeyOwnersPopupPopup();
  void PrintPopupPopup();
  // Fonts of the link tabs, the right-hand panels and the grid follow the
  // program's zoom; afterZoom lays the button row and the editor out again.
  void registerZoom();
  void afterZoom();
  // The holders grid's columns: each at least its starting width and as wide
  // as its title and texts; with keepWider a column the person widened stays.
  void fitHolderColumns(bool keepWider);
  void updateHolderActions();
  void setLinkOwners(int64_t keysystem);
  void showLinkTabs();
  void greyLater(QWidget *control);
  void offerIfInstalled(QAction *action, bool installed, bool enabled);
  TComboChoiceBox keysystemBox_;
  TComboChoiceBox filterBox_;
  TComboChoiceBox houseBox_;
  bool showing_ = false;
  int32_t linkLook_ = -1;
  bool wasEditing_ = false;
  bool translated_ = false;  // the linking frames' look: 0 viewing, 1 editing a key, 2 a bunch
};

QWidget *createFrameKeys(QWidget *owner);
