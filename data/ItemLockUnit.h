#pragma once
// Record edit locks (".wpi"): which workstation is changing which records, so
// that two workstations never change the same record at the same time.
//
// The file is shared by all workstations, one line per lock holder:
//     identity "=" comma text of the held items CR LF
// where the identity is the user name, "@" and the computer name (the user
// name alone when both are equal ignoring case), each entity-escaped with "&"
// escaped too, optionally followed by "@@" and the instance's start tag; the
// items are record ids in decimal and the word "all" for the whole database.
// Only the own identity's line is ever written (replaced in place, appended
// when missing, removed with its last item); every other line is kept byte for
// byte, except the lines of holders that no longer run (below). A line
// "name=attend" marks presence only and is never counted as a lock. There
// are no time stamps and no expiry.
//
// Holders that no longer run (TLockPresence): from its first record lock on,
// as long as a TItemsLock lives, its program holds a shared open-file-
// description lock on one byte of the presence file beside the ".wpi" file
// (same name, extension ".wpl"; made then, never deleted, never written), at
// a place drawn from its identity. The kernel
// ends that lock with the process, however it ends (a crash, kill -9). The
// line of an identity that no running program holds the presence of is
// therefore a dead holder's: its items refuse nobody, other holders do not
// count it, and the next rewrite of the file leaves the line out. A holder
// that cannot hold its presence takes no record lock ("*"), since the others
// would take its items for free. Where the presence of another holder cannot
// be asked, it counts as running.
//
// Every read-change-write of the file happens under the database's ".wpf"
// lock (AccessProtectUnit), and the file is replaced whole (temporary file and
// rename), so readers that do not take the lock see an old or a new file.
//
// Counting per holder (see ItemLockUnit.cpp for the reasoning):
//  - Each TItemsLock counts, per item, how often its callers took it. A lock
//    call counts every listed item once; an unlock call takes back one count
//    of each listed item this holder holds and ignores the others. The line
//    loses an item only when its count falls to 0, so an inner routine that
//    locks and unlocks a record never frees it under an outer one that still
//    holds it. A refused or failed lock empties the caller's list: the caller
//    took nothing and therefore gives nothing back.
//  - Program instances with the same identity (same user and computer, without
//    the start tag) share one line. Each instance registers the items it holds
//    in a small file of its own in the runtime folder and keeps an exclusive
//    open-file-description lock on it while it runs. An item is taken off the
//    shared line only when no running instance of the identity holds it: the
//    release of stale items when a database is opened, and every unlock, keep
//    the live items of the other instances.
//
// Used from the main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>

class TAccessProtection;
class TStrings;
class THolderRegistry;

// setDBAccess actions.
constexpr int32_t dbaLock = 1;
constexpr int32_t dbaUnlock = 2;

// The refusal text when the lock files could not be used.
inline constexpr const char *itemsLockFileFailed = "*";

// Sets the process-wide holder identity from the environment's user and
// computer names; withTag appends "@@" and the start tag (setting
// "AltBlocking" = "1"). Objects made afterwards use it.
void setLockIdentity(bool withTag);
// The process-wide identity (made without tag on first use when not set).
const std::string &getLockIdentity();
// Local time taken once per process as (day of month x 86400 + hour x 3600 +
// minute x 60 + second) x 500 + milliseconds / 2.
uint32_t getLockTimeStamp();
// The identity as messages show it: cut before "@@".
std::string lockIdentityForDisplay(const std::string &identity);

// The presence of running holders of record locks, told by an operating-
// system lock on the presence file that ends with the holder's process.
class TLockPresence {
 public:
  TLockPresence() = default;
  TLockPresence(const TLockPresence &) = delete;
  TLockPresence &operator=(const TLockPresence &) = delete;
  ~TLockPresence() { release(); }

  // The presence file of a ".wpi" file (its extension replaced by ".wpl").
  static std::string presencePath(const std::string &lockPath);
  // Marks the identity as running for the ".wpi" file's holders, for as long
  // as this object holds it (several programs may mark one identity). True
  // when held.
  bool hold(const std::string &lockPath, const std::string &identity);
  bool held() const { return held_; }
  void release();
  // Whether a running program (this one included) marks the identity as
  // running beside the ".wpi" file. True as well when it cannot be told:
  // without a presence file (nobody has marked anything there yet), or when
  // the system does not answer.
  bool running(const std::string &lockPath, const std::string &identity);

 private:
  bool openFile(const std::string &lockPath, bool create);
  int fd_ = -1;
  bool held_ = false;
  off_t heldAt_ = 0;
  std::string path_;
};

class TItemsLock {
 public:
  // Attaches the protection and reads the own line's items under it.
  TItemsLock(const std::string &path, TAccessProtection *protection);
  TItemsLock(const TItemsLock &) = delete;
  TItemsLock &operator=(const TItemsLock &) = delete;
  // releaseAllLocks, then releases the protection.
  ~TItemsLock();

  std::string ownEntry;                   // items of the own line as last read or written
  std::string identity;                   // copied at creation
  std::string lockPath;                   // full path of the ".wpi" file
  TAccessProtection *protection = nullptr;  // attached, reference-counted
  // The own line held items that no running instance of this identity holds
  // (left behind by an ended program) when the object was made.
  bool hadEntry = false;
  int32_t allDepth = 0;                   // nesting depth of the whole-database lock

  // action dbaLock: takes the items for this holder; dbaUnlock: gives back
  // one count of each listed item this holder holds. message: '' on success,
  // the other holder's identity when a lock is refused, "*" when the lock
  // files could not be used, "[invalid action for setDBAccess]" for another
  // action. A refused or failed lock and an unknown action empty the list;
  // an unlock of nothing held empties it too. Items are ids in decimal or
  // "all". A null list does nothing.
  void setDBAccess(std::string &message, int32_t action, TStrings *items);
  // The whole-database lock; blocker '' when granted, else the identity of a
  // holder of any lock. Nested calls only count.
  void lockAll(std::string &blocker);
  // Gives one level of the whole-database lock back.
  void unlockAll();
  // The first other holder (file order) that holds anything but presence;
  // '' when none. Reads without the protection.
  void findOtherUsersLock(std::string &otherIdentity);
  // Takes every item this holder holds off the own line, and every item of
  // the own line that no running instance of the identity holds. True unless
  // the lock files could not be used; true when nothing was held.
  bool releaseAllLocks();

  // How often this holder's callers hold the item (0 when not at all).
  int32_t heldCount(const std::string &item) const;
  // Whether the holder of a line runs: the own identity always does.
  bool holderRunning(const std::string &name);

 private:
  bool readFile(std::string &bytes);
  void registerHeld();
  TLockPresence presence_;
  std::map<std::string, int32_t> counts_;
  std::unique_ptr<THolderRegistry> registry_;
};
