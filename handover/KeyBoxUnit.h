#pragma once
// The logic of the key and cylinder stock window: its nine views, the
// filters and three searches, the lines of each record (per cabinet or per
// holder when asked), the cells with their colours, and the summary over the
// records listed. The window (handover/ui/KeyBoxUnitUi) shows the lines,
// reloads the store at most every 10 seconds, and returns the record chosen.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace KeyBoxUnit {
std::string phraseText(int32_t number);
std::string phraseTextWithArg(int32_t number, const std::string &value);
}  // namespace KeyBoxUnit

inline constexpr int64_t kKeyBoxAll = 2147483647;

// The views of the list: text and code, in their order; view 3 only when
// minimum-stock warnings are on. Code 0 is the empty line.
std::vector<std::pair<std::string, int32_t>> keyBoxViews(bool minimumStockOn);

// A search expression as the window matches it ("" matches everything).
// The window installs the program's search-expression matcher; without one
// a term must stand in the text (letter case ignored).
using TKeyBoxMatcher = std::function<bool(const std::string &text)>;
using TKeyBoxMatcherFactory = std::function<TKeyBoxMatcher(const std::string &expression, bool safeCharacters)>;
extern TKeyBoxMatcherFactory keyBoxMatcherFactory;

struct TKeyBoxFilter {
  int32_t view = 2;
  int64_t keysystem = kKeyBoxAll;  // 0: records without locking system
  int64_t group = 0;               // 0: any
  int64_t building = 0;            // 0: any
  std::string name, lock, length;  // the three searches (length for cylinders)
  bool withBunches = true;
  bool cabinetsMultiLine = false;
  bool holdersMultiLine = false;
  bool minimumStockOn = false;     // the database setting "MinStkKeys"
};

// Background colours (BGR) of the stock and minimum cells; 0 none.
inline constexpr uint32_t kKeyBoxGreen = 0xE0FFE0;
inline constexpr uint32_t kKeyBoxRed = 0xE0E0FF;

struct TKeyBoxLine {
  int64_t recordId = 0;
  int64_t holderId = 0;  // a person holder the line carries, 0 none
  std::vector<std::string> cells;
  uint32_t stockColour = 0, minColour = 0;
};

struct TKeyBoxList {
  bool cylinders = false;
  std::vector<std::string> titles;
  int32_t minColumn = -1, holderColumn = -1, cabinetColumn = 0, remarkColumn = 0;
  std::vector<TKeyBoxLine> lines;
  int32_t records = 0;
  std::string summary;
  std::string noResults;  // shown over an empty list of a chosen view
};

// Records the user may not see (hidden locking systems and buildings) are
// neither listed nor counted, nor named as holders.
TKeyBoxList fillKeyBox(const TKeyBoxFilter &filter);

// Whether the window must reload the store: more than 10 seconds of the day
// (UTC) between the two times, in either direction.
bool keyBoxReloadDue(int32_t lastSeconds, int32_t nowSeconds);

// The preset of the pages' lock-number labels: a search text that is
// exactly two double quotes empties the field.
std::string keyBoxPresetSearch(const std::string &text);

// What a page's lock-number or length label opens the window with: the
// kind (4 keys, 6 cylinders), the locking system (kKeyBoxAll: every one,
// 0: records without one), the group (0 any) and the two searches.
struct TKeyBoxPreset {
  int32_t kind = 4;
  int64_t keysystem = kKeyBoxAll;
  int64_t group = 0;
  std::string lockSearch, lengthSearch;
  bool operator==(const TKeyBoxPreset &) const = default;
};
// A label's search for exactly the value shown: trimmed, in double quotes.
std::string keyBoxExactSearch(const std::string &value);

// The window: runs modally, the record chosen (0 none). Installed by the
// window half; without it nothing is shown. Needs right 11.
using TKeyBoxRunner = std::function<int64_t()>;
extern TKeyBoxRunner keyBoxRunner;
int64_t showKeyBox();
