/*
 * Turns a file on disk into folder, file and link records under a titled group entry, and turns
 * such records back into a path. An attachment starts with pickLinkedFile, which fills a
 * TRealFileNameRec, and goes through addPickedFileToRecord or addPickedFileToHandover to
 * attachPicked, where the writes happen under the record's lock in one update block. Folders,
 * files, groups and handover entries are looked up before new ones are made, while each attachment
 * gets a link record of its own. The code works on the global DB; newLinkRecord, newGroup and
 * newEntry use it untested, so their callers must have made sure of it.
 */
#include "tools/LinkedFilesStore.h"

#include <cstdio>

#include "base/BasicsUnit.h"
#include "base/ItemListUnit.h"
#include "base/LngUnit.h"
#include "base/PgmSetUnit.h"
#include "base/UiHooks.h"
#include "data/MiniDBUnit.h"
#include "data/RecordLookupUnit.h"
#include "data/UnitVT100.h"
#include "platform/RtlDate.h"

bool (*linkedFileDialog)(const std::string &title, std::string &chosen) = nullptr;

namespace {

// Either delimiter counts as an ending, so a path closed by a backslash gets no second one. An
// empty path stays empty, because adding "/" would make it name the root.
std::string withSlash(const std::string &path) {
  if (path.empty() || path.back() == '/' || path.back() == '\\') return path;
  return path + "/";
}

// The stored form of a folder path: with the placeholder when it lies in
// the data folder.
std::string storedFolderForm(const std::string &path) {
  std::string out;
  // The delimiter goes on before the replacement, so "/srv/a" and "/srv/a/" get the same stored
  // text and lead to the same folder record.
  replaceDataPathByPlaceholder(out, withSlash(path));
  return out;
}

// A stored path in one comparable spelling: the placeholder as written by
// this program, whatever case another version used.
std::string comparableStoredPath(const std::string &stored) {
  if (!hasDataPathPlaceholder(stored)) return stored;
  // "*DataPath*" has ten characters, so "*DATAPATH*docs/" becomes "*DataPath*docs/". The rest
  // keeps its case and must match exactly.
  return "*DataPath*" + stored.substr(10);
}

// A record found by a look-up may have been deactivated earlier and must be active before it is
// used again. One that is active already is left alone and keeps its "v".
void reactivate(int64_t id) {
  if (DB->isActive(id)) return;
  DB->deleteValue(id, "v");
  DB->setActiveOfId(id, true);
}

// The fixed widths matter: in "2024-03-05 07:08:09" the first ten characters are the date, and
// addPickedFileToRecord cuts them off as a group title. Milliseconds are dropped.
std::string localDateTimeText(double date) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  decodeDate(date, y, mo, d);
  decodeTime(date, h, mi, s, ms);
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
  return buffer;
}

}  // namespace

// Compares the path with the folder records one by one, so the cost grows with their number. The
// first match wins; 0 means no match, an empty path or no store.
int64_t findFolderRecord(const std::string &path) {
  if (path.empty() || !DB) return 0;
  const std::string wanted = comparableStoredPath(storedFolderForm(path));
  TItemList ids;
  DB->getIdsOfClass(classFileFolder, &ids);
  std::string stored;
  for (const int64_t id : ids) {
    DB->getValue(stored, id, "path");
    if (comparableStoredPath(stored) == wanted) return id;
  }
  return 0;
}

// Does not look for an existing record: a second call with the same path makes a second folder
// record. Use getOrCreateFolderRecord unless a search has just failed.
int64_t newFolderRecord(const std::string &path) {
  const int64_t id = DB->newRecord(classFileFolder);
  if (id > 0) DB->setValue(id, "path", storedFolderForm(path));
  return id;
}

namespace {

// The folder record found for path (0: none), made active, or a new one.
int64_t useOrCreateFolderRecord(int64_t found, const std::string &path) {
  if (found == 0) return newFolderRecord(path);
  reactivate(found);
  return found;
}

// Takes the 0 of a failed findFolderRecord as it is, so the two can be chained. Only files linked
// to this folder are compared; the same name in another folder is a different file.
int64_t fileInFolder(int64_t folder, const std::string &fileName) {
  if (folder == 0) return 0;
  TItemList files;
  DB->getLinkedIds(folder, classFile, &files);
  for (const int64_t file : files)
    if (fieldOfRecord(file, "fnp") == fileName) return file;
  return 0;
}

int64_t newFileRecordIn(int64_t folder, const TRealFileNameRec &rec) {
  const int64_t file = DB->newRecord(classFile);
  if (file <= 0) return 0;
  DB->setValue(file, "fnp", rec.fileName);
  if (rec.date != 0) DB->setValue(file, "fdt", localDateTimeText(rec.date));
  // An empty file gets no "fsz" at all, so a missing value can also stand for zero bytes. In the
  // same way "fdt" is missing when the date is unknown.
  if (rec.size >= 1) DB->setValue(file, "fsz", std::to_string(rec.size));
  if (folder > 0) DB->link(file, folder, classFile, classFileFolder);
  return file;
}

}  // namespace

int64_t getOrCreateFolderRecord(const std::string &path) {
  if (path.empty() || !DB) return 0;
  return useOrCreateFolderRecord(findFolderRecord(path), path);
}

bool isFolderInDataPath(int64_t folder) {
  return folder > 0 && DB && hasDataPathPlaceholder(fieldOfRecord(folder, "path"));
}

int64_t findFileRecord(const TRealFileNameRec &rec) {
  if (!DB || rec.fileName.empty()) return 0;
  return fileInFolder(findFolderRecord(rec.path), rec.fileName);
}

// Only the folder is looked up here. A file of the same name in it is not noticed and gets a
// second record; getOrCreateFileRecord avoids that.
int64_t newFileRecord(const TRealFileNameRec &rec) {
  if (!DB || rec.path.empty() || rec.fileName.empty()) return 0;
  return newFileRecordIn(getOrCreateFolderRecord(rec.path), rec);
}

int64_t getOrCreateFileRecord(const TRealFileNameRec &rec) {
  if (!DB || rec.path.empty() || rec.fileName.empty()) return 0;
  // One pass over the folder records serves the look-up and the new record.
  const int64_t folder = findFolderRecord(rec.path);
  // A record that is found keeps its stored "fdt" and "fsz", whatever rec says.
  if (const int64_t found = fileInFolder(folder, rec.fileName)) {
    reactivate(found);
    return found;
  }
  return newFileRecordIn(useOrCreateFolderRecord(folder, rec.path), rec);
}

int64_t fileOfLink(int64_t link) { return DB && link > 0 ? DB->getFirstLinkedId(link, classFile) : 0; }

int64_t folderOfFile(int64_t file) { return DB && file > 0 ? DB->getFirstLinkedId(file, classFileFolder) : 0; }

bool updateFileRecord(int64_t file, const std::string &newPath, const std::string &newName) {
  if (!DB || file <= 0 || DB->getRecordClass(file) != classFile) return false;
  // An empty newPath or newName leaves that part of the record as it is, so a file can be moved,
  // renamed or both.
  if (!newPath.empty()) {
    const int64_t folder = getOrCreateFolderRecord(newPath);
    const int64_t old = folderOfFile(file);
    if (folder > 0 && folder != old) {
      // The new folder is linked before the old one is cut off, so the file is at no point without
      // a folder.
      DB->link(file, folder, classFile, classFileFolder);
      if (old > 0) {
        DB->unlink(file, old, classFile, classFileFolder);
        // Other files may still lie in the old folder, so it is deactivated only once its last
        // link is gone.
        if (!DB->hasAnyLinks(old)) DB->deactivateRecord(old);
      }
    }
  }
  if (!newName.empty()) DB->setValue(file, "fnp", newName);
  return true;
}

// Several link records may refer to one file record, so none is searched for here.
int64_t newLinkRecord(int64_t file) {
  const int64_t link = DB->newRecord(classFileLink);
  if (link > 0 && file > 0) DB->link(link, file, classFileLink, classFile);
  return link;
}

std::string fullPathOfFile(int64_t file) {
  if (!DB || file <= 0) return std::string();
  const std::string name = fieldOfRecord(file, "fnp");
  const int64_t folder = folderOfFile(file);
  const std::string stored = folder > 0 ? fieldOfRecord(folder, "path") : std::string();
  if (name.empty() || stored.empty()) return std::string();
  std::string expanded;
  expandDataPathPlaceholder(expanded, stored, getPgmSet().dataFolder);
  // A stored path may lack its closing delimiter: "/srv/a" and "plan.pdf" must give
  // "/srv/a/plan.pdf", not "/srv/aplan.pdf".
  return withSlash(expanded) + name;
}

bool isBareFileName(const std::string &name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The cast matters where char is signed: the UTF-8 bytes of "ä" (0xC3 0xA4) would be negative
  // there, count as below 32 and get the name refused.
  for (const char c : name)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32 || c == 127) return false;
  return true;
}

bool isUsableFolderPath(const std::string &storedPath, std::string &expanded) {
  expanded.clear();
  if (storedPath.empty() || hasDriveOrUncPrefix(storedPath)) return false;
  const bool inData = hasDataPathPlaceholder(storedPath);
  const std::string dataFolder = getPgmSet().dataFolder;
  // The placeholder can only lead to an absolute path when the data folder is absolute itself.
  if (inData && (dataFolder.empty() || dataFolder[0] != '/')) return false;
  // From here on expanded is filled, even if a later check refuses the path; callers may use it
  // only when the result is true.
  expandDataPathPlaceholder(expanded, storedPath, dataFolder);
  expanded = toSystemPath(expanded);
  if (hasDriveOrUncPrefix(expanded) || expanded.empty() || expanded[0] != '/') return false;
  // Every part, also of the data folder, is a real name: a "." or ".."
  // would let a stored path leave the folder it names.
  size_t from = 1;
  // For "/srv/../etc" the parts are "srv" and then "..", which is refused. A closing or doubled
  // "/" gives an empty part, which passes, and a name such as "..a" passes too.
  while (from <= expanded.size()) {
    size_t to = expanded.find('/', from);
    if (to == std::string::npos) to = expanded.size();
    const std::string part = expanded.substr(from, to - from);
    if (part == "." || part == "..") return false;
    for (const char c : part)
      if (static_cast<unsigned char>(c) < 32) return false;
    from = to + 1;
  }
  return true;
}

// The path is handed back even when the answer is false, so a caller can name it in a message but
// must not open it.
bool checkedPathOfFile(int64_t file, std::string &path) {
  path = fullPathOfFile(file);
  if (path.empty()) return false;
  const int64_t folder = folderOfFile(file);
  std::string expanded;
  return isBareFileName(fieldOfRecord(file, "fnp")) && isUsableFolderPath(fieldOfRecord(folder, "path"), expanded);
}

// Titles are compared as text, so attachments titled "2024-03-05" share one group of the record.
int64_t findGroup(int64_t record, const std::string &title) {
  if (!DB || record <= 0) return 0;
  TItemList groups;
  DB->getLinkedIds(record, classFileGroup, &groups);
  for (const int64_t group : groups)
    if (fieldOfRecord(group, "d") == title) return group;
  return 0;
}

int64_t newGroup(int64_t record, const std::string &title) {
  const int64_t group = DB->newRecord(classFileGroup);
  if (group <= 0) return 0;
  DB->setValue(group, "d", title);
  // The owner's class is read from the store, because the link needs it and the owner is known
  // here only by its id.
  DB->link(group, record, classFileGroup, DB->getRecordClass(record));
  return group;
}

int64_t newEntry(int64_t group, const std::string &name, const std::string &handoverGuid) {
  const int64_t entry = DB->newRecord(classFileEntry);
  if (entry <= 0) return 0;
  DB->setValue(entry, "n", name);
  // "holg" is written only with a GUID, and findEntryByHandover refuses an empty one, so dated
  // entries are never taken for a handover's.
  if (!handoverGuid.empty()) DB->setValue(entry, "holg", handoverGuid);
  DB->link(entry, group, classFileEntry, classFileGroup);
  return entry;
}

int64_t findEntryByHandover(int64_t record, const std::string &guid) {
  if (!DB || record <= 0 || guid.empty()) return 0;
  TItemList groups, entries;
  DB->getLinkedIds(record, classFileGroup, &groups);
  for (const int64_t group : groups) {
    entries.clear();
    DB->getLinkedIds(group, classFileEntry, &entries);
    for (const int64_t entry : entries)
      if (fieldOfRecord(entry, "holg") == guid) return entry;
  }
  return 0;
}

// Reuses the group with this title but adds a new entry on each call, even when the name is
// already there.
int64_t addDatedEntry(int64_t record, const std::string &title, const std::string &name) {
  if (!DB || record <= 0 || title.empty()) return 0;
  int64_t group = findGroup(record, title);
  if (group == 0) group = newGroup(record, title);
  return group > 0 ? newEntry(group, name, std::string()) : 0;
}

int64_t addHandoverEntry(int64_t record, const std::string &title, const std::string &guid, const std::string &name) {
  if (!DB || record <= 0 || title.empty() || guid.empty()) return 0;
  // The entry is searched in all groups of the record, not just under title. One that is found
  // keeps its group and name, so a further file for the same handover hangs under the same entry.
  if (const int64_t found = findEntryByHandover(record, guid)) return found;
  int64_t group = findGroup(record, title);
  if (group == 0) group = newGroup(record, title);
  return group > 0 ? newEntry(group, name, guid) : 0;
}

// Sees only a link record tied directly to the record, as alsoLinkDirectly makes it; files reached
// through groups alone are not found. The path is unchecked and meant for showing.
std::string linkedFileTextOfRecord(int64_t record) {
  if (!DB || record <= 0) return std::string();
  const int64_t link = DB->getFirstLinkedId(record, classFileLink);
  return link > 0 ? fullPathOfFile(fileOfLink(link)) : std::string();
}

bool readRealFileName(const std::string &fullPath, TRealFileNameRec &rec) {
  rec = TRealFileNameRec();
  const std::string path = toSystemPath(fullPath);
  const size_t slash = path.rfind('/');
  // In "/srv/a/plan.pdf" the last slash is at 6, which gives the folder "/srv/a/" and the name
  // "plan.pdf". A path without a slash or ending in one has no file name and is refused.
  if (slash == std::string::npos || slash + 1 >= path.size()) return false;
  TFindData data;
  if (!findFileData(path, data) || data.isFolder || data.isLink) return false;
  rec.path = path.substr(0, slash + 1);
  rec.fileName = path.substr(slash + 1);
  rec.size = data.size < 0 ? 0 : data.size;
  rec.fileTime = data.lastWrite;
  TDateTime date = 0;
  // When the time cannot be converted, date stays 0, and addPickedFileToRecord then needs a title
  // from its caller.
  if (fileTimeToDateTime(data.lastWrite, date)) rec.date = date;
  return true;
}

std::string pickLinkedFileTitle(int64_t record) {
  std::string text;
  if (DB) DB->getDisplayText(text, record);
  return getPhraseByIDCR(188) + " " + text;
}

bool pickLinkedFile(int64_t record, TRealFileNameRec &rec) {
  rec = TRealFileNameRec();
  std::string chosen;
  const bool picked = linkedFileDialog && linkedFileDialog(pickLinkedFileTitle(record), chosen);
  uiHooks().processMessages();
  // Login and store are tested after the dialog, since either may have gone while it was open.
  // This comes before picked is looked at, so the message appears even after a cancelled choice.
  if (!loggedIn) {
    uiHooks().showMessage(TMsgKind::Information, "", UnitVT100::phraseText(30));
    return false;
  }
  if (!DB || !DB->isOpen) {
    uiHooks().showMessage(TMsgKind::Error, "", UnitVT100::phraseText(152));
    return false;
  }
  return picked && readRealFileName(chosen, rec);
}

namespace {

// The common sequence of both attachments: locks, one update block, the
// file and link records, the entry from makeEntry.
template <class MakeEntry>
int64_t attachPicked(int64_t record, const TRealFileNameRec &file, MakeEntry makeEntry, bool alsoLinkDirectly) {
  if (!DB || record <= 0 || file.fileName.empty()) return 0;
  int64_t link = 0;
  // link is set inside the block and stays 0 if the block does not run or no file record can be
  // made, which is how callers see the failure.
  changeRecordUnderLock(record, [&] {
    DB->beginUpdate();
    const int64_t fileRecord = getOrCreateFileRecord(file);
    if (fileRecord > 0) {
      link = newLinkRecord(fileRecord);
      // makeEntry searches for and creates groups and entries, so it has to run inside the lock
      // and the update block.
      const int64_t entry = makeEntry();
      if (entry > 0 && link > 0) DB->link(entry, link, classFileEntry, classFileLink);
      if (alsoLinkDirectly && link > 0) {
        // The record keeps a single direct link, the one linkedFileTextOfRecord shows. Only the
        // direct ties are cut; the older link records stay under their entries.
        TItemList old;
        DB->getLinkedIds(record, classFileLink, &old);
        for (const int64_t other : old) DB->unlink(record, other, DB->getRecordClass(record), classFileLink);
        DB->link(record, link, DB->getRecordClass(record), classFileLink);
      }
    }
    DB->endUpdate();
  });
  return link;
}

}  // namespace

int64_t addPickedFileToRecord(int64_t record, const TRealFileNameRec &file, const std::string &dateTitle,
                              const std::string &entryName, bool alsoLinkDirectly) {
  std::string title = dateTitle;
  if (title.empty()) {
    const double date = file.date != 0 ? file.date : 0;
    if (date != 0) title = localDateTimeText(date).substr(0, 10);
  }
  // Without a title addDatedEntry would make no entry, but by then the file and link records would
  // exist. Stopping here writes nothing.
  if (title.empty()) return 0;
  return attachPicked(record, file, [&] { return addDatedEntry(record, title, entryName); }, alsoLinkDirectly);
}

int64_t addPickedFileToHandover(int64_t record, const TRealFileNameRec &file, const std::string &groupTitle,
                                const std::string &handoverGuid, const std::string &entryName) {
  // addHandoverEntry refuses these values too, but only after attachPicked has made the file and
  // link records.
  if (groupTitle.empty() || handoverGuid.empty()) return 0;
  return attachPicked(
      record, file, [&] { return addHandoverEntry(record, groupTitle, handoverGuid, entryName); }, false);
}

int64_t addLinkedFileToRecord(int64_t record, const std::string &dateTitle, const std::string &entryName,
                              bool alsoLinkDirectly) {
  TRealFileNameRec file;
  if (record <= 0 || !pickLinkedFile(record, file)) return 0;
  return addPickedFileToRecord(record, file, dateTitle, entryName, alsoLinkDirectly);
}

int64_t attachFileToHandover(int64_t record, const std::string &groupTitle, const std::string &handoverGuid,
                             const std::string &entryName) {
  // Tested before the dialog opens, so nobody picks a file that could not be attached.
  if (record <= 0 || groupTitle.empty() || handoverGuid.empty()) return 0;
  TRealFileNameRec file;
  if (!pickLinkedFile(record, file)) return 0;
  return addPickedFileToHandover(record, file, groupTitle, handoverGuid, entryName);
}
