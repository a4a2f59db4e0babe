#pragma once
// The files attached to one record as a table (date, entry, file name,
// folder) and what can be done with a row's file: open it, show its folder,
// copy it into the data folder, delete the entry.
//
// Disk actions use a path only when checkedPathOfFile allows it, and only on
// a regular file reached without following a symbolic link. A file is
// opened through the desktop only when it is no program (no ELF file, no
// "#!" script) and no ".desktop" entry. A copy is created exclusively, so
// an existing file is never overwritten; when the records cannot be updated
// afterwards, the copy is removed again and the person is told.

#include <cstdint>
#include <memory>
#include <string>

class TTable;

// Column titles and the rows of the record's files: each data row carries
// its link record id in idA and its entry record id in idB.
std::unique_ptr<TTable> buildLinkedFilesTable(int64_t record);
// The folder as the list shows it: "intern Vaultra " and the rest for a
// folder inside the data folder (without a leading "DOCUMENTS/"), else the
// stored path.
std::string folderDisplayPath(const std::string &storedPath);
// The row of the handover entry whose "holg" is the GUID in the table; -1.
int32_t rowOfHandover(const TTable *table, const std::string &guid);

struct TLinkedFilesPopupState {
  bool openFolder = false;
  bool deleteEntry = false;
  bool copyToDataFolder = false;
};
TLinkedFilesPopupState linkedFilesPopupState(int64_t link);

// Seams for tests: the desktop opener (a file, or a folder to show) and the
// random part of copy names (0 to 99).
extern bool (*linkedFilesOpener)(const std::string &path);
extern int32_t (*linkedFilesRandom)();

// Why the path may not be opened; '' when it may.
std::string openRefusal(const std::string &path);
// Double-click: opens the link's file; "Datei nicht gefunden:" otherwise.
bool openLinkedFile(int64_t link);
// "Ordner öffnen".
bool openLinkedFileFolder(int64_t link);
// The free name for a copy of name in targetFolder that is also free in
// sourceFolder ("plan [137].pdf"); '' unless both folders are absolute.
std::string copyTargetName(const std::string &targetFolder, const std::string &sourceFolder,
                           const std::string &name);
// "Datei in den Datenordner kopieren". True when the file was copied and its
// records moved to the copy.
bool copyLinkedFileToDataFolder(int64_t link);
// "Eintrag löschen ...". True when the entry was removed.
bool deleteLinkedFileEntry(int64_t link);

// The window of a record's files (the persons page and its holding popup
// open it, with the handover's GUID to select its entry); installed by the
// windows, none until then.
extern void (*showLinkedFilesWindowFor)(int64_t record, const std::string &handoverGuid);
