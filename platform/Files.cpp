#include "platform/Files.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// The table of calls that tests may fail. Each wrapper counts one step of its
// kind and either fails as the plan says or calls through. EINTR loops live in
// the callers, so an injected EINTR would be retried like a real one.
// ---------------------------------------------------------------------------
namespace {

TFsFaultPlan *gPlan = nullptr;

// True when this call is to fail (errno is then set).
bool faultNow(TFsStep step) {
  if (!gPlan || !(gPlan->steps & step)) return false;
  ++gPlan->count;
  bool fail = gPlan->failAt > 0 &&
              (gPlan->count == gPlan->failAt || (gPlan->persist && gPlan->count > gPlan->failAt));
  if (!fail) return false;
  ++gPlan->hits;
  errno = gPlan->err;
  return true;
}

int sysOpen(const char *path, int flags, mode_t mode) {
  if (faultNow(fsStepOpen)) return -1;
  return ::open(path, flags, mode);
}

ssize_t sysRead(int fd, void *buffer, size_t n) {
  if (faultNow(fsStepRead)) return gPlan->err == 0 ? 0 : -1;
  return ::read(fd, buffer, n);
}

ssize_t sysWrite(int fd, const void *data, size_t n) {
  if (faultNow(fsStepWrite)) return -1;
  return ::write(fd, data, n);
}

int sysFsync(int fd) {
  if (faultNow(fsStepFsync)) return -1;
  return ::fsync(fd);
}

int sysRename(const char *from, const char *to) {
  if (faultNow(fsStepRename)) return -1;
  return ::rename(from, to);
}

int sysLink(const char *existing, const char *newName) {
  if (faultNow(fsStepLink)) return -1;
  return ::link(existing, newName);
}

int sysFcntlLock(int fd, int cmd, struct flock *lock) {
  if (faultNow(fsStepFcntl)) return -1;
  return ::fcntl(fd, cmd, lock);
}

bool fail(TFsError *err, const char *call, const std::string &path, int code) {
  if (err) {
    err->call = call;
    err->path = path;
    err->err = code ? code : EIO;
  }
  return false;
}

}  // namespace

TFsFaultPlan *fsSetFaultPlan(TFsFaultPlan *plan) {
  TFsFaultPlan *old = gPlan;
  gPlan = plan;
  return old;
}

std::string TFsError::text() const {
  if (!failed()) return std::string();
  return call + "(" + path + "): " + std::strerror(err);
}

// ---------------------------------------------------------------------------
// Descriptors
// ---------------------------------------------------------------------------

int fsOpen(const std::string &path, int flags, mode_t mode, TFsError *err) {
  for (;;) {
    int fd = sysOpen(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EINTR) continue;
      fail(err, "open", path, errno);
      return -1;
    }
    if (fd > 2) return fd;
    // A standard stream was closed when we started. Keep that number busy
    // with /dev/null, so later output to it never reaches a data file, and
    // open again. If we just created the file, it exists now: drop O_EXCL's
    // effect by reopening without O_CREAT.
    ::close(fd);
    int guard = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (guard < 0) {
      fail(err, "open", "/dev/null", errno);
      return -1;
    }
    if (guard > 2) ::close(guard);
    if (flags & O_EXCL) flags &= ~(O_CREAT | O_EXCL);
  }
}

int fsCreateExclusive(const std::string &path, mode_t mode, TFsError *err) {
  return fsOpen(path, O_WRONLY | O_CREAT | O_EXCL, mode, err);
}

bool fsClose(int fd, const std::string &path, TFsError *err) {
  if (fd < 0) return true;
  // Linux frees the descriptor even when close() reports EINTR, so it must
  // not be repeated (it could close a descriptor another routine just got).
  if (::close(fd) != 0 && errno != EINTR) return fail(err, "close", path, errno);
  return true;
}

int64_t fsReadAll(int fd, void *buffer, size_t n, const std::string &path, TFsError *err) {
  size_t done = 0;
  auto *p = static_cast<char *>(buffer);
  while (done < n) {
    size_t chunk = n - done;
    if (chunk > (size_t(1) << 30)) chunk = size_t(1) << 30;
    ssize_t r = sysRead(fd, p + done, chunk);
    if (r < 0) {
      if (errno == EINTR) continue;
      fail(err, "read", path, errno);
      return -1;
    }
    if (r == 0) break;
    done += size_t(r);
  }
  return int64_t(done);
}

bool fsWriteAll(int fd, const void *data, size_t n, const std::string &path, TFsError *err) {
  size_t done = 0;
  auto *p = static_cast<const char *>(data);
  while (done < n) {
    size_t chunk = n - done;
    if (chunk > (size_t(1) << 30)) chunk = size_t(1) << 30;
    ssize_t r = sysWrite(fd, p + done, chunk);
    if (r < 0) {
      if (errno == EINTR) continue;
      return fail(err, "write", path, errno);
    }
    if (r == 0) return fail(err, "write", path, ENOSPC);
    done += size_t(r);
  }
  return true;
}

bool fsFsync(int fd, const std::string &path, TFsError *err) {
  for (;;) {
    if (sysFsync(fd) == 0) return true;
    if (errno != EINTR) return fail(err, "fsync", path, errno);
  }
}

void fsStartDiskWrite(int fd, int64_t offset, size_t n) {
  if (fd >= 0 && n > 0) ::sync_file_range(fd, off64_t(offset), off64_t(n), SYNC_FILE_RANGE_WRITE);
}

bool fsSyncFolder(const std::string &folder, TFsError *err) {
  int fd = fsOpen(folder, O_RDONLY | O_DIRECTORY, 0, err);
  if (fd < 0) return false;
  bool ok = true;
  for (;;) {
    if (sysFsync(fd) == 0) break;
    if (errno == EINTR) continue;
    // Some file systems cannot flush a folder at all; that is no failure.
    if (errno != EINVAL && errno != EROFS) ok = fail(err, "fsync", folder, errno);
    break;
  }
  ::close(fd);
  return ok;
}

// ---------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------

bool fsRename(const std::string &from, const std::string &to, TFsError *err) {
  for (;;) {
    if (sysRename(from.c_str(), to.c_str()) == 0) return true;
    if (errno != EINTR) return fail(err, "rename", from + " -> " + to, errno);
  }
}

bool fsLink(const std::string &existing, const std::string &newName, TFsError *err) {
  for (;;) {
    if (sysLink(existing.c_str(), newName.c_str()) == 0) return true;
    if (errno != EINTR) return fail(err, "link", existing + " -> " + newName, errno);
  }
}

TFsRemoveResult fsRemove(const std::string &path, TFsError *err) {
  for (;;) {
    if (::unlink(path.c_str()) == 0) return fsRemoved;
    if (errno == EINTR) continue;
    if (errno == ENOENT) return fsAlreadyGone;
    fail(err, "unlink", path, errno);
    return fsRemoveFailed;
  }
}

std::string fsFolderOf(const std::string &path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// ---------------------------------------------------------------------------
// Stamps
// ---------------------------------------------------------------------------

bool fsGetStamp(const std::string &path, TFsStamp &stamp, bool followLinks, TFsError *err) {
  stamp = TFsStamp();
  struct stat st;
  int r = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (r != 0) return fail(err, followLinks ? "stat" : "lstat", path, errno);
  stamp.exists = true;
  stamp.isFolder = S_ISDIR(st.st_mode);
  stamp.isLink = S_ISLNK(st.st_mode);
  stamp.writable = (st.st_mode & S_IWUSR) != 0;
  stamp.size = int64_t(st.st_size);
  stamp.lastWriteNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.mode = st.st_mode;
  return true;
}

namespace {

// The time pair for utimensat/futimens: access time untouched, last write at
// the given nanoseconds since the epoch (before 1970 too).
void lastWriteTimes(int64_t lastWriteNs, struct timespec times[2]) {
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = time_t(lastWriteNs / 1000000000);
  times[1].tv_nsec = long(lastWriteNs % 1000000000);
  if (times[1].tv_nsec < 0) {
    times[1].tv_nsec += 1000000000;
    times[1].tv_sec -= 1;
  }
}

}  // namespace

bool fsSetLastWrite(const std::string &path, int64_t lastWriteNs, TFsError *err) {
  struct timespec times[2];
  lastWriteTimes(lastWriteNs, times);
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return fail(err, "utimensat", path, errno);
  return true;
}

// ---------------------------------------------------------------------------
// Whole-file replacement
// ---------------------------------------------------------------------------

namespace {

std::string randomTag() {
  static unsigned counter = 0;
  unsigned char bytes[4] = {0, 0, 0, 0};
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != sizeof bytes) {
    unsigned v = unsigned(::getpid()) * 2654435761u + ++counter * 40503u;
    std::memcpy(bytes, &v, sizeof bytes);
  }
  static const char digits[] = "0123456789abcdefghijklmnopqrstuv";
  std::string tag;
  unsigned v = unsigned(bytes[0]) | unsigned(bytes[1]) << 8 | unsigned(bytes[2]) << 16 | unsigned(bytes[3]) << 24;
  for (int i = 0; i < 6; ++i, v >>= 5) tag += digits[v & 31];
  return tag + std::to_string(++counter);
}

// The file a link points to, so replacing it keeps the link.
std::string resolveTarget(const std::string &target) {
  struct stat st;
  if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
  char *real = ::realpath(target.c_str(), nullptr);
  if (!real) return target;  // a dangling link is replaced by the file
  std::string resolved(real);
  std::free(real);
  return resolved;
}

}  // namespace

TFsReplaceWriter::~TFsReplaceWriter() { abandon(); }

bool TFsReplaceWriter::failed(bool closeFd) {
  if (closeFd && fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) {
    TFsError ignored;
    fsRemove(temp_, &ignored);
  }
  temp_.clear();
  active_ = false;
  return false;
}

void TFsReplaceWriter::abandon() {
  if (active_ || fd_ >= 0) failed(true);
}

bool TFsReplaceWriter::begin(const std::string &targetName, const TFsReplaceOptions &options) {
  abandon();
  err_.clear();
  written_ = 0;
  options_ = options;
  if (targetName.empty()) return fail(&err_, "replace", targetName, EINVAL);
  target_ = resolveTarget(targetName);
  folder_ = fsFolderOf(target_);
  std::string prefix = folder_ == "/" ? "/" : folder_ + "/";
  size_t slash = target_.find_last_of('/');
  prefix += options_.tempPrefix + target_.substr(slash == std::string::npos ? 0 : slash + 1) + ".";

  struct stat old;
  hadOld_ = false;
  if (::stat(target_.c_str(), &old) == 0) {
    if (S_ISDIR(old.st_mode)) return fail(&err_, "replace", target_, EISDIR);
    hadOld_ = S_ISREG(old.st_mode);
    oldMode_ = old.st_mode;
  }

  // A temporary file of our own, never one somebody else just made.
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    temp_ = prefix + randomTag() + options_.tempExtension;
    TFsError openErr;
    fd_ = fsCreateExclusive(temp_, 0666, &openErr);
    if (fd_ < 0 && openErr.err != EEXIST) {
      err_ = openErr;
      temp_.clear();
      return false;
    }
  }
  if (fd_ < 0) {
    fail(&err_, "open", temp_, EEXIST);
    temp_.clear();
    return false;
  }
  if (hadOld_) ::fchmod(fd_, (oldMode_ & 07777) | S_IWUSR);
  // Held until the file is renamed or removed: it tells a clean-up that a
  // live process writes this file. A file system without locks only loses
  // that hint, so a failure here does not fail the save.
  struct flock hold;
  std::memset(&hold, 0, sizeof hold);
  hold.l_type = F_WRLCK;
  hold.l_whence = SEEK_SET;
  ::fcntl(fd_, F_OFD_SETLK, &hold);
  active_ = true;
  return true;
}

bool TFsReplaceWriter::write(const void *data, size_t n) {
  if (!active_) return false;
  if (n > 0 && !data) {
    fail(&err_, "write", temp_, EINVAL);
    return failed(true);
  }
  if (!fsWriteAll(fd_, data, n, temp_, &err_)) return failed(true);
  if (options_.flush && options_.writeBehind) fsStartDiskWrite(fd_, written_, n);
  written_ += int64_t(n);
  return true;
}

bool TFsReplaceWriter::setLastWrite(int64_t lastWriteNs) {
  if (!active_) return false;
  struct timespec times[2];
  lastWriteTimes(lastWriteNs, times);
  if (::futimens(fd_, times) != 0) {
    fail(&err_, "futimens", temp_, errno);
    return failed(true);
  }
  return true;
}

bool TFsReplaceWriter::commit(TFsStamp *newStamp) {
  if (!active_) {
    if (!err_.failed()) fail(&err_, "replace", target_, EINVAL);
    return false;
  }
  // The bytes on disk before the name points at them.
  if (options_.flush && options_.beforeFlush) options_.beforeFlush();
  if (options_.flush && !fsFsync(fd_, temp_, &err_)) return failed(true);
  int fd = fd_;
  fd_ = -1;
  if (!fsClose(fd, temp_, &err_)) return failed(false);

  // The backup: a second name for the old file, so the target is never
  // missing. Where the file system has no hard links the old file is
  // renamed aside instead (the target is then missing for a moment).
  if (options_.keepBak && hadOld_) {
    std::string bak = target_ + ".bak";
    if (fsRemove(bak, &err_) == fsRemoveFailed) return failed(false);
    TFsError linkErr;
    if (!fsLink(target_, bak, &linkErr)) {
      if (linkErr.err != EPERM && linkErr.err != EXDEV && linkErr.err != ENOTSUP && linkErr.err != EMLINK) {
        err_ = linkErr;
        return failed(false);
      }
      if (!fsRename(target_, bak, &err_)) return failed(false);
    }
  }

  // The switch, then the folder entry made durable.
  if (!fsRename(temp_, target_, &err_)) return failed(false);
  temp_.clear();
  active_ = false;
  // The new file is in place; a failure here only puts its durability in doubt.
  bool synced = !options_.flush || fsSyncFolder(folder_, &err_);
  if (newStamp) fsGetStamp(target_, *newStamp, true, nullptr);
  return synced;
}

int fsRemoveAbandonedTemps(const std::string &targetName, TFsError *err) {
  const std::string target = resolveTarget(targetName);
  const std::string folder = fsFolderOf(target);
  const size_t slash = target.find_last_of('/');
  const TFsReplaceOptions defaults;
  const std::string prefix = defaults.tempPrefix + target.substr(slash == std::string::npos ? 0 : slash + 1) + ".";
  const std::string &suffix = defaults.tempExtension;
  DIR *dir = ::opendir(folder.c_str());
  if (!dir) {
    fail(err, "opendir", folder, errno);
    return 0;
  }
  const std::string base = folder == "/" ? "/" : folder + "/";
  int removed = 0;
  while (struct dirent *e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const std::string path = base + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct flock probe;
    std::memset(&probe, 0, sizeof probe);
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    const bool free = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type == F_UNLCK;
    ::close(fd);
    if (free && fsRemove(path, err) == fsRemoved) ++removed;
  }
  ::closedir(dir);
  if (removed > 0) fsSyncFolder(folder, nullptr);
  return removed;
}

bool fsReplaceFile(const std::string &target, const void *data, size_t n, const TFsReplaceOptions &options,
                   TFsError *err, TFsStamp *newStamp) {
  TFsReplaceWriter writer;
  bool ok = writer.begin(target, options) && writer.write(data, n) && writer.commit(newStamp);
  if (!ok && err) *err = writer.error();
  return ok;
}

// ---------------------------------------------------------------------------
// Locks
// ---------------------------------------------------------------------------

TFsLockFile::~TFsLockFile() { close(); }

bool TFsLockFile::open(const std::string &path, TFsError *err) {
  if (state_ != lsClosed) return fail(err, "open", path, EBUSY);
  int fd = fsOpen(path, O_RDWR | O_CREAT, 0666, err);
  if (fd < 0) return false;
  fd_ = fd;
  path_ = path;
  state_ = lsOpen;
  return true;
}

namespace {

// The signal that ends a lock wait at its deadline. Its handler does
// nothing: the signal is only there to interrupt the waiting call, which is
// why it is installed without SA_RESTART.
int deadlineSignal() { return SIGRTMIN + 4; }

void onDeadline(int) {}

bool deadlineSignalReady() {
  static const bool ready = [] {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onDeadline;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    return ::sigaction(deadlineSignal(), &action, nullptr) == 0;
  }();
  return ready;
}

int64_t monotonicNs() {
  struct timespec t;
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct timespec nsToTimespec(int64_t ns) {
  struct timespec t;
  t.tv_sec = time_t(ns / 1000000000);
  t.tv_nsec = long(ns % 1000000000);
  return t;
}

// The byte ranges of a lock taken in turn (see lockInTurn): the lock
// itself, the counter byte held while a waiter takes its place, and one byte
// per place in line from kFirstPlace on (the lock file holds no content;
// locks beyond its end are allowed).
constexpr off_t kLockByte = 0;
constexpr off_t kCounterByte = 1;
constexpr off_t kFirstPlace = 16;
// Places looked at when a waiter joins: far more than workstations wait.
constexpr int kMaxPlacesSeen = 4096;
// The holder's mark (one byte per number) and its name (eight bytes per
// lock: four in where the lock starts within its chunk, four in its length):
// beyond every place in line.
constexpr off_t kHolderBase = off_t(1) << 40;
constexpr off_t kNameBase = off_t(1) << 41;
constexpr off_t kNameChunk = off_t(1) << 34;
constexpr size_t kNameLength = 64;

// A lock request for bytes start to start + length (l_pid stays 0, as
// open-file-description locks require).
struct flock byteRange(short type, off_t start, off_t length) {
  struct flock range;
  std::memset(&range, 0, sizeof range);
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = start;
  range.l_len = length;
  return range;
}

// The first lock of another description within the range; false when none.
bool probeRange(int fd, off_t start, off_t length, off_t *found, off_t *foundLength) {
  struct flock probe = byteRange(F_WRLCK, start, length);
  for (;;) {
    if (sysFcntlLock(fd, F_OFD_GETLK, &probe) == 0) break;
    if (errno != EINTR) return false;
  }
  if (probe.l_type == F_UNLCK) return false;
  *found = probe.l_start;
  if (foundLength) *foundLength = probe.l_len;
  return true;
}

}  // namespace

#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid
#endif

TFsLockResult TFsLockFile::lockRange(short type, off_t start, off_t length, int timeoutMs, TFsError *err) {
  if (state_ == lsClosed) {
    fail(err, "fcntl", path_, EBADF);
    return fsLockError;
  }
  // A length of 0 reaches to the end of the file, also bytes written later.
  struct flock lock = byteRange(type, start, length);
  for (;;) {
    if (sysFcntlLock(fd_, F_OFD_SETLK, &lock) == 0) return fsLocked;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EACCES) {
      fail(err, "fcntl", path_, errno);
      return fsLockError;
    }
    break;
  }
  if (timeoutMs <= 0 || !deadlineSignalReady()) return fsLockBusy;

  // Waits on the lock itself. A timer signals this thread at the deadline
  // and then every 2 ms: a signal that arrives just before the wait begins
  // would otherwise leave the wait without an end.
  const int64_t deadline = monotonicNs() + int64_t(timeoutMs) * 1000000;
  struct sigevent event;
  std::memset(&event, 0, sizeof event);
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = deadlineSignal();
  event.sigev_notify_thread_id = ::gettid();
  timer_t timer;
  if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) return fsLockBusy;
  sigset_t only, previous;
  sigemptyset(&only);
  sigaddset(&only, deadlineSignal());
  ::pthread_sigmask(SIG_UNBLOCK, &only, &previous);
  struct itimerspec when;
  when.it_value = nsToTimespec(int64_t(timeoutMs) * 1000000);
  when.it_interval = nsToTimespec(2000000);
  ::timer_settime(timer, 0, &when, nullptr);
  TFsLockResult result = fsLockBusy;
  for (;;) {
    if (sysFcntlLock(fd_, F_OFD_SETLKW, &lock) == 0) {
      result = fsLocked;
      break;
    }
    if (errno == EINTR) {
      if (monotonicNs() < deadline) continue;  // another signal, or the timer's early repeat
      break;
    }
    if (errno == EAGAIN || errno == EACCES) break;
    fail(err, "fcntl", path_, errno);
    result = fsLockError;
    break;
  }
  // Disarmed before the mask goes back: a signal still on its way is taken
  // by the empty handler on the way out of these calls, never by a later one.
  ::timer_delete(timer);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return result;
}

bool TFsLockFile::unlockRange(off_t start, off_t length, TFsError *err) {
  struct flock lock = byteRange(F_UNLCK, start, length);
  for (;;) {
    if (sysFcntlLock(fd_, F_OFD_SETLK, &lock) == 0) return true;
    if (errno != EINTR) return fail(err, "fcntl", path_, errno);
  }
}

TFsLockResult TFsLockFile::tryLock(bool exclusive, TFsError *err) {
  const TFsLockResult r = lockRange(exclusive ? F_WRLCK : F_RDLCK, 0, 0, 0, err);
  if (r == fsLocked) state_ = exclusive ? lsExclusive : lsShared;
  return r;
}

TFsLockResult TFsLockFile::lockWithin(bool exclusive, int timeoutMs, TFsError *err) {
  const TFsLockResult r = lockRange(exclusive ? F_WRLCK : F_RDLCK, 0, 0, timeoutMs, err);
  if (r == fsLocked) state_ = exclusive ? lsExclusive : lsShared;
  return r;
}

TFsLockResult TFsLockFile::lastPlaceInLine(off_t *last, TFsError *err) {
  // Under the counter byte no whole-file lock exists (it would cover that
  // byte), so every lock from kFirstPlace on is a one-byte place.
  *last = -1;
  off_t from = kFirstPlace;
  for (int seen = 0; seen < kMaxPlacesSeen; ++seen) {
    // The places only, not the holder's mark and name.
    struct flock probe = byteRange(F_WRLCK, from, kHolderBase - from);
    for (;;) {
      if (sysFcntlLock(fd_, F_OFD_GETLK, &probe) == 0) break;
      if (errno != EINTR) {
        fail(err, "fcntl", path_, errno);
        return fsLockError;
      }
    }
    if (probe.l_type == F_UNLCK || probe.l_start < from) break;
    *last = std::max(*last, probe.l_start);
    from = probe.l_start + std::max<off_t>(probe.l_len, 1);
    if (probe.l_len == 0 || from >= kHolderBase) break;  // to the end: nothing lies beyond
  }
  return fsLocked;
}

TFsLockResult TFsLockFile::lockInTurn(int timeoutMs, TFsError *err) {
  const int64_t deadline = monotonicNs() + int64_t(std::max(timeoutMs, 0)) * 1000000;
  auto left = [&] { return timeoutMs <= 0 ? 0 : int(std::max<int64_t>(0, (deadline - monotonicNs()) / 1000000)); };
  TFsError ignored;
  if (place_ < 0) {
    // Joins the line: behind the last place taken, under the counter byte
    // so that two waiters never take the same place.
    TFsLockResult r = lockRange(F_WRLCK, kCounterByte, 1, left(), err);
    if (r != fsLocked) return r;
    off_t last = -1;
    r = lastPlaceInLine(&last, err);
    const off_t mine = last < 0 ? kFirstPlace : last + 1;
    if (r == fsLocked) r = lockRange(F_WRLCK, mine, 1, 0, err);
    unlockRange(kCounterByte, 1, &ignored);
    if (r != fsLocked) return r;
    place_ = mine;
    ahead_ = last;
  }
  if (ahead_ >= 0) {
    // The waiter ahead lets its place go once it holds the lock (or gives
    // up, or ends): only then does this one wait on the lock itself.
    const TFsLockResult r = lockRange(F_RDLCK, ahead_, 1, left(), err);
    if (r != fsLocked) return r;  // the place is kept for the next call
    unlockRange(ahead_, 1, &ignored);
    ahead_ = -1;
  }
  const TFsLockResult r = lockRange(F_WRLCK, kLockByte, 1, left(), err);
  if (r != fsLocked) return r;
  if (unlockRange(place_, 1, &ignored)) place_ = -1;
  state_ = lsExclusive;
  return fsLocked;
}

bool TFsLockFile::markHolder(uint32_t slot, const std::string &name, TFsError *err) {
  if (state_ != lsExclusive || slot == 0 || slot >= kFsHolderSlots) return fail(err, "fcntl", path_, EINVAL);
  if (lockRange(F_RDLCK, kHolderBase + off_t(slot), 1, 0, err) != fsLocked) return false;
  const size_t n = std::min(name.size(), kNameLength);
  for (size_t at = 0, chunk = 0; at < n; at += 8, ++chunk) {
    uint64_t start = 0, length = 0;
    for (size_t k = 0; k < 4; ++k) {
      start |= uint64_t(static_cast<unsigned char>(at + k < n ? name[at + k] : 0)) << (8 * k);
      length |= uint64_t(static_cast<unsigned char>(at + 4 + k < n ? name[at + 4 + k] : 0)) << (8 * k);
    }
    const off_t base = kNameBase + off_t(chunk) * kNameChunk;
    if (lockRange(F_RDLCK, base + off_t(start), off_t(length) + 1, 0, err) != fsLocked) return false;
  }
  return true;
}

uint32_t TFsLockFile::holderSlot() {
  off_t found = 0;
  if (fd_ < 0 || !probeRange(fd_, kHolderBase, off_t(kFsHolderSlots), &found, nullptr)) return 0;
  return uint32_t(found - kHolderBase);
}

std::string TFsLockFile::holderName() {
  std::string name;
  if (fd_ < 0) return name;
  for (size_t chunk = 0; chunk * 8 < kNameLength; ++chunk) {
    const off_t base = kNameBase + off_t(chunk) * kNameChunk;
    off_t start = 0, length = 0;
    if (!probeRange(fd_, base, kNameChunk, &start, &length) || length < 1) break;
    const uint64_t a = uint64_t(start - base), b = uint64_t(length - 1);
    for (size_t k = 0; k < 8; ++k) {
      const char c = char(((k < 4 ? a : b) >> (8 * (k % 4))) & 0xff);
      if (c == 0) return name;
      name += c;
    }
  }
  return name;
}

bool TFsLockFile::unlock(TFsError *err) {
  if (state_ != lsShared && state_ != lsExclusive && place_ < 0) return true;
  if (!unlockRange(0, 0, err)) return false;
  place_ = ahead_ = -1;
  if (state_ != lsClosed) state_ = lsOpen;
  return true;
}

void TFsLockFile::close() {
  if (fd_ >= 0) ::close(fd_);  // ends the lock with the description
  fd_ = -1;
  state_ = lsClosed;
  place_ = ahead_ = -1;
}

bool TFsLockFile::writeContent(const std::string &bytes, TFsError *err) {
  if (fd_ < 0) return fail(err, "write", path_, EBADF);
  for (;;) {
    if (::ftruncate(fd_, 0) == 0) break;
    if (errno != EINTR) return fail(err, "ftruncate", path_, errno);
  }
  if (::lseek(fd_, 0, SEEK_SET) < 0) return fail(err, "lseek", path_, errno);
  if (!fsWriteAll(fd_, bytes.data(), bytes.size(), path_, err)) return false;
  return fsFsync(fd_, path_, err);
}
