#pragma once
// The XML locking-plan import: exports of other locking-system software in
// three dialects, told apart by the name of the document element ("portier"
// 2, "Portier" 3, "ExportByKeyPlanner" 4). The file is decoded, parsed by
// the forgiving reader of XmlUnit into its compact document (the text once
// and a small entry per element, so memory stays a small multiple of the
// file) and walked twice: a check pass that changes nothing (it asks about
// the building and walks the elements, which it may cancel), then an
// import pass that creates or completes the building, the locking system,
// cylinders with their counts, doors, keys with their counts and their
// links.
//
// Values are read only as the text of the named child element, found by
// the name indexes of the compact document resolved once per pass. Every
// look-up of a pass comes from indexes built once per pass that learn the
// records the pass creates.

#include <cstdint>
#include <string>
#include <vector>

#include "exchange/XmlUnit.h"

// The unit's phrase table (section "ImportXmlUnit").
std::string xmlImportPhrase(int32_t number);

// Files above this size are refused (see FileBudgetUnit).
inline constexpr int64_t kMaxXmlFileBytes = int64_t(64) << 20;

// The element names of a dialect (entries 1 to 22 as the table of the
// format; entry 16 is the key type given to group keys, entry 23 whether the
// dialect is a German one).
struct TXmlDialectNames {
  std::u16string document, cylinderList, cylinder, cylinderPosition, cylinderName, cylinderCount, articleNumber,
      outerLength, innerLength, cylinderKey, door, room, keyList, groupKey, singleKey;
  int32_t groupKeyType = 0;
  std::u16string keyName, keyCount, lockList, lock, lockKey, lockCylinder;
  bool german = false;
};

// One element of a plan as either form of the reader holds it (the
// compact document the import reads, or the node tree); empty for none.
class TXmlPlanElement {
 public:
  TXmlPlanElement() = default;
  TXmlPlanElement(const TXmlCompactDocument &document, int32_t index)
      : compact_(index >= 0 ? &document : nullptr), index_(index) {}
  explicit TXmlPlanElement(const TQuelmXmlNode *node) : node_(node) {}
  explicit operator bool() const { return compact_ || node_; }

  std::u16string name() const;
  // The first child of that name (the first child for an empty name).
  TXmlPlanElement findChild(const std::u16string &name) const;
  // The text of that child; empty without one.
  std::u16string childText(const std::u16string &name) const;
  // The texts of the first children of those names in UTF-8 ('' for an
  // empty name), found in one walk of the children (at most 16 names).
  void childTexts(const std::u16string *const *names, size_t count, std::string *texts) const;
  // The same for the name indexes of the compact document the element lies
  // in (-1: none), resolved once for many elements; only for such elements.
  void childTextsAt(const int32_t *nameIndexes, size_t count, std::string *texts) const;
  // The compact document the element lies in; none for the node tree.
  const TXmlCompactDocument *compactDocument() const { return compact_; }
  // Calls f for each child of that name in document order while f returns
  // true; false when f stopped the walk.
  template <class F>
  bool eachChildNamed(const std::u16string &name, F f) const {
    if (compact_) {
      const int32_t index = compact_->nameIndexOf(name);
      if (index < 0) return true;
      for (int32_t c = compact_->firstChild(index_); c >= 0; c = compact_->nextChild(index_, c))
        if (compact_->hasName(c, index) && !f(TXmlPlanElement(*compact_, c))) return false;
      return true;
    }
    if (node_)
      for (const auto &c : node_->children)
        if (TQuelmXmlNode::getName(c.get()) == name && !f(TXmlPlanElement(c.get()))) return false;
    return true;
  }

 private:
  const TXmlCompactDocument *compact_ = nullptr;
  int32_t index_ = -1;
  const TQuelmXmlNode *node_ = nullptr;
};

// 2, 3 or 4 by the document element's name (case-sensitive); 1 otherwise.
int32_t detectXmlDialect(const TXmlPlanElement &documentElement);
// The names of a dialect; false for 1 or any number above 4.
bool loadXmlDialectNames(int32_t dialect, TXmlDialectNames &names);

// The values of one element, read as the text of its named children.
// A count is a whole number from 0 to kMaxImportedCount; a text that is no
// number counts as 0; any other number is refused (countRefused, with the
// text as it stands in countText), and the element is not read.
struct TXmlCylinderValues {
  std::string name, article, length, key, door, room, countText;
  int32_t count = 0, position = 0;
  bool countRefused = false;
};
struct TXmlKeyValues {
  std::string name, countText;
  int32_t count = 0;
  bool countRefused = false;
};
// False for an element without name, with count 0 or with a refused count
// (the door falls back to the room; the length is outer, inner or
// "outer/inner").
bool readXmlCylinder(const TXmlPlanElement &element, const TXmlDialectNames &names, TXmlCylinderValues &values);
bool readXmlKey(const TXmlPlanElement &element, const TXmlDialectNames &names, TXmlKeyValues &values);
// False when either reference is empty.
bool readXmlLock(const TXmlPlanElement &element, const TXmlDialectNames &names, std::string &keyReference,
                 std::string &cylinderReference);

struct TXmlImportReport {
  int32_t dialect = 1;
  bool checkPassed = false;
  bool importPassed = false;
  bool saved = false;
  int32_t skippedElements = 0;  // elements without name, count or cylinders (import pass)
  // Elements whose count (or the sum of counts of one record) lies outside
  // 0 to kMaxImportedCount, as "name: count" (import pass); nothing of them
  // is written.
  std::vector<std::string> refusedCounts;
};

// Reads and parses the file as the import does; false with the message
// the person sees (naming the file) when it cannot be read, is too large or
// is no XML. The node tree costs many times the compact document's memory
// and gives the same elements.
bool readXmlPlanFile(const std::string &fileName, TXmlCompactDocument &document, std::string &error);
bool readXmlPlanFile(const std::string &fileName, TQuelmXmlFile &document, std::string &error);

enum class TXmlPlanReader { compact, nodeTree };

// The whole import of one file (the open dialog is the window's): rights 3
// and 1, the store's ability to save, both passes, the summary. True when
// the check pass succeeded. The reader's node tree gives the same result
// (kept to hold the compact form against it).
bool importXmlFile(const std::string &fileName, TXmlImportReport *report = nullptr,
                   TXmlPlanReader reader = TXmlPlanReader::compact);
