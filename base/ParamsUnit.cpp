/*
 * Reads and edits command-line switches held as lines of text. Each look-up walks the lines from
 * the first and splits them afresh, so a changed line counts at the next call. The changing
 * methods go through findParam too, whose 1-based result they lower by one for Delete and Put.
 */
#include "base/ParamsUnit.h"

#include "base/BasicsUnit.h"
#include "platform/Process.h"

namespace {

// Names are short strings of at most 255 characters.
constexpr size_t kMaxNameLength = 255;

bool isSwitchChar(char c) { return c == '-' || c == '/' || c == '\\'; }

// Drops one character only: "--lng" becomes "-lng".
std::string dropSwitchChar(const std::string &s) {
  return (!s.empty() && isSwitchChar(s[0])) ? s.substr(1) : s;
}

// Name and value of an item (the switch character already removed).
void splitItem(const std::string &item, std::string &name, std::string &value) {
  size_t colon = item.find(':'), equal = item.find('=');
  // npos is the largest size_t, so the minimum is the earlier separator present: "a:b=c" gives
  // name "a" and value "b=c".
  size_t sep = std::min(colon, equal);
  if (sep == std::string::npos) {
    name = item;
    value.clear();
  } else {
    name = item.substr(0, sep);
    value = item.substr(sep + 1);
  }
}

// Joins with "=" whatever separator stood there before: renaming "/Lng:DE" to "Language" gives
// "Language=DE".
std::string joinItem(const std::string &name, const std::string &value) {
  return value.empty() ? name : name + "=" + value;
}

}  // namespace

TPgmParams::TPgmParams() { setItems(getOwnArguments()); }

std::vector<std::string> TPgmParams::items() const {
  std::vector<std::string> all;
  for (int32_t i = 0; i < Count(); ++i) all.push_back(Strings(i));
  return all;
}

void TPgmParams::setItems(const std::vector<std::string> &items) {
  BeginUpdate();
  Clear();
  for (const std::string &item : items) Add(item);
  EndUpdate();
}

int32_t TPgmParams::findParam(const std::string &name, std::string &value) const {
  value.clear();
  if (name.empty()) return 0;
  std::string key = upperStr(dropSwitchChar(name.substr(0, kMaxNameLength)));
  std::string itemName, itemValue;
  for (int32_t i = 0; i < Count(); ++i) {
    std::string item = Strings(i);
    // A name of just "-" gives an empty key, which would otherwise match an empty line.
    if (item.empty()) continue;
    splitItem(dropSwitchChar(item), itemName, itemValue);
    if (upperStr(itemName) == key) {
      value = itemValue;
      return i + 1;
    }
  }
  return 0;
}

int32_t TPgmParams::getParamValue(std::string &value, const std::string &name) const {
  return findParam(name, value);
}

std::string TPgmParams::getParamValue(const std::string &name) const {
  std::string value;
  findParam(name, value);
  return value;
}

bool TPgmParams::ParamExistsSimpleOrIs1(const std::string &name) const {
  return ParamStatus(name) == 1;
}

uint8_t TPgmParams::ParamStatus(const std::string &name) const {
  std::string value;
  // Tested by index, since an absent item and a bare switch both leave value empty.
  if (findParam(name, value) == 0) return 255;
  if (value.empty()) return 1;
  switch (strToInt64OrMinus1(value)) {
    case 1: return 1;
    case 0: return 0;
    default: return 254;
  }
}

void TPgmParams::deleteParam(const std::string &name) {
  std::string value;
  if (int32_t index = findParam(name, value); index > 0) Delete(index - 1);
}

void TPgmParams::RenameParam(const std::string &oldName, const std::string &newName) {
  std::string value;
  if (int32_t index = findParam(oldName, value); index > 0)
    Put(index - 1, joinItem(newName, value));
}

void TPgmParams::ParamReplaceValue(const std::string &name, const std::string &value, bool deleteIfEmpty) {
  if (deleteIfEmpty && value.empty()) {
    deleteParam(name);
    return;
  }
  std::string old;
  int32_t index = findParam(name, old);
  if (index > 0)
    Put(index - 1, joinItem(name, value));
  else
    Add(joinItem(name, value));
}

void TPgmParams::ParamCopyAs(const std::string &sourceName, const std::string &newName, bool deleteIfEmpty) {
  // An absent source counts as an empty value: newName is deleted with deleteIfEmpty, else it
  // becomes a bare switch, which ParamStatus reads as 1.
  ParamReplaceValue(newName, getParamValue(sourceName), deleteIfEmpty);
}

TPgmParams &getPgmParams() {
  // Built once, at the first call; later edits are seen by every caller.
  static TPgmParams params;
  return params;
}
