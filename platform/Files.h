#pragma once
// Files on Linux: the few system-level promises the rest of the program
// builds on. Everything that opens, replaces or locks a file goes through
// here, so these rules hold everywhere:
//
//  1. Every descriptor is opened close-on-exec. A program we start (a PDF
//     viewer, a signature-pad program) must never inherit one: an inherited
//     descriptor of the data-folder lock file would keep the lock alive after
//     we released it.
//  2. A descriptor is never 0, 1 or 2. Should the process have been started
//     with a standard stream closed, a stray printf must not land in a data
//     file; such numbers are parked on /dev/null and the open is repeated.
//  3. Every call is repeated when a signal interrupts it (EINTR).
//  4. A whole file is only ever replaced, never rewritten in place
//     (fsReplaceFile): the bytes go into a temporary file in the same folder,
//     which is flushed to disk, then renamed over the target, then the folder
//     itself is flushed so that the new directory entry survives a power loss.
//     A reader or a crash sees the whole old file or the whole new one; a
//     failure at any step removes the temporary file again. A file whose
//     content matters only while its writers run (the record-lock file) may
//     skip both flushes (TFsReplaceOptions::flush).
//  5. A failure names the call, the path and errno (TFsError), so a report
//     can say "rename(/data/Data.qda): Permission denied".
//  6. The temporary file of a replacement is locked (an open-file-description
//     lock) while it is written. A save that dies half-way leaves its
//     temporary file behind, unlocked; fsRemoveAbandonedTemps tells it from
//     one that a live process is still writing by that lock alone.
//
// Open-file-description locks (TFsLockFile)
// -----------------------------------------
// POSIX record locks (F_SETLK) belong to the process and the inode: closing
// ANY descriptor of the file, even one opened by an unrelated routine just to
// read it, silently drops all of the process's locks on it. Dot-file locks
// ("the lock exists while the file exists") leave a stale file behind after a
// crash, and deleting a stale lock file lets two holders in, because the
// second one cannot tell a crashed holder from a slow one.
// We therefore take open-file-description locks (F_OFD_SETLK) on a lock file
// that is never deleted:
//  - the lock belongs to the one open file description, so other descriptors
//    of the same file opened elsewhere in the program do not disturb it, and
//    two TFsLockFile objects in one process exclude each other exactly like
//    two workstations;
//  - it ends when the description is closed, which the kernel does when the
//    process dies: a crash leaves the file, but never a held lock;
//  - the file stays, so nobody ever has to decide whether a lock is stale.
// Do not "simplify" this to F_SETLK, flock() on NFS, or to create/delete.
// Windows and Linux workstations must not share one data folder: the Windows
// program's lock is not seen here.
//
// States of a TFsLockFile and who may call what:
//
//     closed --open()--> open --tryLock(shared|exclusive)--> locked
//       ^                 |  ^                                  |
//       +----close()------+  +------------unlock()--------------+
//
//  - tryLock() is allowed in open and locked (a held lock may be changed
//    between shared and exclusive); it never waits: fsLockBusy tells that
//    another holder has it, and the caller decides about retries.
//  - unlock() is allowed in locked; close() from any state (it also unlocks).
//  - the destructor closes.
//
// The fault seam
// --------------
// open, read, write, fsync, rename, link and fcntl go through one table of
// calls. Tests install a TFsFaultPlan that lets the Nth of these calls fail
// with a chosen errno, once or from then on, and then check that every step
// of a save leaves either the whole old or the whole new file. unlink and
// close are not faulted: they run in the clean-up paths that the tests check.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>

// A failed call: its name, the path it worked on and errno.
struct TFsError {
  std::string call;  // "open", "write", "fsync", "rename", ...
  std::string path;
  int err = 0;       // errno; 0 when nothing failed

  bool failed() const { return err != 0; }
  // "rename(/data/x.tmp): No such file or directory"
  std::string text() const;
  void clear() { call.clear(); path.clear(); err = 0; }
};

// --- fault seam -------------------------------------------------------------

enum TFsStep : unsigned {
  fsStepOpen = 1u << 0,
  fsStepRead = 1u << 1,
  fsStepWrite = 1u << 2,
  fsStepFsync = 1u << 3,
  fsStepRename = 1u << 4,
  fsStepLink = 1u << 5,
  fsStepFcntl = 1u << 6,
  fsStepAll = 0x7f,
};

// Fail the failAt-th counted call (1-based); 0 fails nothing and only counts.
// With persist, every later counted call fails too. err 0 on a read step
// makes that read return 0 bytes (an early end of file) instead of an error.
struct TFsFaultPlan {
  int failAt = 0;
  bool persist = false;
  int err = EIO;
  unsigned steps = fsStepAll;  // which calls are counted
  int count = 0;               // counted calls so far
  int hits = 0;                // calls made to fail
};

// Installs a plan (not owned); nullptr removes it. Returns the previous one.
TFsFaultPlan *fsSetFaultPlan(TFsFaultPlan *plan);

// --- descriptors --------------------------------------------------------------

// open() with O_CLOEXEC added, EINTR retried and descriptors 0-2 refused.
// -1 on failure (err filled).
int fsOpen(const std::string &path, int flags, mode_t mode, TFsError *err);
// Creates a new file that must not exist yet (O_CREAT|O_EXCL, write only).
// -1 with err EEXIST when it exists.
int fsCreateExclusive(const std::string &path, mode_t mode, TFsError *err);
// close(); a failure is reported but the descriptor is gone either way.
bool fsClose(int fd, const std::string &path, TFsError *err);
// Reads until n bytes or the end of the file; the count read, -1 on failure.
int64_t fsReadAll(int fd, void *buffer, size_t n, const std::string &path, TFsError *err);
// Writes all n bytes (short writes continued); false on failure.
bool fsWriteAll(int fd, const void *data, size_t n, const std::string &path, TFsError *err);
bool fsFsync(int fd, const std::string &path, TFsError *err);
// Starts the disk write of n bytes at offset, without waiting for it: only a
// start, so a later fsync still waits for every byte (and reports what
// failed), and a refusal here changes nothing.
void fsStartDiskWrite(int fd, int64_t offset, size_t n);
// Flushes a folder's entries to disk (after a create, rename or delete in it).
bool fsSyncFolder(const std::string &folder, TFsError *err);

// --- names ----------------------------------------------------------------------

bool fsRename(const std::string &from, const std::string &to, TFsError *err);
bool fsLink(const std::string &existing, const std::string &newName, TFsError *err);

// Deleting tells "was already gone" apart from "could not delete".
enum TFsRemoveResult : int { fsRemoved = 0, fsAlreadyGone = 1, fsRemoveFailed = 2 };
TFsRemoveResult fsRemove(const std::string &path, TFsError *err);

// The folder part of a path ("." for a bare name, "/" for "/x").
std::string fsFolderOf(const std::string &path);

// --- stamps -----------------------------------------------------------------------

// What a directory entry tells; lastWriteNs are nanoseconds since 1970 UTC.
struct TFsStamp {
  bool exists = false;
  bool isFolder = false;
  bool isLink = false;     // only when asked without following links
  bool writable = false;   // the owner's write bit
  int64_t size = -1;
  int64_t lastWriteNs = 0;
  mode_t mode = 0;
};

// false when the entry does not exist or cannot be read (err filled;
// ENOENT for a missing one).
bool fsGetStamp(const std::string &path, TFsStamp &stamp, bool followLinks, TFsError *err);
bool fsSetLastWrite(const std::string &path, int64_t lastWriteNs, TFsError *err);

// --- whole-file replacement ----------------------------------------------------------

struct TFsReplaceOptions {
  // Keep the old target as target + ".bak" (made before the rename, by a hard
  // link where the file system has them, so the target never goes missing).
  bool keepBak = false;
  // Prefix and extension of the temporary file in the target's folder.
  std::string tempPrefix = ".~";
  std::string tempExtension = ".tmp";
  // Flush the temporary file before the rename and the folder after it.
  // Without the flushes the replacement is still whole for every reader and
  // after a crash (the old file or the new one, or an empty one on file
  // systems that do not order the data before the rename), only not
  // durable: for files whose content matters only while their writers run.
  bool flush = true;
  // With flush: each write also starts the disk write of its bytes, so that
  // a file written block by block while its text is made is mostly on disk
  // when the flush comes (the flush then waits for little).
  bool writeBehind = false;
  // With flush: called at commit before the temporary file is flushed, for
  // files that must be on disk before the new one takes the target's place
  // (and whose disk write may go on while this file is written).
  std::function<void()> beforeFlush;
};

// Removes the temporary files that interrupted replacements of the target
// left in its folder: names made from the target's by TFsReplaceOptions'
// defaults (".~" + name + "." + tag + ".tmp"), regular files owned by this
// user, that no process holds locked. Call it only while no replacement of
// the target can be starting (under the lock that serialises its writers):
// the lock is taken a moment after the temporary file is made. Returns the
// number removed.
int fsRemoveAbandonedTemps(const std::string &target, TFsError *err);

// Replaces the whole file: temporary file in the same folder, write, fsync,
// rename over the target, fsync the folder. The new file keeps the mode of
// the old one (with the owner's write bit). A symbolic link as target is
// followed, so the link stays. On success newStamp (when given) describes the
// new file. On failure nothing but a .bak may have changed, and no temporary
// file is left.
bool fsReplaceFile(const std::string &target, const void *data, size_t n, const TFsReplaceOptions &options,
                   TFsError *err, TFsStamp *newStamp = nullptr);

// The same in pieces, for content written block by block:
//   begin -> write... -> [setLastWrite] -> commit   (or abandon / destructor)
// After the first failure every further call returns false and commit()
// removes the temporary file; the first failure stays in error().
class TFsReplaceWriter {
 public:
  TFsReplaceWriter() = default;
  TFsReplaceWriter(const TFsReplaceWriter &) = delete;
  TFsReplaceWriter &operator=(const TFsReplaceWriter &) = delete;
  ~TFsReplaceWriter();  // abandons an uncommitted file

  bool begin(const std::string &target, const TFsReplaceOptions &options = {});
  bool write(const void *data, size_t n);
  // The new file's modification time (nanoseconds since 1970 UTC).
  bool setLastWrite(int64_t lastWriteNs);
  bool commit(TFsStamp *newStamp = nullptr);
  // Removes the temporary file; the target stays as it was.
  void abandon();

  const TFsError &error() const { return err_; }
  const std::string &tempName() const { return temp_; }
  const std::string &targetName() const { return target_; }
  int64_t written() const { return written_; }

 private:
  bool failed(bool closeFd);
  TFsReplaceOptions options_;
  std::string target_, folder_, temp_;
  int fd_ = -1;
  bool active_ = false;
  bool hadOld_ = false;
  mode_t oldMode_ = 0;
  int64_t written_ = 0;
  TFsError err_;
};

// --- locks ------------------------------------------------------------------------------

enum TFsLockResult : int { fsLocked = 0, fsLockBusy = 1, fsLockError = 2 };
inline constexpr uint32_t kFsHolderSlots = 1u << 30;

class TFsLockFile {
 public:
  enum TState : int { lsClosed = 0, lsOpen = 1, lsShared = 2, lsExclusive = 3 };

  TFsLockFile() = default;
  TFsLockFile(const TFsLockFile &) = delete;
  TFsLockFile &operator=(const TFsLockFile &) = delete;
  ~TFsLockFile();

  // closed -> open: opens the lock file, creating it (mode 0666 less umask)
  // when missing. The file is never deleted by this class.
  bool open(const std::string &path, TFsError *err);
  // open|locked -> locked: never waits.
  TFsLockResult tryLock(bool exclusive, TFsError *err);
  // open|locked -> locked, waiting on the lock itself for at most timeoutMs:
  // the kernel hands the lock over as soon as its holder frees it, so a
  // waiter never sleeps past a release (as polling would). fsLockBusy when
  // the time ran out. The deadline interrupts the wait with a timer signal
  // sent to the calling thread only.
  TFsLockResult lockWithin(bool exclusive, int timeoutMs, TFsError *err);
  // open -> exclusive, taken in turn with every other caller of lockInTurn
  // on the file, waiting at most timeoutMs (0: ask once). The callers wait
  // in line, first come first served: a caller takes the next place (a
  // byte-range lock of its own) and waits until the one ahead of it has the
  // lock and lets its place go; only then does it wait on the lock itself.
  // So a freed lock goes to the first in line, never to a holder that comes
  // back just then (it joins the end), and no waiter is passed over time and
  // again. A call that runs out of time keeps its place for the next call;
  // unlock() and close() give it up, and the one behind moves up. Excludes
  // every whole-file lock of tryLock and lockWithin as well.
  TFsLockResult lockInTurn(int timeoutMs, TFsError *err);
  // Who holds a lock taken in turn. The holder marks the lock with a number
  // of its own and its name (markHolder, allowed in exclusive); the marks
  // are byte-range locks far beyond the lock, the counter and the places in
  // line, and end with the lock, so the lock file stays empty and nothing
  // is left on it while nobody holds it. Numbers run from 1 to
  // kFsHolderSlots - 1; names are cut at 64 bytes.
  bool markHolder(uint32_t slot, const std::string &name, TFsError *err);
  // The number the present holder marked the lock with; 0 when nobody holds
  // it or the holder left no mark. Never this description's own.
  uint32_t holderSlot();
  // The name the present holder marked the lock with ('' when none).
  std::string holderName();
  // locked -> open.
  bool unlock(TFsError *err);
  // any -> closed; the lock, if held, ends here.
  void close();

  TState state() const { return state_; }
  const std::string &path() const { return path_; }
  // The descriptor, to read or write the lock file's own content.
  int fd() const { return fd_; }
  // Replaces the lock file's content in place (ftruncate + write at 0 +
  // fsync). Only the holder of the exclusive lock should call it.
  bool writeContent(const std::string &bytes, TFsError *err);

 private:
  TFsLockResult lockRange(short type, off_t start, off_t length, int timeoutMs, TFsError *err);
  bool unlockRange(off_t start, off_t length, TFsError *err);
  // The last place taken in line (-1: nobody waits); the counter byte held.
  TFsLockResult lastPlaceInLine(off_t *last, TFsError *err);
  int fd_ = -1;
  TState state_ = lsClosed;
  // The place in line of a call to lockInTurn that ran out of time, and
  // the place ahead of it still to be waited for (-1: none).
  off_t place_ = -1;
  off_t ahead_ = -1;
  std::string path_;
};
