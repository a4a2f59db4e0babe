#pragma once
// The key cabinets page without a window: cabinets (record class 8) with
// name, hooks, columns, rows, remark and the users allowed to work with
// them, and the grid of the keys and key bunches stored in the shown
// cabinet. The window half is pages/ui/FrameCabinetUnitUi (TFrameCabinet).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/BasicsUnit.h"
#include "pages/FrameMotherUnit.h"

class TPrintOrder;
class TTable;

std::string frameCabinetPhrase(int32_t number);

struct TCabinetInput {
  std::string name;
  std::string panels;
  std::string columns;
  std::string rows;
  std::string remark;
};

// One row of the key grid.
struct TCabinetKeyRow {
  int64_t id = 0;
  std::string hooks;  // " " + the hook numbers
  std::string name;   // " " + the name
  std::string count;  // "\t" current " / " maximum " ", or ''
};

// The keys and then the key bunches linked to the cabinet (stored order).
void cabinetKeySource(int64_t cabinet, TItemList &ids);
// The count cell of a key in a cabinet: "ct" and "tl" on the link; when both
// are missing and the key lies in this one cabinet only, its "cnt" and
// "total"; a missing value shows "?", a maximum of one character gets two
// leading blanks. '' when neither value exists.
std::string cabinetCountCell(int64_t key, int64_t cabinet);
// The rows of the named records, sorted by hook numbers (digit runs padded,
// empty hooks last).
std::vector<TCabinetKeyRow> cabinetKeyRows(int64_t cabinet, const TListEntries &names);
// Whether the logged-in user may see the cabinet's keys: no user logged in,
// a user of the cabinet, or a user without "saco".
bool mayShowCabinetKeys(int64_t cabinet);

class TFrameCabinetCore : public TFrameMotherCore {
 public:
  TFrameCabinetCore();
  ~TFrameCabinetCore() override;

  void clearEditor() override;
  void showItem(int64_t id) override;
  void enterEditMode() override;
  bool startEditing() override;
  std::string deleteRefusal() override;
  void NewBtnClick() override;
  void SaveBtnClick() override;
  // Prints or exports the shown cabinet's key grid through the
  // print-or-export window; true when a document was made.
  bool doPrintItem(bool exportFlag) override;
  // The print order's output step: the key grid as a table.
  TStandardResult printCabinetKeys(TPrintOrder *order);
  // The page comes to the front again: when the store was loaded or saved
  // since the cabinet was shown (a handover on another page, another
  // workstation), the list and the cabinet with its key counts are shown
  // anew, unless the page is editing.
  void reshowIfStoreChanged();
  TPrintOrder *printOrder() const { return printOrder_.get(); }

 protected:
  virtual TCabinetInput readInput() const = 0;
  virtual void showInput(const TCabinetInput &input) = 0;
  // The users check list: entries (all users, the cabinet's ticked).
  virtual void showUsers(const TListEntries &users, bool editable) = 0;
  virtual TListEntries usersEntries() const = 0;
  // The key grid for the cabinet (0: cleared).
  virtual void showCabinetKeys(int64_t cabinet) = 0;
  // A copy of the key grid's rows as shown, the heading row included.
  virtual std::unique_ptr<TTable> keyGridTable() const = 0;

 private:
  // The last print order (replaced by every print) and its template, which
  // the next print preselects.
  std::shared_ptr<TPrintOrder> printOrder_;
  int64_t lastTemplate_ = 0;
  // The store's content generation when the cabinet was last shown.
  uint64_t shownGeneration_ = 0;
};
