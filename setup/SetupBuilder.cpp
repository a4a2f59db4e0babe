/*
 * Builds a setup in memory and writes it to the desktop in one go. makeSetup starts from the bytes
 * of a program copy and appends a mark, the version and four packed file lists. Each list travels
 * from a file list through buildFileListSection, which turns its files into name and data records
 * with addFileToCommandStr, to appendListSection, which packs the stream onto the shared buffer.
 * The order of the appends is the order in the finished file, and the copy must come first. A
 * failed list stops the build before the target is touched.
 */
#include "setup/SetupBuilder.h"

#include <unistd.h>

#include "base/BasicsUnit.h"
#include "base/CacheUnit.h"
#include "base/CommandStrUnit.h"
#include "base/DebugFlagUnit.h"
#include "base/ErrorUnit.h"
#include "base/FileCtrl2.h"
#include "base/FileListUnit.h"
#include "base/PgmSetUnit.h"
#include "base/UiHooks.h"
#include "setup/InstallUnit.h"
#include "setup/SelfLoadSectionsUnit.h"

namespace {

void showError(const std::string &text) { uiHooks().showMessage(TMsgKind::Error, "", text); }

// Appends one file-list section built from the list; false when the list
// is empty or a file cannot be read.
bool appendListSection(const char *name, TFileList_MultiFolders &list, const std::string &base, TGrowingMem &mem) {
  std::string bytes;
  buildFileListSection(bytes, &list, base);
  return !bytes.empty() && appendSection(name, bytes, true, &mem);
}

}  // namespace

std::string setupFileName(const std::string &version) { return "Vaultra_v" + version; }

bool addFileToCommandStr(TCommandStr &stream, const std::string &fileName, const std::string &relativeName) {
  std::string bytes;
  if (loadFileToStringMax(fileName, bytes, -1) > rOk) {
    showDebugMessage(getResultTextWithDetail(rFileNotFound, fileName));
    return false;
  }
  // The name goes first because the reader rejects a data record that has no name before it.
  return stream.addRec(kFileListGroup, kFileListNameId, 0, relativeName) &&
         stream.addRec(kFileListGroup, kFileListDataId, 0, bytes);
}

void buildFileListSection(std::string &out, TFileList_MultiFolders *list, const std::string &baseFolder) {
  out.clear();
  if (!list || baseFolder.empty()) return;
  std::string base;
  // The trailing separator counts towards the length cut off below, so relative names never start
  // with one.
  withTrailingBackslash(base, toSystemPath(baseFolder));
  TCommandStr stream;
  stream.reset(kFileListGroup);
  for (int32_t i = 0; i < list->count(); ++i) {
    const TFileItem *item = list->getItem(i);
    if (!item) continue;
    // The prefix is cut by length and not compared, so entries must lie below the base: with base
    // "/opt/v/" (7 characters), folder "/opt/v/System/" and name "a.txt" give "System/a.txt". The
    // min keeps substr from throwing when a folder is shorter than the base.
    const std::string relative = item->folder.substr(std::min(item->folder.size(), base.size())) + item->name;
    // Leaving here keeps out empty, so a partial list is never handed on.
    if (!addFileToCommandStr(stream, item->folder + item->name, relative)) return;
  }
  if (list->count() > 0) out = stream.buffer;
}

bool makeSetup() {
  TFileSections &self = getSelfFileSections();
  std::string program;
  self.getFileWithoutSections(program);
  if (program.empty()) return false;
  // The call above has already filled the section area if this program carries sections.
  if (self.isLoaded()) return false;  // started from a setup: nothing to build
  std::string folder = getPgmSet().programFolder;
  if (folder.empty()) return false;
  withTrailingBackslash(folder, toSystemPath(folder));
  const std::string systemFolder = folder + "System/";
  const std::string languageFolder = systemFolder + "Languages/";

  const std::string copyName = folder + kSetupBaseCopyName;
  std::string copy;
  loadFileToStringMax(copyName, copy, -1);
  // The copy is deleted before the checks that follow, so every further attempt needs a new one,
  // even after a failure.
  if (!copy.empty()) ::unlink(copyName.c_str());
  if (copy.empty()) {
    showError("File not found:\r" + copyName);
    return false;
  }
  if (program.size() <= copy.size()) {
    showError("[self].exe not signed");
    return false;
  }

  bool ok = false;
  std::string target;
  {
    TGrowingString mem(100000, cpRawBytes);
    TFileList_MultiFolders list;
    // The loop runs once; a break leaves ok false and skips the write.
    if (mem.reserve(0x1F00000)) do {
        mem.addBytesOf(copy);
        appendSection(kSectionBeginningMark, std::string(), false, &mem);
        appendSection(kSectionPgmVersion, getPgmSet().versionText, false, &mem);

        for (const char *name : {"ReadMe.txt", kLoaderFileName, kProgramFileName}) list.addFile(folder, name);
        if (!appendListSection(kSectionPgmFiles, list, folder, mem)) break;

        list.clear();
        list.addFolderFiles(languageFolder, "*.*");
        list.addFolderFiles(systemFolder, "*.*");
        // This takes the library off the list only; the file stays on disk.
        list.removeFile(systemFolder, "wkHtmlToX64.dll");
        if (!appendListSection(kSectionMiscSysFiles, list, folder, mem)) break;

        // Without clearing, the files of the previous section would be packed again into this one.
        list.clear();
        if (list.addFolderTree(languageFolder + "de/", "*.*") == 0) break;
        if (!appendListSection(kSectionLngFilesDE, list, folder, mem)) break;
        list.clear();
        if (list.addFolderTree(languageFolder + "en/", "*.*") == 0) break;
        if (!appendListSection(kSectionLngFilesEN, list, folder, mem)) break;

        std::string desktop;
        getDesktopFolder(desktop, false);
        if (desktop.empty()) break;
        ensureFolder(desktop);
        target = desktop + setupFileName(getPgmSet().versionText);
        if (fileExistsA(target) || ::access(target.c_str(), F_OK) == 0) {
          // A failed delete does not end the build; the save below is still tried.
          if (::unlink(target.c_str()) == 0)
            pauseMs(200);
          else
            showDebugMessage("Erst Zieldatei manuell löschen, erst dann Ok klicken.\r" + target);
        }
        TResultRec result;
        const std::string bytes = mem.getString();
        if (!saveStoredFileBelow(result, desktop, setupFileName(getPgmSet().versionText), bytes, nullptr, nullptr,
                                 kStoredProgramMode)) {
          showError("Err #04\r" + target);
          break;
        }
        ok = true;
      } while (false);
  }
  if (ok)
    uiHooks().showMessage(TMsgKind::Information, "", "Setup erzeugt!\r" + target);
  else
    showError("Err");
  return ok;
}
