/*
 * Declares a Qt page widget that is the view for TFrameCylsCore. The public part holds the
 * controls and popup actions, and the protected overrides are the calls through which the core
 * reads the input, shows records and asks for dialogs. The two choice boxes are handed to the core
 * as TChoiceBox pointers, so it can work with combo boxes without knowing Qt. The three linking
 * frames are reached by pane number through linkPane and frame.
 */
#pragma once
// The cylinders page (tab 3): the window half of pages/FrameCylsUnit. Under
// the listing the three link tabs (doors, groups, keys); right of it the
// editor with the pinning frame and the grid of the cylinder's holder
// entries.

#include "pages/FrameCylsUnit.h"
#include "pages/ui/FrameDoors2UnitUi.h"
#include "pages/ui/FrameMotherUnitUi.h"
#include "shell/ui/UnitVT100WinUi.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QTableWidget;
class TLinkingFrame;
class TPinningFrame;

// TFrameMother has to stay the first base: with Q_OBJECT, Qt's meta-object code expects the
// QObject side of a multiple inheritance in front.
class TFrameCyls : public TFrameMother, public TFrameCylsCore {
  Q_OBJECT
 public:
  explicit TFrameCyls(QWidget *parent = nullptr);
  ~TFrameCyls() override;

  QLabel *NameLabel, *KsLabel, *PosLabel, *TypeLabel, *OFlLabel, *LockTypLabel, *CountLabel, *TotalLabel,
      *AvailableLabel, *RemLabel;
  TClickLabel *LockLabel, *LenLabel, *PinsLabel;
  QLineEdit *NameEd, *Name2Ed, *PosEd, *CylLenEd, *CylTypeEd, *OFlEd, *LockNrEd, *TotalEd, *CountEd;
  QComboBox *KeysystemCombo, *LockTypCombo;
  QPlainTextEdit *RemMemo;
  TPinningFrame *PinningFrame;
  QTableWidget *OwnersGrid;
  QMenu *OwnersPopup;
  QAction *defectCyls1, *PrintReceipt1, *NotDamaged1;
  QTabWidget *LinkPageControl;
  TLinkingFrame *LinkDoorsFrame, *LinkGroupsFrame, *LinkKeysFrame;
  QAction *ViewOnlyCylsWithoutKeys1, *ViewCylKS1, *ViewCylLock1, *CylCannotKeys1, *CountLine1;

  void setupPage() override;
  void applyTexts() override { applyLanguage(); }
  void applyLanguage() override;
  // Returns the address of a member, so the pointer is valid only as long as the page lives and
  // must not be deleted by the caller.
  TChoiceBox *keysystemCombo() override { return &keysystemBox_; }
  TChoiceBox *buildingFilterCombo() override { return &houseBox_; }
  int32_t ownersRow() const;

 protected:
  TLinkingCore *linkPane(int32_t pane) override;
  TCylInput readInput() const override;
  bool keysystemChoiceUnchanged() const override;
  void showInput(const TCylInput &input) override;
  void showHolderRows(const std::vector<TCylHolderRow> &rows) override;
  void showPinning(const std::string &text) override;
  void setViewEditable(bool editing) override;
  void showPaneCheckList(int32_t pane) override;
  void showPaneList(int32_t pane, bool pageEditing) override;
  void fixKeysystemChoice() override;
  void focusName() override;
  std::string editPinningText(const std::string &text) override;
  bool retireCylinderDialog(int64_t cylinder) override;
  void ListPopupPopup() override;

 private:
  TLinkingFrame *frame(int32_t pane) const;
  TComboChoiceBox keysystemBox_;
  TComboChoiceBox houseBox_;
  // Starts at -1, Qt's index for a combo box without a current entry, so it equals no real entry's
  // index.
  int shownKeysystemIndex_ = -1;
};

QWidget *createFrameCyls(QWidget *owner);
