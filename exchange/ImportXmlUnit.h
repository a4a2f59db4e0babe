#pragma once
// The XML locking-plan import: exports of other locking-system software in
// three dialects, told apart by the name of the document element ("portier"
// 2, "Portier" 3, "ExportByKeyPlanner" 4). The file is decoded, parsed by
// the forgiving reader of XmlUnit and walked twice: a check pass that only
// looks records up (and asks about the building), then an import pass that
// creates or completes the building, the locking system, cylinders with
// their counts, doors, keys with their counts and their links.
//
// Values are read only as the text of the named child element. Every
// look-up of a pass comes from indexes built once per pass that learn the
// records the pass creates.

#include <cstdint>
#include <string>
#include <vector>

class TQuelmXmlFile;
class TQuelmXmlNode;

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

// 2, 3 or 4 by the document element's name (case-sensitive); 1 otherwise.
int32_t detectXmlDialect(const TQuelmXmlNode *documentElement);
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
bool readXmlCylinder(const TQuelmXmlNode *element, const TXmlDialectNames &names, TXmlCylinderValues &values);
bool readXmlKey(const TQuelmXmlNode *element, const TXmlDialectNames &names, TXmlKeyValues &values);
// False when either reference is empty.
bool readXmlLock(const TQuelmXmlNode *element, const TXmlDialectNames &names, std::string &keyReference,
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
// is no XML.
bool readXmlPlanFile(const std::string &fileName, TQuelmXmlFile &document, std::string &error);

// The whole import of one file (the open dialog is the window's): rights 3
// and 1, the store's ability to save, both passes, the summary. True when
// the check pass succeeded.
bool importXmlFile(const std::string &fileName, TXmlImportReport *report = nullptr);
