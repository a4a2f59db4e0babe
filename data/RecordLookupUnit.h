#pragma once
// Record lookups and value lists of the application core.
//
// Finding records by what a user types (a building by name, a door by name
// within a building, a cylinder by name, key system and length, a person by
// personnel number), the lists of distinct field values for combo boxes, and
// the small text routines around record fields. Each lookup walks the ids in
// ascending order and returns the first match (0 when none); "except" is an
// id that never matches. Names are compared normalised as each routine says.
// All routines read the global store DB.
//
// The name lookups keep an index of the normalised names per class for one
// state of the store, so that a loop of look-ups (an import) costs one pass
// over the records, not one pass per name.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class TItemList;
class TStringList;
class TStrings;

// Trimmed, upper-cased (locale-aware beyond ASCII), runs of blanks reduced to one.
void normalizeNameForCompare(std::string &out, const std::string &text);
// The same, with the trimmed upper-cased text left in upper: callers that
// form many names keep both buffers and allocate nothing per name.
void normalizeNameForCompareInto(std::string &out, std::string &upper, const std::string &text);
// The last step of both: an upper-cased, trimmed text with runs of blanks
// reduced to one.
void reduceBlankRunsInto(std::string &out, std::string_view upperTrimmed);

// Active buildings whose upper-cased display text equals the upper-cased
// trimmed name (inner blanks not reduced); 0 for an empty name.
int64_t findBuildingByName(const std::string &name);
int64_t findItemByDisplayName(const std::string &name, uint8_t recordClass, int64_t exceptId);
int64_t findItemByNameAndKeysystem(const std::string &name, uint8_t recordClass, int64_t code, int64_t exceptId);
int64_t findItemByDisplayNameAndKeysystem(const std::string &name, uint8_t recordClass, int64_t code,
                                          int64_t exceptId);
int64_t findDoorByName(const std::string &name, int64_t building, int64_t exceptId);
int64_t findCylinderByNameAndLength(const std::string &name, int64_t code, const std::string &length);
// Upper-cased "Nr" equal to the upper-cased number (no trimming).
int64_t findPersonByNumber(const std::string &number, int64_t exceptId);

int64_t buildingOfItem(int64_t id);
// Empties the list, then adds the ids of the class (only the active ones
// when asked) for which keep is true, ascending; nothing without a store.
void itemsOfClassWhere(uint8_t recordClass, bool onlyActive, TItemList *list,
                       const std::function<bool(int64_t)> &keep);
void itemsOfClassInBuilding(uint8_t recordClass, int64_t building, TItemList *list);
void activeItemsOfClassInBuilding(uint8_t recordClass, int64_t building, TItemList *list);
void roomNumberAndName(std::string &out, int64_t door);
// A remark read as the comma text the program writes for the lines it adds:
// true when the remark is its own lines' comma text (the lines are then set),
// false for a remark typed on a page, which must not be read so.
bool remarkAsCommaText(const std::string &remark, TStrings &lines);
// The lines of a remark: a remark that is its own lines' comma text (the
// lines addRemarkLine writes) gives those lines; any other text, a remark
// as a record page stores it, gives its lines as typed, split at its line
// breaks.
void remarkLines(const std::string &remark, TStrings &lines);
// A remark's lines (remarkLines) trimmed, the non-empty ones joined by
// single blanks.
std::string remarkAsOneLine(const std::string &remark);
// The record's remark as one line (remarkAsOneLine).
void getRemarkText(std::string &out, int64_t id);
// Adds the line to the remark's lines unless one of them equals it.
void addRemarkLine(int64_t id, const std::string &line);
void brTextToCommaText(std::string &out, const std::string &text, bool dropTrailingBlankLines);
// The text with every "<BR>" (any letter case) turned into a line break
// ("\n", as the record pages store their remarks); with
// dropTrailingBlankLines, lines at the end holding only blanks and control
// characters are left out.
void brTextToLines(std::string &out, const std::string &text, bool dropTrailingBlankLines);
void parseIdList(const std::string &text, TItemList *list);
void normalizeDateTimeText(std::string &out, const std::string &text);
void safeNameCharacters(std::u16string &out, const std::u16string &text);
void replaceAllText(std::string &text, const std::string &search, const std::string &replacement);
int32_t secondsOfDayUtc();
bool canTransferItem(int64_t id);

// Distinct values, added to a list set sorted with duplicates ignored (the
// list is not emptied; the last three compare without letter case).
void listFloorsOfBuilding(int64_t building, TStringList *strings);
void listKeyAreas(TStringList *strings);
void listPersonDepartments(TStringList *strings);
void listPersonCompanies(TStringList *strings);
// The door's floor record ("l18") stands in for the door when it has one;
// building and floor come from it. Returns the floor record, 0 when none.
int64_t buildingAndFloorOfDoor(int64_t door, int64_t &building, std::string &floor);

// The text of a record's field; '' without a store or for id 0.
std::string fieldOfRecord(int64_t id, const char *key);
// The record's name ("n") and its display text, the same way.
std::string nameOfRecord(int64_t id);
std::string displayTextOfRecord(int64_t id);
