#pragma once
// Who holds which copies of a key, cylinder or key bunch.
//
// A record's field "own" lists its copies that are out of stock, one holder
// entry per holding, entries separated by ";":
//   state letter + holder id + "=" + twelve values joined by "|":
//   quantity|date|deadline|remark|documentNumber|copyId|protocolId|time|
//   cabinetId|guid|pdfDate|pdfGuid        (trailing "|" removed)
// The state letter is "A" + OwnerType. Values never hold ";" or "|".
//
// Every other part of the program reads and changes holdings through this
// unit. Changes run the record store's cycle: database-file lock, reload,
// record lock, change, save, unlock. A booking is computed on the list read
// after the reload, so a change made at another workstation meanwhile is
// never overwritten. A booking that takes copies back (negative quantity)
// must find its holding: first by the holding's GUID, and only for entries
// without GUID (written by older versions) by holder, receipt number or
// date. When the holding is gone or holds fewer copies (another workstation
// returned it meanwhile), the booking is refused with a message and nothing
// changes; a holding never goes below zero that way.
//
// Malformed entries are reported ("Error OwnerList.txt" in the data folder
// and the text window) and dropped; the sound entries are kept.

#include <array>
#include <cstdint>
#include <string>

#include "base/ErrorUnit.h"
#include "base/ItemListUnit.h"
#include "base/ListUnit.h"
#include "base/DateUnit.h"

class TStrings;
class TMiniDB;
class TOwnersInfoList;

enum OwnerType : int32_t {
  owUnknown = 0,
  owManu = 1,
  owStandardStorage = 2,
  owAStorage = 3,
  owAPerson = 4,
  owLost = 5,
  owDamaged = 6,
  owBunch = 7,
};

// Display texts of the eight holder kinds; the application core refills
// them after every language change.
extern std::array<std::string, 8> ownerTypeTexts;

struct TOwnerRef {
  OwnerType ownerType = owUnknown;
  int64_t id = 0;
};

class TOwnerInfo : public TObject {
 public:
  TOwnerInfo() = default;
  // Removes the entry from its list (without the list freeing it again).
  ~TOwnerInfo() override;

  int64_t itemId = 0;
  TOwnersInfoList *ownerList = nullptr;
  std::string line;
  std::string key;
  int32_t transferKind = 0;
  OwnerType ownerType = owUnknown;
  int64_t holderId = 0;
  int64_t cabinetId = 0;
  std::string quantity;
  std::string date;
  std::string time;
  std::string deadline;
  std::string remark;
  std::string documentNumber;
  std::string copyId;
  std::string protocolId;
  std::string guid;
  std::string pdfDate;
  std::string pdfGuid;

  TOwnerRef holder() const { return TOwnerRef{ownerType, holderId}; }

  // rOk filled, rNoErr skipped (filter), rDataError malformed, rObjectNIL.
  static TStandardResult parseLine(TOwnerInfo *entry, const std::string &text, int64_t itemId,
                                   int64_t filterHolderId, bool all);
  static void toLine(TOwnerInfo *entry, std::string &text, bool makeGuid, bool storeLine);
  static TOwnerInfo *clone(const TOwnerInfo *entry);
  // Receipt placeholders (name=value lines) and the ids by class.
  static void fillReceiptValues(TOwnerInfo *entry, bool defaultDeadline, TStrings *strings, TIdsOfClasses &ids);
};

class TOwnersInfoList : public TObjectOwnerList {
 public:
  TOwnersInfoList() = default;
  ~TOwnersInfoList() override;
  void clear() override;

  int64_t itemId = 0;
  int64_t filterHolderId = 0;
  bool allEntries = true;
  TStandardResult status = rOk;
  // The field text the list was parsed from (to notice changes by others).
  std::string loadedText;

  TOwnerInfo *entry(int32_t index) const { return static_cast<TOwnerInfo *>(get(index)); }
  // Appends an entry and makes the list its owner.
  int32_t addEntry(TOwnerInfo *entry);

  static bool loadFromItem(TOwnersInfoList *list, int64_t item, int64_t filterHolderId, bool all);
  static bool loadAllFromItem(TOwnersInfoList *list, int64_t item);
  static bool parseText(TOwnersInfoList *list, const std::string &text, int64_t itemId, int64_t filterHolderId,
                        bool all);
  static void toText(TOwnersInfoList *list, std::string &text);
  // Writes the list back under the store's locks. Refused (false) for a list
  // loaded with a filter that skipped entries, and when the field was
  // changed by another workstation since the list was read.
  static bool saveToItem(TOwnersInfoList *list);
  static TOwnerInfo *findByGuid(const TOwnersInfoList *list, const std::string &guid);
  static TOwnerInfo *findByLine(const TOwnersInfoList *list, const std::string &text);
  static bool hasKey(const TOwnersInfoList *list, const std::string &key);
  // Among the entries of the key: the last with the non-empty document
  // number, else the last with the non-empty date, else the last; nullptr.
  static TOwnerInfo *findEntry(const TOwnersInfoList *list, const std::string &key, const std::string &date,
                               const std::string &documentNumber);
  static bool assignMissingGuids(TOwnersInfoList *list);
  static bool hasEntryWithoutGuid(const TOwnersInfoList *list);
  // Stable ascending sorts by the text (empty first).
  static void sortByDate(TOwnersInfoList *list);
  static void sortByDeadline(TOwnersInfoList *list);
};

// A new list loaded from the item (the caller frees it).
TOwnersInfoList *getOwnersInfoList(int64_t item, int64_t filterHolderId, bool all);

// Books a change of delta copies for one holder of the item (see the file
// comment). guid: the resulting entry's GUID, '' when the entry was removed
// or nothing was booked. Returns false when nothing was booked (item 0, a
// lock refused, or a stale take-back refused with a message).
bool changeHolderQuantity(std::string &guid, int64_t item, bool findExisting, TOwnerRef holder, int32_t delta,
                          TPackedDate date, TPackedDate deadline, const std::string &remark,
                          const std::string &documentNumber, const std::string &copyId,
                          const std::string &protocolId, const std::string &time, int64_t cabinetId,
                          const std::string &guidToFind);
// Gives the item's entries without GUID one; guid of the entry whose line is
// lineText. False when the locks were refused or the entry is not found.
bool ensureHandoverGuid(int64_t item, const std::string &lineText, std::string &guid);

TItemList *getHolderIdsOfType(int64_t item, OwnerType ownerType);
int32_t countHoldingsOfType(int64_t item, OwnerType ownerType, bool sumQuantities);
int32_t countCopiesOut(int64_t item);
// The same from the item's list of holders (its "own" value) as given.
int32_t countCopiesOutOfList(int64_t item, const std::string &ownText);
bool isCopyIdHeld(int64_t item, const std::string &copyId);
void collectCopyIds(int64_t item, TStrings *strings);
void holderCopiesSuffix(std::string &text, int64_t item, int64_t holderId);
// Holdings due on or before limitDate (> 0) or today + days, of all active
// keys and key bunches; department (a person's "Abt") filters person
// holdings. A new list; the caller frees it.
TOwnersInfoList *getDueHoldings(int32_t days, TPackedDate limitDate, const std::string &department);
void ownerRefToText(std::string &text, TOwnerRef holder);
int32_t repairHolderLinks(int64_t item);
int32_t repairHolderLinksOfClass(uint8_t recordClass);
int32_t repairAllHolderLinks();

// Remark and copy-id setters of a booking.
void appendRemark(const std::string &remark, std::string &text);
void setCopyIdText(const std::string &text, std::string &copyId);

// Receipt values that other parts of the application core provide: the
// hook numbers of an item in a cabinet and the past-tense verb of a transfer
// kind. Installed by the core; none leaves the values empty.
using THookNumbersFunction = void (*)(std::string &out, int64_t item, int64_t cabinet);
using TTransferVerbFunction = void (*)(std::string &out, int32_t transferKind);
extern THookNumbersFunction hookNumbersFunction;
extern TTransferVerbFunction transferVerbFunction;
