/*
 * Lists the files linked to a record and opens, copies or deletes them. A link leads to a file
 * record, and that to a folder record and a path, which is checked before the disk is touched.
 * Records and disk are changed in an order that keeps them in step: a copy is complete before the
 * records name it, and a file is removed only after the records have let go of it and the user has
 * agreed. File system checks look at the path itself and do not follow a symbolic link in its last
 * part.
 */
#include "tools/LinkedFilesFrameUnit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "base/BasicsUnit.h"
#include "base/DateUnit.h"
#include "base/ItemListUnit.h"
#include "base/LngUnit.h"
#include "base/TableUnit.h"
#include "base/UiHooks.h"
#include "data/DocumentsFolderUnit.h"
#include "data/MiniDBUnit.h"
#include "data/OpenDocumentUnit.h"
#include "data/RecordLookupUnit.h"
#include "data/TimeBackUnit.h"
#include "data/UnitVT100.h"
#include "platform/Process.h"
#include "tools/LinkedFilesStore.h"

namespace {

// Gives 0 to 99, which fits the steps of 100 in copyTargetName: the numbers of two rounds can
// never coincide.
int32_t defaultRandom() {
  static std::mt19937 generator{std::random_device{}()};
  return static_cast<int32_t>(generator() % 100);
}

std::string german(const char *text) { return translateText(text, lngGerman).text; }

void showNotFound(const std::string &path) {
  uiHooks().showMessage(TMsgKind::Error, "", german("Datei nicht gefunden:") + "\r" + path);
}

// A regular file at the path itself, not behind a symbolic link.
bool isPlainFile(const std::string &path) {
  struct stat st {};
  return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isPlainFolder(const std::string &path) {
  struct stat st {};
  return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Because lstat does not follow links, a symbolic link whose target is gone still counts as
// existing, so its name is treated as taken.
bool exists(const std::string &path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The slash stays on the result: "/a/b.txt" gives "/a/". A path without a slash gives the empty
// text, which isPlainFolder rejects.
std::string folderOf(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// An empty path stays empty; adding a slash would turn it into the root folder.
std::string withSlash(const std::string &path) {
  return path.empty() || path.back() == '/' ? path : path + "/";
}

// The checked path of the link's file; '' with the message shown when the
// file has no path or its path may not be used.
bool usablePathOfLink(int64_t link, int64_t &file, std::string &path) {
  // A link without a file record fails silently here; only a path that did not pass the check
  // brings up the message. The file number is set in either case.
  file = fileOfLink(link);
  path.clear();
  if (file == 0) return false;
  if (checkedPathOfFile(file, path)) return true;
  showNotFound(path);
  return false;
}

void showCouldNotDelete(const std::string &path) {
  const size_t slash = path.rfind('/');
  uiHooks().showMessage(TMsgKind::Information, "",
                        getPhraseByIDCR(189) + "\r" + path.substr(slash == std::string::npos ? 0 : slash + 1) +
                            "\r" + getPhraseByIDCR(190) + "\r" + getPhraseByIDCR(191));
}

// Removes a regular file (never through a link); false when it could not.
bool removePlainFile(const std::string &path) { return isPlainFile(path) && ::unlink(path.c_str()) == 0; }

// Copies source into a new file target (created exclusively); the partial
// copy is removed on failure.
bool copyPlainFile(const std::string &source, const std::string &target) {
  const int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st {};
  // The check is made on the open descriptor, so it concerns the very file that will be read, even
  // if the path has been given to another file meanwhile.
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return false;
  }
  // O_EXCL makes this fail when the name has been taken since it was chosen. The return below must
  // not unlink the target, because that file is not ours.
  const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      ok = false;
      break;
    }
    // A write may take fewer bytes than offered, so the rest of the buffer is offered again until
    // all n bytes are out.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer + done, size_t(n - done));
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  // The caller may delete the source after this copy, so the data is forced to disk first and a
  // failure counts as a failed copy. The close below is checked too, since it can still report a
  // write error.
  if (ok && ::fsync(out) != 0) ok = false;
  ::close(in);
  if (::close(out) != 0) ok = false;
  if (!ok) ::unlink(target.c_str());
  return ok;
}

}  // namespace

bool (*linkedFilesOpener)(const std::string &path) = openDocumentOrTell;
void (*showLinkedFilesWindowFor)(int64_t record, const std::string &handoverGuid) = nullptr;
int32_t (*linkedFilesRandom)() = defaultRandom;

std::string folderDisplayPath(const std::string &storedPath) {
  if (!hasDataPathPlaceholder(storedPath)) return storedPath;
  // The first ten characters are cut off as the placeholder, then one separator, then a leading
  // documents folder in any letter case. After the placeholder, "/Documents/2024/" leaves "2024".
  // The comparison includes the separator, so "DocumentsOld" is kept whole.
  std::string rest = storedPath.substr(10);
  if (!rest.empty() && (rest[0] == '/' || rest[0] == '\\')) rest.erase(0, 1);
  if (rest.empty()) return rest;
  const std::string head = upperStr(rest.substr(0, 10));
  if (head == "DOCUMENTS\\" || head == "DOCUMENTS/") rest.erase(0, 10);
  while (!rest.empty() && (rest.back() == '/' || rest.back() == '\\')) rest.pop_back();
  return "intern Vaultra " + rest;
}

// Walks from the record through its file groups and their entries to the links, giving one row per
// active link. The header row is there even without a database or record, so callers get a table
// in every case.
std::unique_ptr<TTable> buildLinkedFilesTable(int64_t record) {
  auto table = std::make_unique<TTable>();
  TTableRow *title = table->addRow();
  title->kind = rkHeader;
  title->setCellText(0, german("Datum"));
  title->setCellText(1, getPhraseByIDCR(199));
  title->setCellText(2, getPhraseByIDCR(200));
  title->setCellText(3, german("Pfad"));
  if (!DB || record <= 0) return table;
  TItemList groups, entries, links;
  DB->getLinkedIds(record, classFileGroup, &groups);
  for (const int64_t group : groups) {
    entries.clear();
    DB->getLinkedIds(group, classFileEntry, &entries);
    for (const int64_t entry : entries) {
      links.clear();
      DB->getLinkedIds(entry, classFileLink, &links);
      for (const int64_t link : links) {
        if (!DB->isActive(link)) continue;
        const int64_t file = fileOfLink(link);
        const int64_t folder = folderOfFile(file);
        TTableRow *row = table->addRow();
        // The row carries the link for the actions on the file and the entry for its name;
        // rowOfHandover finds its row through the entry in idB.
        row->idA = link;
        row->idB = entry;
        const std::string date = file > 0 ? fieldOfRecord(file, "fdt") : std::string();
        // Only the first ten characters, the date part, are converted; a shorter value is shown as
        // stored.
        row->setCellText(0, date.size() >= 10 ? isoDateTextToLocal(date.substr(0, 10)) : date);
        std::string name = fieldOfRecord(entry, "n");
        // The name given to the entry goes first, the link's own is the fallback.
        if (name.empty()) name = fieldOfRecord(link, "n");
        row->setCellText(1, name);
        row->setCellText(2, file > 0 ? fieldOfRecord(file, "fnp") : std::string());
        row->setCellText(3, folder > 0 ? folderDisplayPath(fieldOfRecord(folder, "path")) : std::string());
      }
    }
  }
  return table;
}

int32_t rowOfHandover(const TTable *table, const std::string &guid) {
  if (!table || guid.empty() || !DB) return -1;
  for (int32_t i = 0; i < table->count(); ++i) {
    const TTableRow *row = table->row(i);
    // The header is passed over by its kind. If several rows belong to the entry, the first one is
    // returned.
    if (row->kind == rkData && row->idB > 0 && fieldOfRecord(row->idB, "holg") == guid) return i;
  }
  return -1;
}

TLinkedFilesPopupState linkedFilesPopupState(int64_t link) {
  TLinkedFilesPopupState state;
  const int64_t file = DB && link > 0 ? fileOfLink(link) : 0;
  if (file == 0) return state;
  state.openFolder = state.deleteEntry = true;
  const int64_t folder = folderOfFile(file);
  // Copying is offered only for a file whose folder lies outside the data folder;
  // copyLinkedFileToDataFolder checks the location again.
  state.copyToDataFolder = folder > 0 && DB->getRecordClass(folder) == classFileFolder && !isFolderInDataPath(folder);
  return state;
}

// The empty text means the file may be opened, anything else is the reason against it. Besides
// desktop entries, it turns down files that begin with the ELF mark or "#!", so the content
// decides and not the execute permission.
std::string openRefusal(const std::string &path) {
  if (!isPlainFile(path)) return german("Datei nicht gefunden:");
  if (path.size() >= 8 && upperStr(path.substr(path.size() - 8)) == ".DESKTOP") return "desktop";
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return german("Datei nicht gefunden:");
  char head[4] = {};
  const ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  // The number of bytes read is checked first, since a file may be shorter than the mark.
  if (n >= 4 && head[0] == '\x7f' && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') return "program";
  if (n >= 2 && head[0] == '#' && head[1] == '!') return "program";
  return std::string();
}

bool openLinkedFile(int64_t link) {
  int64_t file = 0;
  std::string path;
  if (!usablePathOfLink(link, file, path)) return false;
  // The reason itself is not shown: every refusal gives the same message as a missing file.
  if (!openRefusal(path).empty()) {
    showNotFound(path);
    return false;
  }
  return linkedFilesOpener && linkedFilesOpener(path);
}

bool openLinkedFileFolder(int64_t link) {
  int64_t file = 0;
  std::string path;
  if (!usablePathOfLink(link, file, path)) return false;
  const std::string folder = folderOf(path);
  if (!isPlainFile(path)) {
    showNotFound(path);
    // With the file missing, its folder is still opened if it exists, so the user can look for the
    // file there.
    return isPlainFolder(folder) && linkedFilesOpener && linkedFilesOpener(folder);
  }
  std::string text;
  const int32_t links = DB->countLinks(file, classFileLink);
  if (links == 1)
    text = getPhraseByIDCR(192) + "\r";
  else if (links > 1)
    text = getPhraseByID1(193, std::to_string(links)) + "\r";
  text += getPhraseByIDCR(isFolderInDataPath(folderOfFile(file)) ? 194 : 195);
  uiHooks().showMessage(TMsgKind::Information, "", text);
  // The desktop shows the folder; selecting the file in it is up to the
  // file manager.
  return isPlainFolder(folder) && linkedFilesOpener && linkedFilesOpener(folder);
}

std::string copyTargetName(const std::string &targetFolder, const std::string &sourceFolder,
                           const std::string &name) {
  if (targetFolder.empty() || sourceFolder.empty() || targetFolder[0] != '/' || sourceFolder[0] != '/' ||
      !isBareFileName(name))
    return std::string();
  const std::string target = withSlash(targetFolder), source = withSlash(sourceFolder);
  // An unused name is kept as it is; only the target folder matters for this.
  if (!exists(target + name)) return name;
  const size_t dot = name.rfind('.');
  const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
  for (int64_t counter = 100; counter < 100000000; counter += 100) {
    // For "plan.pdf", a first random number of 37 gives "plan [137].pdf"; if that is taken, the
    // next round draws from 200 to 299. A tagged name must be free in the source folder as well.
    // When all rounds are used up the result is empty, which the caller treats as a failed copy.
    const int64_t n = counter + (linkedFilesRandom ? linkedFilesRandom() : 0);
    const std::string tagged = base + (base.empty() ? "" : " ") + "[" + std::to_string(n) + "]" + extension;
    if (!exists(target + tagged) && !exists(source + tagged)) return tagged;
  }
  return std::string();
}

bool copyLinkedFileToDataFolder(int64_t link) {
  // The records must be changeable and the change storable before any file is copied, so the copy
  // is refused in the sandbox, in time travel, without an open database or in another save state
  // than 0.
  if (sandboxActive || timeTravelActive || !DB || !DB->isOpen || DB->saveState != 0) {
    uiHooks().showMessage(TMsgKind::Error, "", UnitVT100::phraseText(75));
    return false;
  }
  const int64_t file = fileOfLink(link);
  const int64_t folder = folderOfFile(file);
  if (file == 0 || isFolderInDataPath(folder) || fullPathOfFile(file).empty()) return false;
  std::string source;
  if (!checkedPathOfFile(file, source) || !isPlainFile(source)) {
    showNotFound(source);
    return false;
  }
  std::string targetFolder;
  getYearDocumentsFolder(targetFolder, true, true);
  if (targetFolder.empty() || !isPlainFolder(targetFolder)) {
    std::string would;
    // The folder is asked for a second time only to have a path to show in the message.
    getYearDocumentsFolder(would, true, false);
    uiHooks().showMessage(TMsgKind::Error, "", getPhraseByIDCR(169) + "\r" + would);
    return false;
  }
  const std::string name = fieldOfRecord(file, "fnp");
  const std::string targetName = copyTargetName(targetFolder, folderOf(source), name);
  const std::string target = withSlash(targetFolder) + targetName;
  uiHooks().processMessages();
  if (targetName.empty() || !copyPlainFile(source, target)) {
    uiHooks().showMessage(TMsgKind::Error, "", getPhraseByIDCR(169) + "\r" + target);
    return false;
  }
  bool updated = false;
  // Two results are kept apart: updated says whether the records in memory name the copy, saved
  // whether the locked change went through. They decide below whether the copy is removed or
  // stays.
  const bool saved = changeRecordUnderLock(file, [&] {
    DB->beginUpdate();
    // The file record is checked again inside the locked change, because it may have been
    // deactivated while the copy was being written.
    updated = DB->isActive(file) && updateFileRecord(file, withSlash(targetFolder), targetName);
    if (updated) DB->setValue(file, "origFn", source);
    DB->endUpdate();
  });
  if (!updated) {
    // The records still name the source: a copy nobody refers to must not
    // stay behind.
    ::unlink(target.c_str());
    return false;
  }
  // A change whose save failed waits in memory for a later save, which
  // writes the records naming the copy: the copy stays, and so does the
  // source, which the records still name on disk until then.
  if (!saved || DB->modified) return false;
  // No is the default answer. Failing to delete the source brings only a message and the result
  // stays true, because the records already name the copy.
  if (uiHooks().askQuestion(TMsgKind::Confirmation, "", getPhraseByIDCR(206) + "\r" + getPhraseByIDCR(207),
                            {mrYes, mrNo}, mrNo) == mrYes &&
      !removePlainFile(source))
    showCouldNotDelete(source);
  return true;
}

bool deleteLinkedFileEntry(int64_t link) {
  if (!DB || link <= 0) return false;
  const int64_t file = fileOfLink(link);
  if (!DB->deactivateRecordLocked(link)) return false;
  // The reload brings in what other workstations saved, so that the count below includes links
  // they have added to the same file.
  DB->reloadDB();
  // From here on each return is true, since the entry itself is gone. A file that another link
  // still uses keeps both its record and its place on disk.
  if (file == 0 || fullPathOfFile(file).empty() || DB->countLinks(file, classFileLink) > 0) return true;
  // The path is taken before the file record goes: deactivating it drops
  // its link to the folder.
  std::string path;
  const bool usable = checkedPathOfFile(file, path);
  // If the file record cannot be deactivated, it still names the file, so the question is not
  // asked and the file stays on disk.
  if (!DB->deactivateRecordLocked(file)) return true;
  const size_t slash = path.rfind('/');
  const std::string text = getPhraseByIDCR(271) + "\r\r" + getPhraseByIDCR(196) + "\r\r" +
                           path.substr(slash == std::string::npos ? 0 : slash + 1) + "\r" + "in " + folderOf(path) +
                           "\r\r" + getPhraseByIDCR(197);
  if (uiHooks().askQuestion(TMsgKind::Confirmation, "", text, {mrYes, mrNo}, mrNo) != mrYes) return true;
  if (!usable) {
    showNotFound(path);
    return true;
  }
  if (!removePlainFile(path)) showCouldNotDelete(path);
  return true;
}
