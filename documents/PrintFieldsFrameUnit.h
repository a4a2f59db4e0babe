#pragma once
// The field choice: the user ticks the fields to print and puts them in
// order; the choice is kept as a short text of base-32 codes, one per field
// in display order, each the field number with bit 30 added when ticked
// ("1000001;2;1000003"). The handover protocol's field chooser (the loan
// overview) is made on it.
//
// TPrintFieldsFrame is the logic and state; documents/ui/
// PrintFieldsFrameUnitUi shows it (a check list with up and down buttons and
// "Speichern").

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

inline constexpr int64_t fieldShownFlag = 1073741824;  // bit 30

class TPrintFieldsFrame {
 public:
  struct TItem {
    std::string caption;
    int64_t field = 0;
    bool checked = false;
  };
  std::vector<TItem> items;
  bool savePanelVisible = false;
  bool saveEnabled = false;
  int32_t selected = -1;

  virtual ~TPrintFieldsFrame() = default;

  // Fills the list from the fields (caption, field number; bit 30: ticked by
  // default, which counts only without a stored choice), then applies the
  // stored choice: the fields it names come first in its order, ticked by
  // its bit 30; the others follow in their order. "Speichern" is disabled.
  void setFields(bool showSave, const std::vector<std::pair<std::string, int64_t>> &fields,
                 const std::string &storedChoice);
  // The field numbers in display order (with bit 30 for ticked ones), all of
  // them or only the ticked ones; choiceText holds every field's code.
  void getFields(std::vector<int64_t> &list, bool allFields, std::string &choiceText) const;

  // The up/down buttons: the selected item one place up (or down).
  void upDownClick(bool up);
  // A double click toggles the selected item's tick.
  void boxDblClick();
  // A tick changed by a click.
  void boxClickCheck(int32_t index, bool checked);
  // Stores the choice; the base class only disables "Speichern".
  virtual void saveBtnClick();
};
