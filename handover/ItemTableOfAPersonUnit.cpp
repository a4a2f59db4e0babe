/*
 * Builds a table of the keys and key bunches one person holds, and finds or deletes the receipt
 * files that belong to those holdings. Both fills turn field numbers into cells through
 * addHeaderRow and addItemCells: fill takes the numbers from a field list text and the holdings
 * from the database, while fillFromTransfers uses a fixed list and a temporary holding.
 * loadHoldings makes rows without cells, which collectHoldingDocuments fills with file paths for
 * deleteHoldingDocuments to work through. The two fills and loadHoldings clear the table first, so
 * calling one replaces what another left.
 */
#include "handover/ItemTableOfAPersonUnit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "base/Base32TimeUnit.h"
#include "base/ItemListUnit.h"
#include "base/LngUnit.h"
#include "data/DocumentsFolderUnit.h"
#include "data/HolderUnit.h"
#include "data/KeysystemUnit.h"
#include "data/LinkClosureUnit.h"
#include "data/LinkQueries.h"
#include "data/MiniDBUnit.h"
#include "data/StockCountUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "handover/DoneTransfersUnit.h"

namespace {

constexpr int64_t shownBit = 1073741824;  // bit 30

std::string translated(const std::string &german) { return translateText(german, lngGerman).text; }

// The restriction applies when the user's record has a non-empty "saco" value; fill then drops
// holdings whose cabinet is not linked to that user.
bool cabinetRestrictionOn(bool ignore) {
  if (ignore || !DB || currentUserId <= 0) return false;
  std::string value;
  DB->getValue(value, currentUserId, "saco");
  return !value.empty();
}

// The person's keys ("l4"), then key bunches ("l14").
std::vector<int64_t> itemsOf(int64_t person) {
  std::vector<int64_t> items;
  // The order of the two classes decides the row order of the tables: keys come before bunches.
  for (uint8_t linkClass : {uint8_t(4), uint8_t(14)}) {
    TItemList ids;
    DB->getLinkedIds(person, linkClass, &ids);
    for (int32_t i = 0; i < ids.count(); ++i) items.push_back(ids.get(i));
  }
  return items;
}

// The item, followed by the keys on it when it is a bunch and asked for; a
// key the user may not see (his hidden locking systems and buildings) is no
// sub-row.
std::vector<int64_t> rowItemsOf(int64_t item, bool listBunchContents) {
  // The item itself must stay at index 0, because both fills treat a higher index as a sub-row.
  std::vector<int64_t> rows = {item};
  if (listBunchContents && DB->getRecordClass(item) == 14) {
    if (auto keys = getLinkedKeys(DB, item))
      for (int32_t i = 0; i < keys->count(); ++i)
        if (recordVisibleToUser(keys->get(i))) rows.push_back(keys->get(i));
  }
  return rows;
}

// The receipt document of a holding.
std::string receiptFileOf(const TOwnerInfo *entry) {
  // A missing entry gives an empty path, which collectHoldingDocuments reads as "no document".
  std::string path;
  if (entry) findHoldingReceiptFile(path, entry->pdfGuid, entry->pdfDate, entry->documentNumber, entry->date, false);
  return path;
}

// Resolves links and ".." in a folder path; the result is empty when that fails. The closing slash
// matters for the prefix comparison in deletableDocument: without it "/data/docs2" would count as
// lying inside "/data/docs".
std::string realFolder(const std::string &path) {
  char *resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return std::string();
  std::string out(resolved);
  // realpath allocates the buffer itself when given a null pointer, so it has to be freed here.
  free(resolved);
  if (out.empty() || out.back() != '/') out += '/';
  return out;
}

// A regular file (not a link) whose folder lies inside the documents folder.
bool deletableDocument(const std::string &path, const std::string &documentsFolder) {
  struct stat st {};
  // An empty documents folder must be refused here, since an empty prefix would match any folder
  // in the comparison below. lstat looks at the entry itself, so a symbolic link fails the
  // regular-file test.
  if (documentsFolder.empty() || lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return false;
  // Only the folder part is resolved; the last name has already been shown not to be a link.
  const std::string folder = realFolder(path.substr(0, slash + 1));
  return !folder.empty() && folder.compare(0, documentsFolder.size(), documentsFolder) == 0;
}

}  // namespace

// Takes the text apart at the semicolons and keeps the order of the codes. A closing semicolon
// adds nothing, because the loop ends once the rest is empty.
std::vector<int32_t> parseFieldList(const std::string &text) {
  std::vector<int32_t> fields;
  std::string rest = text;
  while (!rest.empty()) {
    const size_t semicolon = rest.find(';');
    std::string item = rest.substr(0, semicolon);
    rest = semicolon == std::string::npos ? std::string() : rest.substr(semicolon + 1);
    if (item.size() > 15) item.resize(15);
    const int64_t code = base32StrToInt(item);
    // A code of 1073741827 has the shown bit set and gives field 3; a plain 3 lacks the bit and
    // makes no column.
    if (code & shownBit) fields.push_back(static_cast<int32_t>(code & ~shownBit));
  }
  return fields;
}

// The numbers must mean the same here as in addItemCells, otherwise a title stands above the
// values of another field. They are also what field list texts contain, so renumbering would
// change the columns of existing texts.
std::string holdingFieldTitle(int32_t field) {
  switch (field) {
    case 1: return termKey().text;
    case 2: return UnitVT100::phraseText(94);
    case 3: return UnitVT100::phraseText(1);
    case 4: return UnitVT100::phraseText(6);
    case 5: return termIssuedOn().text;
    case 6: return UnitVT100::phraseText(109);
    case 7: return termCabinet().text;
    case 8: return UnitVT100::phraseText(99);
    case 9: return UnitVT100::phraseText(120);
    case 10: return translated("Beleg");
    case 11: return UnitVT100::phraseText(10);
    case 12: return termDoor().text;
    case 13: return translated("Bereich");
    case 14: return termBuilding().text;
    case 15: return translated("Raum-Nr.");
    case 16: return translated("Raum");
    case 17: return translated("bestätigt");
    case 18: return translated("Rückgabe");
    default: return std::string();
  }
}

// An unknown field number still gets a cell, with an empty title, so the titles after it keep
// their positions.
void TItemTableOfAPerson::addHeaderRow(const std::vector<int32_t> &fields) {
  TTableRow *row = addRow();
  row->kind = rkHeader;
  for (int32_t field : fields) row->addCell()->text = holdingFieldTitle(field);
}

// Without a holding, the fields that come from it stay empty, while those read from the item, such
// as its name or area, are still filled.
void TItemTableOfAPerson::addItemCells(TTableRow *row, const std::vector<int32_t> &fields, int64_t item,
                                       int64_t person, const TOwnerInfo *holding, bool indent,
                                       TPackedDate returnDate) {
  if (!row) return;
  for (int32_t field : fields) {
    std::string text, other;
    switch (field) {
      case 1:
        if (indent) row->addCell()->text = " > ";
        DB->getDisplayText(text, item);
        break;
      case 2: if (holding) text = holding->copyId; break;
      case 3: keysystemNameOfItem(text, item); break;
      case 4: if (holding) text = holding->quantity; break;
      case 5: if (holding) text = isoDateTextToLocal(holding->date); break;
      case 6: if (holding) text = isoDateTextToLocal(holding->deadline); break;
      case 7: if (holding && holding->cabinetId > 0) DB->getName(text, holding->cabinetId); break;
      case 8: if (holding) hookNumbersInCabinet(text, item, holding->cabinetId); break;
      case 9: DB->getValue(text, item, "k603"); break;
      case 10: if (holding) text = holding->documentNumber; break;
      case 11: if (holding) text = holding->remark; break;
      case 12: firstDoorNameOfKey(text, item, person); break;
      case 13: DB->getValue(text, item, "area"); break;
      case 14: firstDoorBuildingNameOfKey(text, item, person); break;
      // The lookup returns room number and room name together; fields 15 and 16 each keep one of
      // them and let "other" take the rest.
      case 15: firstDoorRoomOfKey(text, other, item, person); break;
      case 16: firstDoorRoomOfKey(other, text, item, person); break;
      // A return date of 0 leaves the cell empty. fill passes 0 for its rows; fillFromTransfers
      // passes the date of the transfer.
      case 18: text = returnDate ? formatPackedDate(returnDate) : std::string(); break;
      default: break;
    }
    row->addCell()->text = text;
  }
}

void TItemTableOfAPerson::fill(int64_t person, const std::string &fieldListText, bool withHeader,
                               bool listBunchContents, bool listLost, bool ignoreCabinetRestriction) {
  clear(false);
  fixedRowCount = 0;
  personId = person;
  // Person 0 with a header is allowed and gives a table of titles alone; without a header the
  // table stays empty.
  if ((person == 0 && !withHeader) || !DB) return;
  const std::vector<int64_t> items = person ? itemsOf(person) : std::vector<int64_t>();
  setCapacity(static_cast<int32_t>(items.size()) + 8);
  const bool restricted = cabinetRestrictionOn(ignoreCabinetRestriction);
  const std::vector<int32_t> fields = parseFieldList(fieldListText);
  if (withHeader) {
    addHeaderRow(fields);
    // Tells users of the table that row 0 is the header and data starts at row 1.
    fixedRowCount = 1;
  }
  for (const int64_t item : items) {
    // What the user may not see (his hidden locking systems and buildings)
    // is not listed.
    if (!recordVisibleToUser(item)) continue;
    // The list lives only for this item's turn of the loop, which is why a row that keeps a
    // holding needs its own clone.
    std::unique_ptr<TOwnersInfoList> holdings(getOwnersInfoList(item, person, true));
    if (!holdings) continue;
    for (int32_t e = 0; e < holdings->count(); ++e) {
      TOwnerInfo *entry = holdings->entry(e);
      if (!entry || (entry->ownerType == owLost && !listLost)) continue;
      // A holding without a cabinet of its own takes the one linked to the item. This has to come
      // before the restriction test and the cloning, as both the test and the kept copy use the
      // value, and so do fields 7 and 8.
      if (entry->cabinetId == 0) entry->cabinetId = DB->getOnlyLinkedId(item, 8);
      if (restricted && !DB->isLinked(currentUserId, 8, entry->cabinetId)) continue;
      const std::vector<int64_t> rowItems = rowItemsOf(item, listBunchContents);
      for (size_t r = 0; r < rowItems.size(); ++r) {
        TTableRow *row = addRow();
        // Only the row of the held item carries the holding; rows for keys on a bunch have no
        // linked object.
        if (r == 0) {
          // The row owns the holding from now on.
          TOwnerInfo *kept = TOwnerInfo::clone(entry);
          row->setLinkedObject(kept);
        }
        addItemCells(row, fields, rowItems[r], person, entry, r > 0, 0);
      }
    }
  }
}

void TItemTableOfAPerson::fillFromTransfers(const TDoneTransfersList *transfers, bool withHeader,
                                            bool listBunchContents, bool ignoreCabinetRestriction) {
  clear(false);
  fixedRowCount = 0;
  if (!transfers || !DB) return;
  personId = transfers->holderId;
  if (personId == 0 && !withHeader) return;
  const bool restricted = cabinetRestrictionOn(ignoreCabinetRestriction);
  // Field 18, the return date, is included here because a transfer can be a return.
  const std::vector<int32_t> fields = {1, 2, 3, 4, 5, 18};
  if (withHeader) {
    addHeaderRow(fields);
    fixedRowCount = 1;
  }
  // One holding object serves all transfers, so whatever the columns read from it must be set
  // again on each turn.
  TOwnerInfo scratch;
  for (int32_t i = 0; i < transfers->count(); ++i) {
    const TDoneTransfer *t = transfers->transfer(i);
    if (!t || !recordVisibleToUser(t->itemId)) continue;
    scratch.itemId = t->itemId;
    scratch.copyId = t->copyId;
    scratch.quantity = std::to_string(t->quantity);
    scratch.date = packedDateToIsoStr(t->date);
    scratch.cabinetId = 0;
    if (restricted && !DB->isLinked(currentUserId, 8, scratch.cabinetId)) continue;
    const std::vector<int64_t> rowItems = rowItemsOf(t->itemId, listBunchContents);
    for (size_t r = 0; r < rowItems.size(); ++r) {
      // Copy and quantity belong to the bunch, so they are blanked for the keys on it; the date
      // stays. The next transfer sets both again.
      if (r > 0) {
        scratch.copyId.clear();
        scratch.quantity.clear();
      }
      addItemCells(addRow(), fields, rowItems[r], personId, &scratch, r > 0, t->returnDate);
    }
  }
}

// Unlike the fills, this applies no visibility, lost or cabinet filter, so the receipts of such
// holdings are found as well.
void TItemTableOfAPerson::loadHoldings(int64_t person) {
  clear(false);
  fixedRowCount = 0;
  personId = person;
  if (person == 0 || !DB) return;
  for (const int64_t item : itemsOf(person)) {
    std::unique_ptr<TOwnersInfoList> holdings(getOwnersInfoList(item, person, true));
    if (!holdings) continue;
    for (int32_t e = 0; e < holdings->count(); ++e)
      if (TOwnerInfo *entry = holdings->entry(e)) addRow()->setLinkedObject(TOwnerInfo::clone(entry));
  }
}

std::unique_ptr<TTable> collectHoldingDocuments(int64_t person) {
  auto table = std::make_unique<TItemTableOfAPerson>();
  table->loadHoldings(person);
  for (int32_t r = table->fixedRowCount; r < table->count(); ++r) {
    TTableRow *row = table->row(r);
    // A row without a holding casts to null and so yields an empty path.
    const std::string path = receiptFileOf(dynamic_cast<const TOwnerInfo *>(row->linkedObject));
    if (!path.empty()) row->addCell()->text = path;
  }
  // Rows whose holding has no receipt got no cell above and are dropped here.
  table->deleteEmptyRows();
  if (table->count() == 0) return nullptr;
  return table;
}

// A person without receipt documents counts as success.
bool deleteHoldingDocuments(int64_t person) {
  std::unique_ptr<TTable> documents = collectHoldingDocuments(person);
  if (!documents) return true;
  std::string folder;
  getDocumentsFolder(folder);
  // Both sides of the prefix comparison must be resolved paths; otherwise a documents folder
  // reached through a link would match none of its own files.
  folder = folder.empty() ? std::string() : realFolder(folder);
  bool allGone = true;
  for (int32_t r = 0; r < documents->count(); ++r) {
    const std::string path = documents->row(r)->getCellText(0);
    // Skipped entries do not affect the result. When two holdings name the same file, the second
    // finds it gone, fails the lstat test and is passed over instead of being reported as a
    // failure.
    if (path.empty() || !deletableDocument(path, folder)) continue;
    // A failed deletion is remembered, but the remaining files are still tried.
    if (unlink(path.c_str()) != 0) allGone = false;
  }
  return allGone;
}
