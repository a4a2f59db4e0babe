/*
 * Keeps a list of files from many folders, where each item holds a folder, a name and the facts
 * last read from disk. Folder arguments are first brought to one form, with "/" separators and a
 * trailing "/", so that folder plus name is the full path and folders can be compared as plain
 * text. Single files are added without looking at the disk, while folder scans add only files they
 * could stat and fill in size, mode and time at once. A tree scan runs the folder scan for each
 * folder it enters and carries a set of visited folders down the recursion. Searching and removing
 * ignore case, but adding compares names exactly.
 */
#include "base/FileListUnit.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <memory>
#include <set>
#include <unordered_map>
#include <utility>

#include "base/BasicsUnit.h"
#include "base/DebugFlagUnit.h"
#include "base/ErrorUnit.h"
#include "platform/Codepages.h"

namespace {

// "\" read as "/", and a trailing "/" added to a non-empty folder.
std::string normalizeFolder(const std::string &folder) {
  std::string result = folder;
  for (char &c : result)
    if (c == '\\') c = '/';
  // An empty folder stays empty; with a slash added, "no folder" would turn into the root "/".
  if (!result.empty() && result.back() != '/') result += '/';
  return result;
}

// A Windows network path (two backslashes, then server and share) names no folder
// here; neither does a drive letter, which never starts with "/".
bool isAbsoluteFolder(const std::string &original, const std::string &normalized) {
  // This needs the original text: normalizing has already made "//server/share/" of the network
  // path, which would pass the test below.
  if (original.size() >= 2 && original[0] == '\\' && original[1] == '\\') return false;
  return !normalized.empty() && normalized[0] == '/';
}

// stat follows symbolic links, so a link to a regular file counts as one; folders, devices and
// dangling links do not.
bool statRegularFile(const std::string &path, struct stat &st) {
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int64_t modificationNanos(const struct stat &st) {
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Reads a folder's entry names; false when it cannot be opened.
bool listFolder(const std::string &folder, std::vector<std::string> &names) {
  std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return false;
  while (dirent *entry = ::readdir(dir.get())) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  return true;
}

// A length as the list's limits count it: in characters of 16-bit text, not
// in bytes (a Cyrillic or Greek letter takes two bytes, a CJK one three).
size_t wideLength(const std::string &text) { return utf8ToUtf16(text).size(); }

// The folder limit is inclusive, the path limit is not: with a folder of 250 characters a name of
// 9 is listed (259), a name of 10 is skipped (260).
constexpr size_t kMaxFolderChars = 256;
constexpr size_t kMaxPathChars = 260;

// The files a folder scan left out for their length, told in one message.
void reportSkipped(const std::string &dir, const std::vector<std::string> &names) {
  if (names.empty()) return;
  std::string text = getResultText(rInvalidLength) + " (" + std::to_string(kMaxPathChars) + "):\r" + dir;
  for (const std::string &name : names) text += "\r" + name;
  showDebugMessage(text);
}

// "*.*" is handled before fnmatch, which would insist on a dot and miss a name such as "README".
bool maskMatches(const std::string &mask, const std::string &name) {
  if (mask.empty() || mask == "*" || mask == "*.*") return true;
  return ::fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

using TVisitedFolders = std::set<std::pair<dev_t, ino_t>>;

int32_t addFolderTreeOnce(TFileList_MultiFolders &list, const std::string &dir, const std::string &mask,
                          TVisitedFolders &visited);

}  // namespace

// --- TFileItem ----------------------------------------------------------------

void TFileItem::fullPath(std::string &path) const {
  if (folder.empty() || name.empty()) {
    path.clear();
    return;
  }
  path = folder + name;
}

// Tries the exact name first and reads the folder only when that fails. On success the item takes
// the spelling found on disk and its state fields are reset. On failure only exists is cleared;
// folder, name, size and time keep their old values.
bool TFileItem::refresh(const std::string &folderIn, const std::string &nameIn) {
  const std::string dir = normalizeFolder(folderIn);
  struct stat st {};
  std::string found;
  if (!nameIn.empty() && !dir.empty()) {
    if (statRegularFile(dir + nameIn, st)) {
      found = nameIn;
    } else {
      // The same name in another spelling, as the file system of the
      // program's origin would have found it.
      const std::string wanted = upperStr(nameIn);
      std::vector<std::string> names;
      if (listFolder(dir, names)) {
        for (const std::string &candidate : names) {
          // When several names differ only in case, the first regular file in directory order
          // wins. The successful stat also leaves st filled for the assignments below.
          if (upperStr(candidate) == wanted && statRegularFile(dir + candidate, st)) {
            found = candidate;
            break;
          }
        }
      }
    }
  }
  if (found.empty()) {
    exists = false;
    return false;
  }
  name = found;
  folder = dir;
  size = static_cast<int64_t>(st.st_size);
  attributes = static_cast<uint32_t>(st.st_mode);
  lastWrite = modificationNanos(st);
  stateValue = 0;
  stateFlag = 0;
  exists = true;
  return true;
}

// An empty argument keeps the part the item already has. Passing the item's own fields to refresh
// works because refresh has finished reading its arguments before it assigns to them.
void TFileItem::setPath(const std::string &folderIn, const std::string &nameIn, bool doRefresh) {
  if (!folderIn.empty()) folder = normalizeFolder(folderIn);
  if (!nameIn.empty()) name = nameIn;
  if (doRefresh) refresh(folder, name);
}

// --- TFileList_MultiFolders ---------------------------------------------------

TFileList_MultiFolders::TFileList_MultiFolders(TFileItemClass itemClassIn) : itemClass(std::move(itemClassIn)) {
  if (!itemClass) itemClass = [] { return new TFileItem(); };
}

// Gives null for an entry that is not a TFileItem, which is why the loops below test the result.
TFileItem *TFileList_MultiFolders::getItem(int32_t index) const { return dynamic_cast<TFileItem *>(get(index)); }

// Returns the item already listed under exactly this folder and name, or a new one. The file need
// not exist, as nothing is read from disk here.
TFileItem *TFileList_MultiFolders::addFile(const std::string &folderIn, const std::string &name) {
  const std::string dir = normalizeFolder(folderIn);
  if (!isAbsoluteFolder(folderIn, dir)) {
    showDebugMessage(getResultText(rInvalidPath) + "\r" + folderIn);
    return nullptr;
  }
  for (int32_t i = 0; i < count(); ++i) {
    TFileItem *item = getItem(i);
    if (item && item->name == name && item->folder == dir) return item;
  }
  TFileItem *item = itemClass();
  item->setPath(dir, name, false);
  // A negative index means the list did not take the item, so it must be deleted here.
  if (add(item) < 0) {
    delete item;
    return nullptr;
  }
  return item;
}

int32_t TFileList_MultiFolders::addFolderFiles(const std::string &folderIn, const std::string &mask) {
  const std::string dir = normalizeFolder(folderIn);
  if (!isAbsoluteFolder(folderIn, dir)) return 0;
  if (wideLength(dir) > kMaxFolderChars) {
    showDebugMessage(getResultText(rInvalidLength) + " (" + std::to_string(kMaxFolderChars) + "):\r" + dir);
    return 0;
  }

  // Items already listed for this folder, by name.
  std::unordered_map<std::string, TFileItem *> known;
  for (int32_t i = 0; i < count(); ++i) {
    TFileItem *item = getItem(i);
    if (item && item->folder == dir) known.emplace(item->name, item);  // the first one counts
  }

  std::vector<std::string> names;
  if (!listFolder(dir, names)) return 0;
  int32_t added = 0;
  const size_t dirLength = wideLength(dir);
  std::vector<std::string> tooLong;
  for (const std::string &name : names) {
    if (!maskMatches(mask, name)) continue;
    struct stat st {};
    // Empty files are left out without a message. Testing this before the length means that only
    // files otherwise fit for the list are reported as too long.
    if (!statRegularFile(dir + name, st) || st.st_size == 0) continue;
    if (dirLength + wideLength(name) >= kMaxPathChars) {
      tooLong.push_back(name);
      continue;
    }
    // A file already listed is updated in place and not counted in the result; unlike refresh,
    // this leaves its state fields alone.
    auto it = known.find(name);
    TFileItem *item = it == known.end() ? nullptr : it->second;
    if (!item) {
      item = itemClass();
      item->setPath(dir, name, false);
      if (add(item) < 0) {
        delete item;
        break;
      }
      ++added;
    }
    item->size = static_cast<int64_t>(st.st_size);
    item->attributes = static_cast<uint32_t>(st.st_mode);
    item->lastWrite = modificationNanos(st);
    item->exists = true;
  }
  reportSkipped(dir, tooLong);
  return added;
}

int32_t TFileList_MultiFolders::addFolderTree(const std::string &folderIn, const std::string &mask) {
  const std::string dir = normalizeFolder(folderIn);
  if (!isAbsoluteFolder(folderIn, dir)) return 0;
  TVisitedFolders visited;
  return addFolderTreeOnce(*this, dir, mask, visited);
}

namespace {

// Device and inode identify a folder whatever path led to it. A link back to a parent therefore
// ends the recursion, and a folder reachable by two routes is listed once, under the path met
// first.
int32_t addFolderTreeOnce(TFileList_MultiFolders &list, const std::string &dir, const std::string &mask,
                          TVisitedFolders &visited) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
  if (!visited.insert({st.st_dev, st.st_ino}).second) return 0;
  int32_t added = list.addFolderFiles(dir, mask);
  std::vector<std::string> names;
  if (!listFolder(dir, names)) return added;
  for (const std::string &name : names) {
    const std::string sub = dir + name + "/";
    struct stat subStat {};
    // The mask applies to files only: with "*.txt" a subfolder "data" is still entered. Links to
    // folders are followed too.
    if (::stat(sub.c_str(), &subStat) == 0 && S_ISDIR(subStat.st_mode)) added += addFolderTreeOnce(list, sub, mask, visited);
  }
  return added;
}

}  // namespace

// Unlike addFile this ignores case, so "A.txt" and "a.txt" may be two items, of which the first is
// found. Folders are converted to upper case only when they differ as written.
int32_t TFileList_MultiFolders::indexOfFile(const std::string &folderIn, const std::string &name) const {
  const std::string dir = normalizeFolder(folderIn);
  const std::string upperDir = upperStr(dir);
  const std::string upperName = upperStr(name);
  for (int32_t i = 0; i < count(); ++i) {
    TFileItem *item = getItem(i);
    if (!item) continue;
    if (item->folder != dir && upperStr(item->folder) != upperDir) continue;
    if (upperStr(item->name) == upperName) return i;
  }
  return -1;
}

bool TFileList_MultiFolders::removeFile(const std::string &folder, const std::string &name) {
  bool removed = false;
  // Searches afresh after each deletion, since the indexes behind it have moved; this removes all
  // spellings of the name.
  for (int32_t index; (index = indexOfFile(folder, name)) >= 0;) {
    deleteAt(index);
    removed = true;
  }
  return removed;
}
