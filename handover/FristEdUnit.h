#pragma once
// The deadline editor of one holding: its copy id, return deadline and
// remark. The item's record edit lock is held across the whole dialog, and
// the store is saved and the lock released however the dialog ends.
//
// The dialog (handover/ui/FristEdUnitUi) installs fristEdDialogRunner; the
// rules of its fields and the booking live here.

#include <cstdint>
#include <functional>
#include <string>

class TOwnerInfo;

// What the dialog shows when it opens.
struct TFristEdFields {
  std::string keyText;     // the item's description
  std::string copyId;
  std::string holderText;
  std::string deadline;    // in the user's date order
  std::string remark;
};

// Runs the dialog modally; its modal result (mrOk after a saved change).
using TFristEdDialogRunner = std::function<int(const TOwnerInfo &holding, const TFristEdFields &fields)>;
// Installed by the window half; without one the dialog counts as cancelled.
extern TFristEdDialogRunner fristEdDialogRunner;

// True when the user saved a change. False without a holding, when the
// locks were refused (their routines told why) or the dialog was cancelled.
// The dialog shows the holding as it stands after the reload under the
// locks (found by its GUID), not as the caller read it.
bool editKeyPossession(TOwnerInfo *holding);

// The field's colour rule: an empty text or a valid date is fine.
bool fristEdDeadlineAcceptable(const std::string &text);
// Leaving the field: a date with a time of day keeps only the date.
std::string fristEdNormalizedDeadline(const std::string &text);
// The arrows: one day up or down from the date before the first blank
// (today when there is none), in the user's date format.
std::string fristEdSteppedDeadline(const std::string &text, bool up);

enum TFristEdSaveResult : int32_t {
  fsSaved = 0,     // booked; the dialog closes with OK
  fsStayOpen = 1,  // a field was refused, or the booking did not reach the file (its message was shown)
  fsGone = 2,      // the holding no longer exists; nothing booked, the dialog closes
};
// Books the three fields on the holding (found again by its GUID after a
// reload under the locks). An empty deadline, remark or copy id clears it.
TFristEdSaveResult saveKeyPossession(const TOwnerInfo &holding, const std::string &copyIdText,
                                     const std::string &deadlineText, const std::string &remarkText);
