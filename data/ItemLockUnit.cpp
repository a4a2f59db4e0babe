// Record edit locks in the shared ".wpi" file.
//
// Why the locks are counted per holder
// -------------------------------------
// The file knows one line per identity and no counts: "5" is either in the
// line or not. Routines nest: an outer one locks records 5 and 7, calls an
// inner one that locks 5 again, and the inner one's unlock of 5 must not free
// the record while the outer one still changes it. Each TItemsLock therefore
// counts how often its callers took each item, and the line loses an item only
// when the count falls to 0. A caller gives back what its own lock call took:
// the whole list on success, nothing after a refusal (the list is emptied).
//
// Why a registry of running instances
// ------------------------------------
// Two program instances of the same user on the same computer share one line
// (unless "AltBlocking" gives each its own start tag). The line alone cannot
// tell which of its items belong to a running instance and which were left by
// one that ended without giving them back. Releasing "everything of my
// identity" when a database is opened would take the live locks of the first
// instance away from it. So every TItemsLock keeps a small file of its own in
// the runtime folder (one folder per lock file and identity) listing the
// items it holds, and holds an exclusive open-file-description lock on it for
// its whole life. The kernel ends that lock with the process, so a file whose
// lock can be taken belongs to an ended instance; it is removed. An item is
// taken off the shared line only when no running instance lists it. The
// registry files are written and read only under the ".wpf" lock, so they
// agree with the line. A registry file is created under a temporary name and
// renamed once its lock is held, so nobody ever sees an unlocked live one.
//
// Why a presence file
// --------------------
// The file has no time stamps, and a line stays until its holder gives its
// items back: a workstation that crashed (or was killed) kept its records,
// and with them often the key cabinet every handover locks, until it was
// started again under the same identity. Its process is gone, and only an
// operating-system lock can tell that without guessing from the clock: each
// TItemsLock holds a shared open-file-description lock on one byte of the
// presence file, at a place drawn from its upper-cased identity (so that two
// spellings of one identity, which the lines treat as one holder, meet on
// one byte, and several programs of one identity share it). Another holder
// asks with F_OFD_GETLK whether anybody holds that byte; the kernel ended the
// lock with the dead process, so its line is free. The places lie far
// apart (a 40-bit number from a digest of the identity): two identities on
// one byte would only keep a dead one's items as before, never free a live
// one's. The presence file is made by the first holder that marks its
// presence (before its first line is written), holds no content and is
// never deleted; a lock beyond its end is allowed. Without it nobody can be
// asked, and every line counts as its holder's, as before. Lines of the ".wpi" file stay as they are
// while their holder runs, and the format of the file does not change.
//
// Why the whole file is replaced
// ------------------------------
// Readers that take no lock (findOtherUsersLock) and a crash in the middle of
// a write must never see half a file: every change writes a temporary file
// and renames it over the ".wpi" file.
//
// Why the file is not flushed to disk
// -----------------------------------
// Other workstations read the file through the file system, which shows them
// the new content without a flush. A flush only decides what a power loss
// leaves on the disk, and the file is a record of running programs, not
// data: on a local folder every holder ends with the machine, and what the
// file says afterwards is stale either way. The old version, the new one or
// an empty file (where the file system does not write the data before the
// rename) are all read as lines of holders; an identity's stale entries are
// taken off when it opens the database again (releaseAllLocks), exactly as
// after a crash of the program alone. Neither the snapshot nor the journal,
// nor a restore from them, reads this file. So a lock and its release cost
// no flush of the file and its folder (four of a handover's eight).

#include "data/ItemLockUnit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "base/BasicsUnit.h"
#include "base/EncodingUnit.h"
#include "base/FileCtrl2.h"
#include "base/HashUnit.h"
#include "base/SLUnit.h"
#include "base/SysEnvUnit.h"
#include "data/AccessProtectUnit.h"
#include "platform/Codepages.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/RtlDate.h"

namespace {

constexpr int kFileTries = 3;
constexpr int kFilePauseMs = 300;

std::string processIdentity;
bool identitySet = false;

bool isBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string trimBlanks(const std::string &s) {
  size_t b = 0, e = s.size();
  while (b < e && isBlank(s[b])) ++b;
  while (e > b && isBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// A name as it stands in the file: 7-bit, "&" escaped too, no marker.
std::string escapeName(const std::u16string &name) {
  std::string out;
  wideToEntityText(name, u"&", u"", out, false);
  return out;
}

std::string makeIdentity(bool withTag) {
  std::u16string user = utf8ToUtf16(sysEnv().userName());
  if (user.empty() || user.size() > 255) user = u"NoName";
  std::u16string computer = utf8ToUtf16(trimBlanks(sysEnv().computerName()));
  if (computer.size() < 2 || computer.size() > 256) computer = u"NoName";
  const std::string u = escapeName(user), c = escapeName(computer);
  std::string identity = equalsNoCaseAscii(u, c) ? u : u + "@" + c;
  if (withTag) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", unsigned(getLockTimeStamp()));
    identity += "@@";
    identity += hex;
  }
  return identity;
}

// ---- The file's lines -----------------------------------------------------------

std::vector<std::string> splitLines(const std::string &bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  const size_t n = bytes.size();
  while (start < n) {
    size_t end = start;
    while (end < n && bytes[end] != '\r' && bytes[end] != '\n') ++end;
    lines.push_back(bytes.substr(start, end - start));
    if (end < n && bytes[end] == '\r' && end + 1 < n && bytes[end + 1] == '\n')
      start = end + 2;
    else
      start = end + 1;
  }
  return lines;
}

std::string joinLines(const std::vector<std::string> &lines) {
  std::string out;
  for (const auto &line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

std::vector<std::string> commaItems(const std::string &text) {
  TStringList list;
  list.SetCommaText(text);
  std::vector<std::string> items;
  items.reserve(size_t(list.Count()));
  for (int32_t i = 0; i < list.Count(); ++i) items.push_back(list.Strings(i));
  return items;
}

std::string commaOf(const std::vector<std::string> &items) {
  TStringList list;
  for (const auto &item : items) list.Add(item);
  return list.CommaText();
}

bool contains(const std::vector<std::string> &items, const std::string &item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

// The file split into lines, with the own line found.
struct TWpiContent {
  std::vector<std::string> lines;
  int ownIndex = -1;
  std::vector<std::string> ownItems;

  void parse(const std::string &bytes, const std::string &identity) {
    lines = splitLines(bytes);
    ownIndex = -1;
    ownItems.clear();
    for (size_t i = 0; i < lines.size(); ++i) {
      const size_t eq = lines[i].find('=');
      if (eq == std::string::npos) continue;
      if (equalsNoCaseAscii(lines[i].substr(0, eq), identity)) {
        ownIndex = int(i);
        ownItems = commaItems(lines[i].substr(eq + 1));
        break;
      }
    }
  }
  // Leaves out the lines of other holders that hold items but no longer
  // run: the file is being rewritten anyway, and their items are free.
  template <class Running>
  void dropEndedHolders(const std::string &identity, Running running) {
    for (size_t i = lines.size(); i-- > 0;) {
      if (int(i) == ownIndex) continue;
      const size_t eq = lines[i].find('=');
      if (eq == std::string::npos) continue;
      const std::string name = lines[i].substr(0, eq);
      const std::string value = trimBlanks(lines[i].substr(eq + 1));
      if (value.empty() || value == "attend" || equalsNoCaseAscii(name, identity) || running(name)) continue;
      lines.erase(lines.begin() + long(i));
      if (ownIndex > int(i)) --ownIndex;
    }
  }
  // The own line set to the items, or removed when there are none.
  void setOwn(const std::string &identity) {
    if (ownItems.empty()) {
      if (ownIndex >= 0) lines.erase(lines.begin() + ownIndex);
      ownIndex = -1;
      return;
    }
    const std::string line = identity + "=" + commaOf(ownItems);
    if (ownIndex >= 0) {
      lines[size_t(ownIndex)] = line;
    } else {
      lines.push_back(line);
      ownIndex = int(lines.size()) - 1;
    }
  }
};

// Replaces the lock file. A failure after the rename (flushing the folder)
// still left the new file in place: that counts as written, or the line and
// the holder's counts would disagree.
bool replaceLockFile(const std::string &path, const std::string &bytes, const char *where) {
  TFsError err;
  TFsReplaceOptions options;
  options.flush = false;  // see "Why the file is not flushed to disk"
  if (fsReplaceFile(path, bytes.data(), bytes.size(), options, &err)) return true;
  std::string now;
  if (loadFileToString(now, path) == rOk && now == bytes) return true;
  TStatusMsgList::addStatus(globalStatusList, 4, rCannotCreateFile, where, err.text(), path);
  return false;
}

}  // namespace

// ---- Registry of the running instances of one identity ----------------------------

class THolderRegistry {
 public:
  ~THolderRegistry() { close(); }

  // Creates and locks this holder's file; false when the runtime folder
  // cannot be used (then every item counts as nobody else's).
  bool open(const std::string &lockPath, const std::string &identity) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(lockPath, ec);
    const std::string key = upperStr((ec ? std::filesystem::path(lockPath) : absolute).lexically_normal().string()) +
                            "\n" + upperStr(identity);
    TSha1Digest digest;
    sha1OfString(key, digest);
    std::string hex;
    sha1DigestToHex(digest, hex);
    base_ = oneTimeFileFolder() + "vaultra-record-locks-" + std::to_string(getuid());
    folder_ = base_ + "/" + hex.substr(0, 20) + "/";

    static int sequence = 0;
    std::string random;
    randomAlnum(random, 8);
    const std::string stem = folder_ + std::to_string(getpid()) + "-" + std::to_string(++sequence) + "-" + random;
    const std::string temp = stem + ".tmp";
    TFsError err;
    // Another instance removes the folders it made once they are empty; one
    // may go between making sure of a folder and creating the file in it,
    // and is then made again.
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt)
      opened = makePrivateFolder(base_) && makePrivateFolder(subFolder()) && own_.open(temp, &err);
    if (!opened || own_.tryLock(true, &err) != fsLocked) {
      own_.close();
      fsRemove(temp, nullptr);
      return false;
    }
    ownName_ = stem + ".held";
    if (!fsRename(temp, ownName_, &err)) {
      own_.close();
      fsRemove(temp, nullptr);
      ownName_.clear();
      return false;
    }
    return true;
  }

  void close() {
    if (ownName_.empty()) return;
    fsRemove(ownName_, nullptr);  // before the lock ends: nobody takes it for a dead one
    own_.close();
    ownName_.clear();
    // The folders this process made go with their last file; one that still
    // holds a file (another holder's) or that another process made stays.
    removeOwnEmptyFolder(subFolder());
    removeOwnEmptyFolder(base_);
  }

  // Writes the items this holder holds.
  void publish(const std::vector<std::string> &items) {
    if (ownName_.empty()) return;
    const std::string text = commaOf(items);
    if (ftruncate(own_.fd(), 0) != 0) return;
    if (lseek(own_.fd(), 0, SEEK_SET) != 0) return;
    fsWriteAll(own_.fd(), text.data(), text.size(), ownName_, nullptr);
  }

  // The items that other running holders of the identity hold. Files of
  // ended holders are removed on the way.
  std::set<std::string> othersHeld() {
    std::set<std::string> held;
    if (ownName_.empty()) return held;
    DIR *dir = opendir(folder_.c_str());
    if (!dir) return held;
    std::vector<std::string> names;
    while (dirent *entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() > 5 && name.compare(name.size() - 5, 5, ".held") == 0) names.push_back(folder_ + name);
    }
    closedir(dir);
    for (const auto &path : names) {
      if (path == ownName_) continue;
      TFsLockFile probe;
      TFsError err;
      if (!probe.open(path, &err)) continue;
      const TFsLockResult r = probe.tryLock(false, &err);
      if (r == fsLocked) {
        // Its holder has ended: nobody holds its items any more.
        fsRemove(path, nullptr);
        probe.close();
        continue;
      }
      if (r != fsLockBusy) continue;
      struct stat st{};
      if (fstat(probe.fd(), &st) != 0 || st.st_size <= 0 || st.st_size > (1 << 24)) continue;
      std::string bytes(size_t(st.st_size), '\0');
      const int64_t got = fsReadAll(probe.fd(), bytes.data(), bytes.size(), path, nullptr);
      if (got <= 0) continue;
      bytes.resize(size_t(got));
      for (auto &item : commaItems(bytes)) held.insert(item);
    }
    return held;
  }

 private:
  // The folders this process made and has not removed again (never freed: a
  // holder may still close while the process's statics are destroyed).
  static std::set<std::string> &madeFolders() {
    static auto *folders = new std::set<std::string>;
    return *folders;
  }

  static bool makePrivateFolder(const std::string &folder) {
    if (mkdir(folder.c_str(), 0700) == 0)
      madeFolders().insert(folder);
    else if (errno != EEXIST)
      return false;
    struct stat st{};
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
    return true;
  }

  // rmdir takes only an empty folder, so a file another holder created in
  // the meantime keeps it.
  static void removeOwnEmptyFolder(const std::string &folder) {
    if (madeFolders().count(folder) && rmdir(folder.c_str()) == 0) madeFolders().erase(folder);
  }

  std::string subFolder() const { return folder_.substr(0, folder_.size() - 1); }

  std::string base_;
  std::string folder_;
  std::string ownName_;
  TFsLockFile own_;
};

// ---- Identity ----------------------------------------------------------------------

uint32_t getLockTimeStamp() {
  static const uint32_t stamp = [] {
    int year, month, day, hour, minute, second, msec;
    const TDateTime now = sysNow();
    decodeDate(now, year, month, day);
    decodeTime(now, hour, minute, second, msec);
    return uint32_t((uint32_t(day) * 86400u + uint32_t(hour) * 3600u + uint32_t(minute) * 60u + uint32_t(second)) *
                        500u +
                    uint32_t(msec) / 2u);
  }();
  return stamp;
}

void setLockIdentity(bool withTag) {
  processIdentity = makeIdentity(withTag);
  identitySet = true;
}

const std::string &getLockIdentity() {
  if (!identitySet) setLockIdentity(false);
  return processIdentity;
}

std::string lockIdentityForDisplay(const std::string &identity) {
  const size_t at = identity.find("@@");
  return at == std::string::npos ? identity : identity.substr(0, at);
}

// ---- Presence of running holders ----------------------------------------------------------

namespace {

// The places of the presence marks: 1 to 2^40 - 1.
constexpr uint64_t kPresencePlaces = (uint64_t(1) << 40) - 1;

off_t presenceByte(const std::string &identity) {
  std::string key = trimBlanks(identity);
  for (char &c : key)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  TSha1Digest digest;
  sha1OfString(key, digest);
  uint64_t value = 0;
  for (size_t i = 0; i < 8; ++i) value = (value << 8) | digest[i];
  return off_t(1 + value % kPresencePlaces);
}

struct flock presenceRange(short type, off_t at) {
  struct flock range;
  std::memset(&range, 0, sizeof range);
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = at;
  range.l_len = 1;
  return range;
}

}  // namespace

std::string TLockPresence::presencePath(const std::string &lockPath) {
  const size_t slash = lockPath.find_last_of('/');
  const size_t dot = lockPath.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? lockPath.substr(0, dot) : lockPath) + ".wpl";
}

bool TLockPresence::openFile(const std::string &lockPath, bool create) {
  if (fd_ >= 0) return true;
  path_ = presencePath(lockPath);
  TFsError err;
  // A shared lock and the question need reading only: a file another user
  // made, that this one may not write, still serves.
  if (create) fd_ = fsOpen(path_, O_RDWR | O_CREAT, 0666, &err);
  if (fd_ < 0 && (!create || err.err == EACCES || err.err == EPERM || err.err == EROFS))
    fd_ = fsOpen(path_, O_RDONLY, 0, &err);
  return fd_ >= 0;
}

bool TLockPresence::hold(const std::string &lockPath, const std::string &identity) {
  if (held_) return true;
  if (!openFile(lockPath, true)) return false;
  const off_t at = presenceByte(identity);
  struct flock mark = presenceRange(F_RDLCK, at);
  for (;;) {
    if (::fcntl(fd_, F_OFD_SETLK, &mark) == 0) {
      held_ = true;
      heldAt_ = at;
      return true;
    }
    if (errno != EINTR) return false;
  }
}

void TLockPresence::release() {
  if (fd_ >= 0) ::close(fd_);  // ends the mark with the description
  fd_ = -1;
  held_ = false;
  heldAt_ = 0;
}

bool TLockPresence::running(const std::string &lockPath, const std::string &identity) {
  if (!openFile(lockPath, false)) return true;
  const off_t at = presenceByte(identity);
  // The own mark is not seen by the own description's question.
  if (held_ && at == heldAt_) return true;
  struct flock probe = presenceRange(F_WRLCK, at);
  for (;;) {
    if (::fcntl(fd_, F_OFD_GETLK, &probe) == 0) break;
    if (errno != EINTR) return true;
  }
  return probe.l_type != F_UNLCK;
}

// ---- TItemsLock ------------------------------------------------------------------------

TItemsLock::TItemsLock(const std::string &path, TAccessProtection *protectionObject)
    : identity(getLockIdentity()), lockPath(path) {
  if (protectionObject) attachAccessProtection(protectionObject->path, protection);
  registry_ = std::make_unique<THolderRegistry>();
  if (!registry_->open(lockPath, identity)) registry_.reset();

  int32_t token = 0;
  const bool locked = TAccessProtection::Start(protection, nullptr, token);
  std::string bytes;
  if (readFile(bytes)) {
    TWpiContent content;
    content.parse(bytes, identity);
    ownEntry = content.ownIndex >= 0 ? commaOf(content.ownItems) : std::string();
    if (content.ownIndex >= 0) {
      const std::set<std::string> others = registry_ ? registry_->othersHeld() : std::set<std::string>();
      for (const auto &item : content.ownItems)
        if (!others.count(item)) hadEntry = true;
    }
  }
  if (locked) TAccessProtection::Stop(protection, token);
  allDepth = 0;
}

TItemsLock::~TItemsLock() {
  releaseAllLocks();
  registry_.reset();
  releaseAccessProtection(protection);
  presence_.release();  // after the own line is gone
}

bool TItemsLock::holderRunning(const std::string &name) {
  return equalsNoCaseAscii(trimBlanks(name), identity) || presence_.running(lockPath, name);
}

int32_t TItemsLock::heldCount(const std::string &item) const {
  auto it = counts_.find(item);
  return it == counts_.end() ? 0 : it->second;
}

bool TItemsLock::readFile(std::string &bytes) {
  for (int attempt = 1; attempt <= kFileTries; ++attempt) {
    if (attempt > 1) pauseMs(kFilePauseMs);
    bytes.clear();
    const TStandardResult r = loadFileToString(bytes, lockPath);
    if (r == rOk) return true;
    if (r == rFileNotFound) {
      bytes.clear();
      return true;
    }
  }
  bytes.clear();
  return false;
}

void TItemsLock::registerHeld() {
  if (!registry_) return;
  std::vector<std::string> held;
  for (const auto &[item, count] : counts_)
    if (count > 0) held.push_back(item);
  registry_->publish(held);
}

void TItemsLock::setDBAccess(std::string &message, int32_t action, TStrings *items) {
  message.clear();
  if (!items) return;
  if (action != dbaLock && action != dbaUnlock) {
    items->Clear();
    message = "[invalid action for setDBAccess]";
    return;
  }
  std::vector<std::string> requested;
  requested.reserve(size_t(items->Count()));
  for (int32_t i = 0; i < items->Count(); ++i) requested.push_back(items->Strings(i));

  if (action == dbaLock) {
    if (allDepth > 0) {
      // The whole database is ours; only items already held count once more,
      // so that their holder's nesting stays right.
      for (const auto &item : requested) {
        auto it = counts_.find(item);
        if (it != counts_.end() && it->second > 0) ++it->second;
      }
      return;
    }
    std::vector<std::string> needed;
    for (const auto &item : requested)
      if (heldCount(item) == 0 && !contains(needed, item)) needed.push_back(item);
    if (needed.empty()) {
      for (const auto &item : requested) ++counts_[item];
      return;
    }
    // Marked before the own line is written: without it, the others would
    // take this holder's items for a dead holder's.
    if (!presence_.hold(lockPath, identity)) {
      items->Clear();
      message = itemsLockFileFailed;
      return;
    }
    int32_t token = 0;
    if (!TAccessProtection::Start(protection, nullptr, token)) {
      items->Clear();
      message = itemsLockFileFailed;
      return;
    }
    std::string bytes;
    if (!readFile(bytes)) {
      TAccessProtection::Stop(protection, token);
      items->Clear();
      message = itemsLockFileFailed;
      return;
    }
    TWpiContent content;
    content.parse(bytes, identity);
    std::vector<std::string> newItems;
    for (const auto &item : needed)
      if (!contains(content.ownItems, item)) newItems.push_back(item);
    if (!newItems.empty()) {
      for (size_t i = 0; i < content.lines.size(); ++i) {
        const std::string &line = content.lines[i];
        const size_t eq = line.find('=');
        if (eq == std::string::npos || int(i) == content.ownIndex) continue;
        const std::string name = line.substr(0, eq);
        if (equalsNoCaseAscii(name, identity) || !holderRunning(name)) continue;
        const std::vector<std::string> theirs = commaItems(line.substr(eq + 1));
        bool conflict = contains(theirs, "all");
        for (size_t k = 0; !conflict && k < newItems.size(); ++k) conflict = contains(theirs, newItems[k]);
        if (conflict) {
          TAccessProtection::Stop(protection, token);
          items->Clear();
          message = name;
          return;
        }
      }
      content.ownItems.insert(content.ownItems.end(), newItems.begin(), newItems.end());
      content.dropEndedHolders(identity, [this](const std::string &name) { return holderRunning(name); });
      content.setOwn(identity);
      if (!replaceLockFile(lockPath, joinLines(content.lines), "TItemsLock.setDBAccess()")) {
        TAccessProtection::Stop(protection, token);
        items->Clear();
        message = itemsLockFileFailed;
        return;
      }
    }
    ownEntry = commaOf(content.ownItems);
    for (const auto &item : requested) ++counts_[item];
    registerHeld();
    TAccessProtection::Stop(protection, token);
    return;
  }

  // Unlock: one count of each listed item this holder holds.
  std::vector<std::string> released;
  std::vector<std::string> decremented;
  for (const auto &item : requested) {
    auto it = counts_.find(item);
    if (it == counts_.end() || it->second <= 0) continue;
    decremented.push_back(item);
    if (--it->second == 0) {
      counts_.erase(it);
      released.push_back(item);
    }
  }
  if (decremented.empty()) {
    items->Clear();
    return;
  }
  if (released.empty()) return;
  auto restore = [&] {
    for (const auto &item : decremented) ++counts_[item];
  };
  int32_t token = 0;
  if (!TAccessProtection::Start(protection, nullptr, token)) {
    restore();
    message = itemsLockFileFailed;
    return;
  }
  std::string bytes;
  if (!readFile(bytes)) {
    TAccessProtection::Stop(protection, token);
    restore();
    message = itemsLockFileFailed;
    return;
  }
  TWpiContent content;
  content.parse(bytes, identity);
  const std::set<std::string> others = registry_ ? registry_->othersHeld() : std::set<std::string>();
  bool changed = false;
  for (const auto &item : released) {
    if (others.count(item)) continue;  // another running instance of this identity still holds it
    auto it = std::find(content.ownItems.begin(), content.ownItems.end(), item);
    if (it == content.ownItems.end()) continue;
    content.ownItems.erase(it);
    changed = true;
  }
  if (changed) {
    content.dropEndedHolders(identity, [this](const std::string &name) { return holderRunning(name); });
    content.setOwn(identity);
    if (!replaceLockFile(lockPath, joinLines(content.lines), "TItemsLock.setDBAccess()")) {
      TAccessProtection::Stop(protection, token);
      restore();
      message = itemsLockFileFailed;
      return;
    }
  }
  ownEntry = commaOf(content.ownItems);
  registerHeld();
  TAccessProtection::Stop(protection, token);
}

void TItemsLock::lockAll(std::string &blocker) {
  blocker.clear();
  if (allDepth > 0) {
    ++allDepth;
    return;
  }
  findOtherUsersLock(blocker);
  if (!blocker.empty()) return;
  TStringList list;
  list.Add("all");
  std::string message;
  setDBAccess(message, dbaLock, &list);
  if (message.empty())
    allDepth = 1;
  else
    blocker = message;
}

void TItemsLock::unlockAll() {
  if (allDepth >= 2) {
    --allDepth;
    return;
  }
  const int32_t before = allDepth;
  allDepth = 0;
  if (before <= 0) return;
  TStringList list;
  list.Add("all");
  std::string message;
  setDBAccess(message, dbaUnlock, &list);
  if (!message.empty()) allDepth = 1;
}

void TItemsLock::findOtherUsersLock(std::string &otherIdentity) {
  otherIdentity.clear();
  std::string bytes;
  if (loadFileToString(bytes, lockPath) != rOk) return;
  for (const std::string &line : splitLines(bytes)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = trimBlanks(line.substr(0, eq));
    if (name == identity) continue;
    const std::string value = trimBlanks(line.substr(eq + 1));
    if (value.empty() || value == "attend" || !presence_.running(lockPath, name)) continue;
    otherIdentity = name;
    return;
  }
}

bool TItemsLock::releaseAllLocks() {
  if (counts_.empty() && ownEntry.empty() && allDepth == 0) return true;
  int32_t token = 0;
  if (!TAccessProtection::Start(protection, nullptr, token)) return false;
  std::string bytes;
  if (!readFile(bytes)) {
    TAccessProtection::Stop(protection, token);
    return false;
  }
  TWpiContent content;
  content.parse(bytes, identity);
  const std::set<std::string> others = registry_ ? registry_->othersHeld() : std::set<std::string>();
  std::vector<std::string> kept;
  for (const auto &item : content.ownItems)
    if (others.count(item)) kept.push_back(item);
  const bool changed = kept != content.ownItems;
  if (changed) {
    content.ownItems = kept;
    content.dropEndedHolders(identity, [this](const std::string &name) { return holderRunning(name); });
    content.setOwn(identity);
    if (!replaceLockFile(lockPath, joinLines(content.lines), "TItemsLock.releaseAllLocks()")) {
      TAccessProtection::Stop(protection, token);
      return false;
    }
  }
  counts_.clear();
  allDepth = 0;
  ownEntry = commaOf(content.ownItems);
  registerHeld();
  TAccessProtection::Stop(protection, token);
  return true;
}
