#pragma once
// Stamped copies of a key, one record each.
//
// A key counts its copies as numbers ("cnt", "total"); a copy that carries a
// stamped identifier (an engraving such as "017") is also a record of its
// own, a unique key piece of class 66, linked to its key and optionally hung
// on a hook of one key cabinet:
//   "emb"  the engraving, trimmed        "prc"/"prt"  parent class and id
//   "po"   hook text in its cabinet      "l<parent class>", "l8"  links
//   "v"    absent while in use; "0" once retired. Older files wrote "9";
//          the store reads only "0" as inactive, so "9" is read as retired
//          here. A retired piece keeps its links; issuing the engraving
//          again makes the same record active.
//
// TUniquePiecesList joins, for one key, its holder entries, its piece
// records and its engraving list into one line per copy. Every routine works
// on the global store DB and takes the data-folder lock before it writes.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "base/ItemListUnit.h"
#include "base/ListUnit.h"
#include "data/HolderUnit.h"

inline constexpr uint8_t classUniquePiece = 66;

// ---- Piece records ----

// The key's piece with that engraving: an exact "emb" match at once, else
// the last piece (link order) whose "emb" equals the trimmed engraving
// ignoring case. Retired pieces are found too. 0 for no key or a blank text.
int64_t findPieceByEngraving(int64_t key, const std::string &engraving);
// True when the piece exists and is not retired.
bool isPieceActive(int64_t piece);
// The active piece of the engraving; a retired one is made active again, a
// missing one created. 0 for no key, a key deleted meanwhile or an empty
// engraving; on a refused data-folder lock (message shown) the piece found
// before (retired) or 0.
int64_t createOrGetPiece(int64_t key, const std::string &engraving);
// Retires the piece (kept with its links) and removes the engraving from the
// key's engraving list. False, changing nothing, when the data-folder lock
// is refused (message shown) or a holding carries the engraving by then.
bool retirePiece(int64_t key, const std::string &engraving);
// The key's piece links in stored order (the caller frees the list).
TItemList *getLinkedPieceIds(int64_t key);
bool getPieceHook(int64_t piece, int64_t &cabinet, std::string &hook);
// Makes the cabinet the piece's only cabinet (0 removes it) and stores the
// hook; false when no piece is given or a lock was refused.
bool setPieceHook(int64_t piece, int64_t cabinet, const std::string &hook);
bool getKeyHook(int64_t key, int64_t &cabinet, std::string &hook);
void getPieceHookOrParent(int64_t piece, int64_t &cabinet, std::string &hook);

// ---- One copy of a key ----
class TUniquePieces_LineInfo : public TObject {
 public:
  ~TUniquePieces_LineInfo() override;

  int64_t keyId = 0;
  std::string engraving;
  std::string sortKey;  // filled by sortByEngraving
  int64_t pieceId = 0;
  TOwnerInfo *holderInfo = nullptr;  // normally owned by the list's holders
  bool ownsHolderInfo = false;
};

bool getLineHook(TUniquePieces_LineInfo *line, bool inheritFromKey, int64_t &cabinet, std::string &hook);
// Gives the line its own copy of its holder entry, so that it outlives the
// list that loaded it.
void detachLineHolderInfo(TUniquePieces_LineInfo *line);

class TUniquePiecesList : public TObjectOwnerList {
 public:
  TUniquePiecesList() = default;
  ~TUniquePiecesList() override;

  int64_t keyId = 0;
  std::unique_ptr<TOwnersInfoList> holders;

  TUniquePieces_LineInfo *line(int32_t index) const { return static_cast<TUniquePieces_LineInfo *>(get(index)); }

  // Empties the list and fills it for the key: holder entries, then piece
  // records, then the engraving list.
  bool loadForKey(int64_t key);
  void sortByEngraving();
  TUniquePieces_LineInfo *addHolding(TOwnerInfo *entry);
  TUniquePieces_LineInfo *addPiece(int64_t piece);
  TUniquePieces_LineInfo *addEngraving(const std::string &engraving, bool create);
  // Exact match first, then ignoring case; the first in list order.
  TUniquePieces_LineInfo *findByEngraving(const std::string &engraving) const;
  TUniquePieces_LineInfo *findByPiece(int64_t piece) const;

 private:
  TUniquePieces_LineInfo *newLine(const std::string &engraving, int64_t piece, TOwnerInfo *entry);
  // Look-ups by engraving and piece: a key may have thousands of copies, and
  // loading looks up every one. The indexes keep the first line in list
  // order; they are rebuilt when lines were taken out, or the order changed.
  void ensureIndexes() const;
  void indexLine(TUniquePieces_LineInfo *line) const;
  mutable std::unordered_map<std::string, TUniquePieces_LineInfo *> byEngraving_, byUpperEngraving_;
  mutable std::unordered_map<int64_t, TUniquePieces_LineInfo *> byPiece_;
  mutable int32_t indexedCount_ = -1;
};
