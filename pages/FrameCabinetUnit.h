#pragma once
// The key cabinets page without a window: cabinets (record class 8) with
// name, hooks, columns, rows, remark and the users allowed to work with
// them, and the grid of the keys and key bunches stored in the shown
// cabinet. The window half is pages/ui/FrameCabinetUnitUi (TFrameCabinet).

#include <cstdint>
#include <string>
#include <vector>

#include "pages/FrameMotherUnit.h"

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

  void clearEditor() override;
  void showItem(int64_t id) override;
  void leaveEditMode() override;
  void enterEditMode() override;
  bool startEditing() override;
  std::string deleteRefusal() override;
  void NewBtnClick() override;
  void SaveBtnClick() override;

 protected:
  virtual TCabinetInput readInput() const = 0;
  virtual void showInput(const TCabinetInput &input) = 0;
  // The users check list: entries (all users, the cabinet's ticked).
  virtual void showUsers(const TListEntries &users, bool editable) = 0;
  virtual TListEntries usersEntries() const = 0;
  virtual void setViewEditable(bool editing) = 0;
  // The key grid for the cabinet (0: cleared).
  virtual void showCabinetKeys(int64_t cabinet) = 0;
};
