#pragma once
// Double locks: pairs of keys (or key bunches) that must never be in the
// hands of one person at the same time.
//
// Each pair is a record of class 67: its "l16" holds the two members, its
// name "n" the pair's remark, and each member lists the record in its own
// "l67". The handover refuses an issue that would unite both members of a
// pair (findDoubleLockConflict in the application core); this unit keeps the
// pairs. Removing a pair leaves the class-67 record without members.
//
// Changes run the store's cycle: data-folder lock, reload, the record locks
// of every record touched (all or none), one change block, save, release.
// Every refusal releases what was taken.
//
// The commands of the double locks window check right 1 (keys) when they
// run, so that the window cannot change pairs for a user without it.

#include <cstdint>
#include <string>
#include <vector>

class TBasketTable;

constexpr uint8_t classDoubleLock = 67;

// Results of addDoubleLock and removeDoubleLock.
enum TDoubleLockResult : int32_t {
  dlNotDone = 0,   // a lock was refused (its message shown)
  dlDone = 1,
  dlExists = 2,    // add: the pair exists; remove: there is none
  dlBadKeys = 3,   // a key is 0, missing, deleted or both are the same
};

struct TDoubleLockRow {
  int64_t partner = 0;
  int64_t record = 0;
  std::string description;  // the partner's description (variant 40)
  std::string remark;       // the pair's "n"
};

// The first double lock in a's "l67", in stored order, whose "l16" holds b;
// 0 when a or b is 0 or a equals b.
int64_t findDoubleLockOf(int64_t a, int64_t b);
TDoubleLockResult addDoubleLock(int64_t a, int64_t b, const std::string &remark);
TDoubleLockResult removeDoubleLock(int64_t a, int64_t b);

// The partners of the key: per double lock in its "l67" (stored order), each
// member other than the key itself.
std::vector<TDoubleLockRow> doubleLockRows(int64_t key);
// The key term, ":  " and the key's description.
std::string doubleLockKeyLabel(int64_t key);

// ---- Commands of the window (each checks right 1 first) ----
// Pairs every key or key bunch of the basket with the key; other rows and
// the key itself are skipped. The number of pairs made; -1 when the right is
// missing.
int32_t addDoubleLocksFromBasket(int64_t key, const TBasketTable *basket);
// Asks language phrase 46, then removes the pair. True when the grid is to
// be rebuilt (the pair was removed, or a lock was refused).
bool removeDoubleLockCommand(int64_t key, int64_t partner);
// Asks for the pair's remark and stores it. True when it was stored.
bool editDoubleLockRemark(int64_t key, int64_t partner);
