/*
 * Keeps the choice of print fields, their order and their ticks, in one list. Filling lays a
 * stored text over the default fields, and reading the list out gives a new text in the same form,
 * so a choice survives the round trip. Moves, double clicks and tick changes work on that shared
 * list and enable saving; filling or saving disables it again.
 */
#include "documents/PrintFieldsFrameUnit.h"

#include <algorithm>

#include "base/Base32TimeUnit.h"

void TPrintFieldsFrame::setFields(bool showSave, const std::vector<std::pair<std::string, int64_t>> &fields,
                                  const std::string &storedChoice) {
  savePanelVisible = showSave;
  items.clear();
  for (const auto &[caption, code] : fields) {
    TItem item;
    item.caption = caption;
    item.field = code & ~fieldShownFlag;
    // With a stored choice every item starts without a tick, so a field the text does not name
    // ends up unticked behind the named ones.
    item.checked = (code & fieldShownFlag) != 0 && storedChoice.empty();
    items.push_back(item);
  }
  size_t next = 0;
  size_t start = 0;
  while (start < storedChoice.size()) {
    size_t end = storedChoice.find(';', start);
    if (end == std::string::npos) end = storedChoice.size();
    std::string code = storedChoice.substr(start, end - start);
    start = end + 1;
    if (code.empty()) continue;
    if (code.size() > 15) code.resize(15);
    const int64_t value = static_cast<uint32_t>(base32StrToInt(code));
    const int64_t field = value & ~fieldShownFlag;
    if (field == 0) continue;
    // The search starts behind the fields already placed, so a code given twice is ignored the
    // second time. With fields 1, 2, 3 and the text "1000003;2", 3 comes first with a tick, then 2
    // and 1 without.
    auto it = std::find_if(items.begin() + static_cast<std::ptrdiff_t>(next), items.end(),
                           [field](const TItem &i) { return i.field == field; });
    if (it == items.end()) continue;  // a field that no longer exists
    TItem item = *it;
    item.checked = (value & fieldShownFlag) != 0;
    items.erase(it);
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(next), item);
    ++next;
  }
  saveEnabled = false;
  selected = items.empty() ? -1 : 0;
}

void TPrintFieldsFrame::getFields(std::vector<int64_t> &list, bool allFields, std::string &choiceText) const {
  list.clear();
  choiceText.clear();
  for (const TItem &item : items) {
    const int64_t code = item.field | (item.checked ? fieldShownFlag : 0);
    if (allFields || item.checked) list.push_back(code);
    // Unticked fields are written too, or their place in the order would be lost.
    choiceText += intToBase32Str(static_cast<int32_t>(code), false) + ";";
  }
  if (!choiceText.empty()) choiceText.pop_back();
}

void TPrintFieldsFrame::upDownClick(bool up) {
  if (selected < 0 || selected >= static_cast<int32_t>(items.size())) return;
  const int32_t target = up ? selected - 1 : selected + 1;
  if (target < 0 || target >= static_cast<int32_t>(items.size())) return;
  std::swap(items[size_t(selected)], items[size_t(target)]);
  // The selection goes with the moved item, so repeated clicks carry it further.
  selected = target;
  saveEnabled = true;
}

void TPrintFieldsFrame::boxDblClick() {
  if (selected < 0 || selected >= static_cast<int32_t>(items.size())) return;
  items[size_t(selected)].checked = !items[size_t(selected)].checked;
  saveEnabled = true;
}

void TPrintFieldsFrame::boxClickCheck(int32_t index, bool checked) {
  if (index >= 0 && index < static_cast<int32_t>(items.size())) items[size_t(index)].checked = checked;
  saveEnabled = true;
}

void TPrintFieldsFrame::saveBtnClick() { saveEnabled = false; }
