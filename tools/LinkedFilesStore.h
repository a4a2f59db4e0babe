#pragma once
// Files attached to records: where they lie on disk, grouped under titles.
//
// Five record classes joined by two-sided links:
//   50 group  ("d" title; linked to the owning record and its entries)
//   51 entry  ("n" name, "holg" handover GUID; linked to its group and links)
//   52 folder ("path", stored with the data-path placeholder when inside
//              the data folder; linked to its files)
//   53 file   ("fnp" bare name, "fdt" local last-write time, "fsz" size,
//              "origFn" source of a copy; linked to one folder and its links)
//   54 link   (one reference of a file; linked to its file, its entry and
//              optionally one record that refers to it directly)
// Records of these classes are never removed, only deactivated.
//
// Look-ups compare exactly: two files whose names differ only in case are
// two files here and get two records.
//
// Stored paths are written by other workstations and are never trusted: a
// file's path is only its folder record's path joined with its "fnp". The
// name must be a bare name (no "/" or "\", not "." or "..", no control
// character); the folder must be absolute once the placeholder is expanded,
// without a "." or ".." part, and one stored with the placeholder must lie
// inside the data folder; drive-letter and network paths cannot be reached.
// checkedPathOfFile says whether a path passes; nothing on disk is touched
// through a path that does not.

#include <cstdint>
#include <string>

#include "base/FileCtrl2.h"

inline constexpr uint8_t classFileGroup = 50;
inline constexpr uint8_t classFileEntry = 51;
inline constexpr uint8_t classFileFolder = 52;
inline constexpr uint8_t classFile = 53;
inline constexpr uint8_t classFileLink = 54;

struct TRealFileNameRec {
  std::string path;      // the folder, with trailing delimiter
  std::string fileName;  // the name without folder
  int64_t size = 0;
  int64_t fileTime = 0;  // last write, as TFileStamp
  double date = 0;       // local last-write date and time; 0 when unknown
};

// ---- store operations on the global store (callers hold its update block) ----
int64_t findFolderRecord(const std::string &path);
int64_t newFolderRecord(const std::string &path);
int64_t getOrCreateFolderRecord(const std::string &path);
bool isFolderInDataPath(int64_t folder);
int64_t findFileRecord(const TRealFileNameRec &rec);
int64_t newFileRecord(const TRealFileNameRec &rec);
int64_t getOrCreateFileRecord(const TRealFileNameRec &rec);
int64_t fileOfLink(int64_t link);
int64_t folderOfFile(int64_t file);
bool updateFileRecord(int64_t file, const std::string &newPath, const std::string &newName);
int64_t newLinkRecord(int64_t file);
// The folder's path with the placeholder expanded, a delimiter and "fnp"; ''
// when the file has no name or its folder no path. For showing only: use
// checkedPathOfFile before touching the disk.
std::string fullPathOfFile(int64_t file);
// fullPathOfFile in path; true only when the path passes the rules above.
bool checkedPathOfFile(int64_t file, std::string &path);
// The rules themselves.
bool isBareFileName(const std::string &name);
bool isUsableFolderPath(const std::string &storedPath, std::string &expanded);
int64_t findGroup(int64_t record, const std::string &title);
int64_t newGroup(int64_t record, const std::string &title);
int64_t newEntry(int64_t group, const std::string &name, const std::string &handoverGuid);
int64_t findEntryByHandover(int64_t record, const std::string &guid);
int64_t addDatedEntry(int64_t record, const std::string &title, const std::string &name);
int64_t addHandoverEntry(int64_t record, const std::string &title, const std::string &guid, const std::string &name);
std::string linkedFileTextOfRecord(int64_t record);

// ---- attaching ----
// Fills the record of a file on disk (folder, name, size, times); false when
// it is not an existing regular file.
bool readRealFileName(const std::string &fullPath, TRealFileNameRec &rec);
// The file dialog (title in, chosen full path out; false when cancelled).
// Installed by the windows; none means no file is ever chosen.
extern bool (*linkedFileDialog)(const std::string &title, std::string &chosen);
// Language phrase 188, a blank and the record's display text.
std::string pickLinkedFileTitle(int64_t record);
bool pickLinkedFile(int64_t record, TRealFileNameRec &rec);
// The file chosen, attached under a date title (the file's own date when
// the title is empty); the new link record, or 0.
int64_t addLinkedFileToRecord(int64_t record, const std::string &dateTitle, const std::string &entryName,
                              bool alsoLinkDirectly);
// The same for one handover: the entry of the handover (found or new).
int64_t attachFileToHandover(int64_t record, const std::string &groupTitle, const std::string &handoverGuid,
                             const std::string &entryName);
// The name the persons page's holding popup uses.
inline int64_t addLinkedFileToHandover(int64_t record, const std::string &groupTitle, const std::string &handoverGuid,
                                       const std::string &entryName) {
  return attachFileToHandover(record, groupTitle, handoverGuid, entryName);
}
// The same two, with the file already picked (the dialog's result).
int64_t addPickedFileToRecord(int64_t record, const TRealFileNameRec &file, const std::string &dateTitle,
                              const std::string &entryName, bool alsoLinkDirectly);
int64_t addPickedFileToHandover(int64_t record, const TRealFileNameRec &file, const std::string &groupTitle,
                                const std::string &handoverGuid, const std::string &entryName);
