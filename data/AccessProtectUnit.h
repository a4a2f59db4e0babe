#pragma once
// The data-folder lock (".wpf"): serialises the writers of one database among
// all workstations and program instances.
//
// A process that wants to read, change and save the database first takes the
// lock and keeps it until it is done; other processes wait for it. Inside one
// process the lock is re-entrant: every successful Start hands out a token,
// and the lock ends when the last token is given back. There is one object per
// lock-file path in the process, shared by every user of that path (the record
// store, the record-lock file, the journals) and reference-counted.
//
// Why an operating-system lock and not "the file exists while it is held":
//  - The lock is an exclusive open-file-description lock (F_OFD_SETLK, see
//    platform/Files.h) on a lock file that is never deleted. The kernel ends
//    the lock when its holder's process dies, so a crashed workstation never
//    leaves a held lock behind, and nobody has to guess whether a lock file is
//    stale. Deleting a "stale" lock file would let two holders in: the second
//    cannot tell a crashed holder from a slow one, and a holder whose file was
//    unlinked goes on believing it is alone.
//  - OFD locks belong to the one open file description, not to the process:
//    other descriptors of the same file opened elsewhere in the program do not
//    drop the lock when they are closed (POSIX F_SETLK would).
//  - The descriptor is close-on-exec, so a program we start (a PDF viewer)
//    never inherits the lock and keeps it alive after we gave it back.
//  - The lock file holds no content; it stays on disk after use.
//
// States of an object:
//     not held --Start (lock granted)--> held (one or more tokens)
//     held --Start--> held (one more token)
//     held --Stop (last token)--> not held (file closed, lock gone)
// Start waits in tries of up to 300 ms, with a wait panel from the second
// try and pending window events processed between tries. The first try
// only asks; every later one waits on the operating-system lock itself, in
// turn with the other workstations (TFsLockFile::lockInTurn): the lock goes
// to the next waiter the moment its holder frees it. (Polling every 300 ms
// instead let a waiter sleep through every short free moment of a busy
// folder, and a holder coming back at once took the lock again before any
// waiter.)
// Waiting goes on as long as the holder changes: the line moves, and this
// waiter's turn comes within one round of the others, however many there
// are and however slow the disk. It gives up only when one holder keeps the
// lock for about 2.7 s (ten tries) while this waiter waits (a hung
// workstation), and names that holder: every holder marks the lock with a
// number of its lock object and its workstation's name while it holds it
// (TFsLockFile::markHolder). A lock file that cannot be opened or
// locked at all ends the wait after ten tries as before.
// Used from the main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Files.h"

class TAccessProtection {
 public:
  TAccessProtection();
  TAccessProtection(const TAccessProtection &) = delete;
  TAccessProtection &operator=(const TAccessProtection &) = delete;
  // Leaves the global list and gives the lock back (tokens dropped).
  ~TAccessProtection();

  std::string path;               // full path of the lock file; '' for the default object
  int64_t handle = -1;            // descriptor of the open lock file; -1 when not open
  std::vector<int32_t> tokens;    // handed out and not yet given back
  bool held = false;              // the lock is held by this process
  bool resultWithoutPath = true;  // what Start answers for an object without path
  int32_t refCount = 0;           // users attached to the object
  // A number drawn anew each time the lock is taken (the first token), 0
  // while it is not held; no two holds in the process get the same one.
  // While it stays the same the lock has been held all along, so no other
  // process can have saved the database in between.
  uint64_t holdId = 0;
  // Raised by every write of the database file by a store of this process.
  // The lock keeps other processes out, not the other store objects of this
  // process that share it (two stores on one file).
  uint64_t writeCount = 0;
  // The workstation that kept the lock when the last Start gave up ('' when
  // it could not be told), as messages show it.
  std::string lastHolder;

  // Takes the lock (or one more token of it). waitForm: the window that shows
  // the wait panel while waiting; nullptr for none. False when the object is
  // missing, or the lock stayed taken by someone else for all ten tries (a
  // status entry and the message "Cannot write file" CR path). An object
  // without path answers resultWithoutPath without touching any file and
  // hands out no token (token 0).
  static bool Start(TAccessProtection *object, void *waitForm, int32_t &token);
  // The same; quiet leaves the message to the caller (the status entry is
  // still made), for callers that can say better what could not be done.
  static bool Start(TAccessProtection *object, void *waitForm, int32_t &token, bool quiet);
  // Gives a token back; the lock ends with the last one. A token below 0, a
  // token given back twice or one of another object is ignored.
  static void Stop(TAccessProtection *object, int32_t token);

  bool Start(void *waitForm, int32_t &token) { return Start(this, waitForm, token); }
  void Stop(int32_t token) { Stop(this, token); }

 private:
  void closeFile();
  TFsLockFile file_;
  // The number this object marks the lock with while it holds it (a new
  // one for every hold).
  uint32_t slot_ = 0;
};

// Makes the variable refer to the object of the path (compared exactly: two
// spellings of a name are two files here, each with a lock of its own, and
// one object for both would let another process lock the second file while
// this one holds the first), creating it when the process has none, and
// raises its reference count. Callers pass the name that was found on disk
// for a database, so one database always comes with one spelling. The
// object the variable referred to before is released first, unless it is the
// same. The first object attached with a path becomes the default object (and
// keeps one more reference, so it is never freed by releasing).
void attachAccessProtection(const std::string &path, TAccessProtection *&object);
// Lowers the reference count; at 0 the object (unless it is the default one)
// is freed, which gives its lock back, and the variable is cleared.
void releaseAccessProtection(TAccessProtection *&object);
// The default object: the first one attached with a path, or the object
// without path made at program start, or the one last set with
// setDefaultAccessProtection. Never null.
TAccessProtection *defaultAccessProtection();
// Makes the object the default (it keeps one more reference while it is the
// default), so that users of the default object lock the database that is
// open now and not the first one the process ever opened. The object that was
// the default gives up that reference and is freed when nobody else uses it
// and it is not held at the moment. nullptr goes back to an object without
// path (program end). An object that is not live is ignored.
void setDefaultAccessProtection(TAccessProtection *object);
// True when the object is one of the process's live objects.
bool isAccessProtection(const TAccessProtection *object);

// The former wait, kept only to measure the new one against it: each try
// asks once and the tries are 300 ms apart. False (the default) waits on the
// lock itself.
extern bool accessProtectionPollingWait;
