#pragma once
// The cylinders page without a window: lock cylinders (record class 6) with
// their names, locking system, plan position, length, type, finish, lock
// number, locking type, piece count and remark; their doors, groups and keys
// in three linking panes; their holder entries (where pieces are: issued,
// defect, lost); the pinning kept in the locksmith database; retiring pieces
// and revoking such entries; and the mark that keeps the locking-plan import
// from assigning keys. The window half is pages/ui/FrameCylsUnitUi.
//
// The display text (name, and the additional name in square brackets) is
// unique within one locking system. A save writes the count as "ccnt" and
// drops the older "total"; the links of the three panes are saved in the
// same change block, so a save writes the file once.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "handover/KeyBoxUnit.h"
#include "pages/FrameMotherUnit.h"
#include "pages/LinkingFrameUnit.h"
#include "pages/RecordListPrintUnit.h"

class TOwnerInfo;
class TOwnersInfoList;

std::string frameCylsPhrase(int32_t number);

struct TCylInput {
  std::string name;
  std::string name2;
  int64_t keysystem = 0;  // the box's code
  std::string position;
  std::string length;
  std::string type;
  std::string finish;
  std::string lockNumber;
  std::string lockType;
  std::string total;
  std::string available;  // shown only
  std::string remark;
};

// The record class numbers in "dnl" whose links the locking-plan import
// leaves alone; "4" stands for keys.
bool cylinderRefusesKeys(int64_t cylinder);
// Toggles the element "4" of the ";"-list (another element such as "14"
// stays); true when it is now in the list.
bool toggleKeysElement(std::string &dnl);
// The cylinder has neither keys nor groups linked.
bool cylinderHasNoKeys(int64_t cylinder);

// One row of the holders grid.
struct TCylHolderRow {
  std::string where;
  std::string quantity;
  std::string date;
  std::string remark;
};
TCylHolderRow cylinderHolderRow(const TOwnerInfo *entry);

enum TCylListText : int32_t { cltWithKeysystem = 0, cltWithLockNumber = 1 };

class TFrameCylsCore : public TFrameMotherCore, public TFrameCylsPage {
 public:
  TFrameCylsCore();
  ~TFrameCylsCore() override;

  void clearEditor() override;
  void showItem(int64_t id) override;
  bool mayStartEdit() override;
  bool startEditing() override;
  void NewBtnClick() override;
  void SaveBtnClick() override;
  bool doPrintItem(bool exportFlag) override { return printCylinders(exportFlag); }

  // Prints or exports the shown cylinder or the listed cylinders (right
  // 11); true when a document was made.
  bool printCylinders(bool exportFlag);
  TRecordListPrinter printer;

  // TFrameCylsPage
  void reshowCurrentCylinder() override {
    if (editState_ == 0) showItem(currentId_);
  }
  void refreshLockingNames() override {}
  void defectCyls1Click() override;

  // Opens a link pane for editing (0 doors, 1 groups, 2 keys).
  void openLinksForEditing(int32_t pane);
  // "diesem Zylinder keine Schlüssel zuweisen".
  void CylCannotKeys1Click();
  // "Bestiftung:".
  void PinsLabelClick();
  // "Schließung:" and "Länge:": the stock window's cylinders of the box's
  // locking system (every system when none is chosen and no cylinder is
  // shown) with exactly the lock number, and from "Länge:" also exactly the
  // length.
  TKeyBoxPreset lockLabelPreset(bool withLength) const;
  // "Defekt/Verlust widerrufen" on the holder entry shown in the row.
  void NotDamaged1Click(int32_t row);
  // "Beleg drucken" for the holder entry of the row.
  void PrintReceipt1Click(int32_t row);
  const TOwnerInfo *holderEntry(int32_t row) const;
  // The list texts: with the locking system or the lock number; stored for
  // the user when persist.
  void setListTextMode(TCylListText mode, bool persist, bool refresh);
  TCylListText listTextMode = cltWithKeysystem;
  void setOnlyWithoutKeys(bool on);
  bool onlyWithoutKeys = false;

  // The pinning text of the shown cylinder (stored with the next save).
  std::string pinningText;

 protected:
  virtual TLinkingCore *linkPane(int32_t pane) = 0;
  virtual TCylInput readInput() const = 0;
  // The box's entry is the one showInput selected.
  virtual bool keysystemChoiceUnchanged() const = 0;
  virtual void showInput(const TCylInput &input) = 0;
  virtual void showHolderRows(const std::vector<TCylHolderRow> &rows) = 0;
  virtual void showPinning(const std::string &text) = 0;
  virtual void showPaneCheckList(int32_t pane) = 0;
  virtual void showPaneList(int32_t pane, bool pageEditing) = 0;
  virtual void fixKeysystemChoice() = 0;
  virtual void focusName() {}
  // The pinning window: the edited text, '' when cancelled.
  virtual std::string editPinningText(const std::string &text) = 0;
  // The retire dialog: true when pieces were booked.
  virtual bool retireCylinderDialog(int64_t cylinder) = 0;

 private:
  void fillHolders();
  std::unique_ptr<TOwnersInfoList> holders_;
  int64_t shownKeysystem_ = 0;
};
