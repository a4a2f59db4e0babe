#pragma once
// Display texts, descriptions and list sort keys.
//
// The record store keeps for every record a display text (its name in lists
// and combo boxes) and a description (the display text with a distinguishing
// addition); it builds both through per-class routines. This unit holds
// those routines, the small joiners they share and the keys by which list
// panes order records (natural number order, order by lock identifier or by
// position, copies under the record they were copied from).
//
// startUpDisplayTextUnit installs the default routines in the global store
// DB (display: nameWithSecondName for buildings 2, keys 4, cylinders 6 and
// key bunches 14; description: doors 3, keys 4, persons 5, cylinders 6 and
// groups 7) and makes defaultSortKey the sort-key routine. The application
// core calls it at start-up, right after it has created DB.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class TMiniDB;
class TQStringList;

void startUpDisplayTextUnit();
// The default display and description routines of the classes, in a store.
void installDisplayRoutines(TMiniDB *store);

// ---- text joiners ----
// base alone for an empty addition or variant 0; variant 40 '(' gives
// base + "  (" + x + ")", 91 '[' base + "  [" + x + "]", any other byte c
// base + c + x.
void joinWithSuffix(std::string &out, const std::string &base, const std::string &addition, uint8_t variant);
// base + " [" + suffix + "]" when both are not empty, else base.
void joinBracketSuffix(std::string &out, const std::string &base, const std::string &suffix);
// "A [B]" gives "A" and "B"; a text without a trailing " [...]" is left as it is.
void splitTrailingBracket(std::string &text, std::string &suffix);

// ---- display routine ----
void nameWithSecondName(std::string &out, int64_t id, TQStringList *fields, uint8_t recordClass);

// ---- description routines (variant as for joinWithSuffix; 9 = tab) ----
void doorDescription(std::string &out, int64_t id, TQStringList *fields, uint8_t variant);
void keyDescriptionWithKeysystem(std::string &out, int64_t id, TQStringList *fields, uint8_t variant);
void personDescriptionWithDepartmentAndNumber(std::string &out, int64_t id, TQStringList *fields, uint8_t variant);
void descriptionWithKeysystem(std::string &out, int64_t id, TQStringList *fields, uint8_t variant);
void personDescriptionDepartmentFirst(std::string &out, int64_t id, TQStringList *fields, uint8_t variant);
void personDescriptionNumberFirst(std::string &out, int64_t id, TQStringList *fields, uint8_t variant);
void personDescriptionWithCompany(std::string &out, int64_t id, TQStringList *fields, uint8_t variant);
void descriptionWithLockId(std::string &out, int64_t id, TQStringList *fields, uint8_t variant);
void doorDescriptionWithCylinder(std::string &out, int64_t id, TQStringList *fields, uint8_t variant);
void keyDescriptionWithLockId(std::string &out, int64_t id, TQStringList *fields, uint8_t variant);
void keyDescriptionWithArea(std::string &out, int64_t id, TQStringList *fields, uint8_t variant);

// ---- sort keys ----
// Reads "ViewSort" of the logged-in user (the settings record without one)
// into naturalSortFlags and sortModes.
void loadViewSortSettings();
// A sort key lowered as the record lists compare it: letter case ignored,
// and letters with accents and umlauts taken as their base letters ("ö" as
// "o", "ß" as "ss"), so "Öztürk" stands before "Weiß".
void lowerSortKey(std::string &key);
// Texts of records of the class, each with its id, put in the order the
// class's page list puts records (its sort key routine on the given text,
// lowered as above).
void sortLikeRecordList(uint8_t recordClass, std::vector<std::pair<std::string, int64_t>> &entries);
// Digit runs padded to 7 digits when the class sorts naturally.
void naturalSortKeyInPlace(uint8_t recordClass, std::string &text);
void naturalSortKey(std::string &out, uint8_t recordClass, const std::string &text);
// positionSortKey for doors and cylinders in sort mode 1, else defaultSortKey.
void selectSortKeyRoutine(uint8_t recordClass);
// The sort key of a record and, when it is a copy, of its parent. A class of
// 0 and an empty text are filled in from the store.
void defaultSortKey(std::string &key, int64_t id, uint8_t &recordClass, std::string &text, bool withParent,
                    int64_t &parentId, std::string &parentText, std::string &parentKey);
void positionSortKey(std::string &key, int64_t id, uint8_t &recordClass, std::string &text, bool withParent,
                     int64_t &parentId, std::string &parentText, std::string &parentKey);
