/*
 * Finds, creates, retires and reads the records of engraved key copies, and joins them with holder
 * entries into a list of lines. createOrGetPiece and retirePiece make their deciding look-up under
 * the data-folder lock, because anything read earlier may be stale. Hook look-ups go from a line
 * to its piece and, where asked, on to the parent key. The list loads holdings, pieces and
 * engravings in that order, and its lines borrow their holder entries from it unless they are
 * detached.
 */
#include "handover/UniquePiecesUnit.h"

#include <algorithm>

#include "base/BasicsUnit.h"
#include "base/SLUnit.h"
#include "base/UiHooks.h"
#include "data/LockedChangeUnit.h"
#include "data/MiniDBUnit.h"
#include "data/StockCountUnit.h"
#include "data/UnitVT100.h"

namespace {

constexpr uint8_t classCabinet = 8;

// Zero and negative numbers become 0, which stands for no record: " 17 " gives 17, "-3" gives 0.
int64_t positiveOr0(const std::string &text) {
  const int64_t n = strToInt64OrMinus1(trimStr(text));
  return n > 0 ? n : 0;
}

// The lookup of a piece among the key's links; the store must be loaded.
int64_t findPieceIn(TMiniDB *db, int64_t key, const std::string &engraving) {
  TItemList links;
  db->getLinkedIds(key, classUniquePiece, &links);
  // Only the comparison ignoring case uses the trimmed text. With "a1" and then "A1" stored, a
  // search for "a1" returns the first at once, while " a1 " equals neither exactly and ends with
  // the second, the last match.
  const std::string wanted = upperStr(trimStr(engraving));
  int64_t last = 0;
  std::string emb;
  for (int64_t piece : links) {
    if (db->getRecordClass(piece) != classUniquePiece) continue;
    db->getValue(emb, piece, "emb");
    if (emb == engraving) return piece;
    if (upperStr(emb) == wanted) last = piece;
  }
  return last;
}

}  // namespace

int64_t findPieceByEngraving(int64_t key, const std::string &engraving) {
  if (key == 0 || !hasNonBlank(engraving) || !DB) return 0;
  return findPieceIn(DB, key, engraving);
}

bool isPieceActive(int64_t piece) {
  if (piece == 0 || !DB || !DB->isActive(piece)) return false;
  // Older files may hold the retirement mark uncoded; the store takes that
  // line for active.
  std::string line, v;
  if (!DB->getRecordLine(piece, line)) return false;
  TQStringList fields;
  recordLineToFields(line, &fields);
  fields.getValue(v, "v");
  return v != "9";
}

int64_t createOrGetPiece(int64_t key, const std::string &engraving) {
  const std::string emb = trimStr(engraving);
  if (key == 0 || emb.empty() || !DB) return 0;
  TMiniDB *db = DB;
  int64_t piece = findPieceIn(db, key, emb);
  // An active piece needs no write, so it is returned without taking the lock.
  if (piece != 0 && isPieceActive(piece)) return piece;
  int32_t token = 0;
  if (!lockForChange(*db, token)) return piece;
  // A key deleted meanwhile gets no piece: the piece would hang on the
  // deleted record.
  if (db->isGone(key)) {
    db->unlockDatabaseFile(token);
    return 0;
  }
  db->beginUpdate();
  // Another workstation may have made or revived the piece meanwhile.
  piece = findPieceIn(db, key, emb);
  // A piece that became active before the lock was taken is returned as it is. A retired one keeps
  // its record id; only a missing one gets a new record.
  if (piece == 0 || !isPieceActive(piece)) {
    const uint8_t keyClass = db->getRecordClass(key);
    if (piece == 0) piece = db->newRecord(classUniquePiece);
    if (piece != 0) {
      db->deleteValue(piece, "v");
      db->setValue(piece, "emb", emb);
      db->setValue(piece, "prc", std::to_string(keyClass));
      // getPieceHookOrParent reads this id to find the parent key.
      db->setValue(piece, "prt", std::to_string(key));
      db->link(piece, key, classUniquePiece, keyClass);
    }
  }
  db->endUpdate();
  db->unlockDatabaseFile(token);
  return piece;
}

bool retirePiece(int64_t key, const std::string &engraving) {
  const std::string emb = trimStr(engraving);
  // Having nothing to retire counts as success.
  if (key == 0 || emb.empty() || !DB) return true;
  TMiniDB *db = DB;
  int32_t token = 0;
  if (!db->lockDatabaseFile(nullptr, token)) {
    showFileAccessBlocked();
    return false;
  }
  // The reload comes after the lock and before the held check and the look-up, so that both see
  // what other workstations saved.
  db->reloadDB();
  // Another workstation may have handed the copy out meanwhile.
  if (isCopyIdHeld(key, emb)) {
    db->unlockDatabaseFile(token);
    return false;
  }
  db->beginUpdate();
  const int64_t piece = findPieceIn(db, key, emb);
  if (piece != 0) {
    // The coded "9" is stored as "0", which every store reads as inactive,
    // after a reload and at other workstations too; the links stay.
    db->setValue(piece, "v", "9");
    db->setActiveOfId(piece, false);
  }
  // Runs also when no piece was found: an engraving can stand in the key's list without a record.
  updateKeyEngraving(key, emb, "", true);
  db->endUpdate();
  db->unlockDatabaseFile(token);
  return true;
}

TItemList *getLinkedPieceIds(int64_t key) {
  // Made even for key 0 or without a store; loadForKey walks the result without a null test.
  auto *list = new TItemList();
  if (key != 0 && DB) DB->getLinkedIds(key, classUniquePiece, list);
  return list;
}

// True means only that the piece could be looked up: the cabinet may be 0 and the hook empty. The
// cabinet passed in is overwritten.
bool getPieceHook(int64_t piece, int64_t &cabinet, std::string &hook) {
  cabinet = 0;
  hook.clear();
  if (piece == 0 || !DB) return false;
  cabinet = DB->getFirstLinkedId(piece, classCabinet);
  DB->getValue(hook, piece, "po");
  return true;
}

bool setPieceHook(int64_t piece, int64_t cabinet, const std::string &hook) {
  if (piece == 0 || !DB) return false;
  TMiniDB *db = DB;
  int32_t token = 0;
  if (!lockForChange(*db, token)) return false;
  // Both give the data-folder lock back themselves when they refuse.
  if (!db->setSingleLink(piece, cabinet, classUniquePiece, classCabinet, token)) return false;
  if (!db->lockRecordForEdit(piece, true, token, false)) return false;
  db->setValue(piece, "po", hook);
  // A hook that did not reach the file (the store has told why) is not set:
  // the piece stays locked until the save that writes it.
  const bool saved = saveAndUnlockOnceSaved(*db, piece);
  db->unlockDatabaseFile(token);
  return saved;
}

// The cabinet is input and output: 0 asks for the key's only cabinet and fails when there is none.
// For that cabinet the key's own "cabpos" comes first; if it is empty, or another cabinet was
// given, the text on the cabinet link is used. True can therefore come with an empty hook.
bool getKeyHook(int64_t key, int64_t &cabinet, std::string &hook) {
  hook.clear();
  if (key == 0 || !DB) return false;
  const int64_t only = DB->getOnlyLinkedId(key, classCabinet);
  if (cabinet == 0) {
    if (only == 0) return false;
    cabinet = only;
  }
  if (cabinet == only) {
    DB->getValue(hook, key, "cabpos");
    if (!hook.empty()) return true;
  }
  DB->getLinkValue(hook, key, cabinet, "po");
  return true;
}

void getPieceHookOrParent(int64_t piece, int64_t &cabinet, std::string &hook) {
  // Kept because getPieceHook overwrites the cabinet. If 12 is passed and the piece has neither
  // cabinet nor hook, the key's hook in 12 is read; if the piece is linked to cabinet 30 without a
  // hook text, the key's hook in 30 is read.
  const int64_t given = cabinet;
  getPieceHook(piece, cabinet, hook);
  if (!hook.empty()) return;
  std::string prt;
  if (DB) DB->getValue(prt, piece, "prt");
  const int64_t parent = positiveOr0(prt);
  if (cabinet == 0) cabinet = given;
  getKeyHook(parent, cabinet, hook);
}

bool getLineHook(TUniquePieces_LineInfo *line, bool inheritFromKey, int64_t &cabinet, std::string &hook) {
  hook.clear();
  if (!line) return false;
  if (line->pieceId == 0) {
    if (!inheritFromKey) return false;
    return getKeyHook(line->keyId, cabinet, hook);
  }
  if (inheritFromKey) getPieceHookOrParent(line->pieceId, cabinet, hook);
  else getPieceHook(line->pieceId, cabinet, hook);
  return true;
}

void detachLineHolderInfo(TUniquePieces_LineInfo *line) {
  // A line that already owns its entry is left alone, so a second call makes no further clone.
  if (!line || !line->holderInfo || line->ownsHolderInfo) return;
  line->holderInfo = TOwnerInfo::clone(line->holderInfo);
  line->ownsHolderInfo = true;
}

TUniquePieces_LineInfo::~TUniquePieces_LineInfo() {
  // A borrowed entry belongs to the list's holders and would otherwise be freed twice.
  if (ownsHolderInfo) delete holderInfo;
}

// ---- TUniquePiecesList ----

TUniquePiecesList::~TUniquePiecesList() {
  keyId = 0;
  // The lines cleared next delete only entries they own, so they do not touch the borrowed ones
  // freed here.
  holders.reset();
  clear();
}

TUniquePieces_LineInfo *TUniquePiecesList::newLine(const std::string &engraving, int64_t piece, TOwnerInfo *entry) {
  auto line = std::make_unique<TUniquePieces_LineInfo>();
  line->keyId = entry ? entry->itemId : keyId;
  line->engraving = engraving;
  line->pieceId = piece;
  line->holderInfo = entry;
  TUniquePieces_LineInfo *raw = line.get();
  // Must run before the add. If 5 lines were indexed and one was taken out, the count of 4 forces
  // a rebuild here; after the add it would be 5 again and the removed line would stay in the
  // indexes.
  ensureIndexes();
  if (add(std::move(line)) < 0) return nullptr;
  indexLine(raw);
  indexedCount_ = count();
  return raw;
}

bool TUniquePiecesList::loadForKey(int64_t key) {
  clear();
  holders.reset();
  keyId = key;
  if (key == 0 || !DB) return true;
  holders.reset(getOwnersInfoList(key, 0, true));
  if (holders)
    for (int32_t i = 0; i < holders->count(); ++i) addHolding(holders->entry(i));
  // Holdings are already in the list, so a piece or engraving that matches one finds its line
  // instead of adding a second.
  std::unique_ptr<TItemList> pieces(getLinkedPieceIds(key));
  for (int64_t piece : *pieces) addPiece(piece);
  TStringList engravings;
  listKeyEngravings(key, &engravings);
  for (int32_t i = 0; i < engravings.Count(); ++i) addEngraving(trimStr(engravings.Strings(i)), false);
  return true;
}

void TUniquePiecesList::sortByEngraving() {
  // With fewer than two lines sortKey stays unfilled.
  if (count() < 2) return;
  indexedCount_ = -1;  // "first in list order" changes
  for (TObject *o : *this) {
    auto *l = static_cast<TUniquePieces_LineInfo *>(o);
    l->sortKey = padDigitRuns(upperStr(l->engraving));
  }
  // Stable, so that lines with equal keys, such as those without an engraving, keep their order.
  std::stable_sort(items.begin(), items.end(), [](TObject *a, TObject *b) {
    return static_cast<TUniquePieces_LineInfo *>(a)->sortKey < static_cast<TUniquePieces_LineInfo *>(b)->sortKey;
  });
}

TUniquePieces_LineInfo *TUniquePiecesList::addHolding(TOwnerInfo *entry) {
  if (!entry) return nullptr;
  if (!entry->copyId.empty()) {
    // A second holding with the same engraving finds the line taken by another entry, falls
    // through and gets its own line.
    if (TUniquePieces_LineInfo *found = findByEngraving(entry->copyId)) {
      if (found->holderInfo == entry) return found;
      if (!found->holderInfo) {
        found->holderInfo = entry;
        return found;
      }
    }
    return newLine(entry->copyId, findPieceByEngraving(entry->itemId, entry->copyId), entry);
  }
  return newLine("", 0, entry);
}

TUniquePieces_LineInfo *TUniquePiecesList::addPiece(int64_t piece) {
  if (piece == 0) return nullptr;
  if (TUniquePieces_LineInfo *found = findByPiece(piece)) return found;
  // Retired pieces get no line here, but a holding or an engraving can still bring one in, since
  // findPieceByEngraving does not test for it.
  if (!isPieceActive(piece)) return nullptr;
  std::string emb;
  DB->getValue(emb, piece, "emb");
  return newLine(emb, piece, nullptr);
}

TUniquePieces_LineInfo *TUniquePiecesList::addEngraving(const std::string &engraving, bool create) {
  if (engraving.empty()) return nullptr;
  if (TUniquePieces_LineInfo *found = findByEngraving(engraving)) return found;
  // The line is added even when no piece results; its pieceId is then 0.
  const int64_t piece = create ? createOrGetPiece(keyId, engraving) : findPieceByEngraving(keyId, engraving);
  return newLine(engraving, piece, nullptr);
}

// emplace leaves an existing entry alone, which keeps the first line of a repeated engraving.
// Lines without a piece stay out of byPiece_, so findByPiece(0) gives nullptr.
void TUniquePiecesList::indexLine(TUniquePieces_LineInfo *line) const {
  byEngraving_.emplace(line->engraving, line);
  byUpperEngraving_.emplace(upperStr(line->engraving), line);
  if (line->pieceId != 0) byPiece_.emplace(line->pieceId, line);
}

void TUniquePiecesList::ensureIndexes() const {
  // Only the count is compared, so a change of order must set indexedCount_ to -1, as
  // sortByEngraving does.
  if (indexedCount_ == count()) return;
  byEngraving_.clear();
  byUpperEngraving_.clear();
  byPiece_.clear();
  for (TObject *o : *this) indexLine(static_cast<TUniquePieces_LineInfo *>(o));
  indexedCount_ = count();
}

TUniquePieces_LineInfo *TUniquePiecesList::findByEngraving(const std::string &engraving) const {
  ensureIndexes();
  if (auto it = byEngraving_.find(engraving); it != byEngraving_.end()) return it->second;
  // Ignoring case, the first line wins here, while findPieceIn takes the last match.
  if (auto it = byUpperEngraving_.find(upperStr(engraving)); it != byUpperEngraving_.end()) return it->second;
  return nullptr;
}

TUniquePieces_LineInfo *TUniquePiecesList::findByPiece(int64_t piece) const {
  ensureIndexes();
  auto it = byPiece_.find(piece);
  return it != byPiece_.end() ? it->second : nullptr;
}
