/*
 * Lists candidate data folders and tests whether one can be written to. Rows start without a test
 * result; writeTestFolder gives the text for one path and is meant for paths that isRealFolderPath
 * accepts.
 */
#include "shell/DataFoldersFrameUnit.h"

#include <filesystem>

#include "base/ErrorUnit.h"
#include "base/FileCtrl2.h"
#include "base/PgmSetUnit.h"

std::vector<TDataFolderRow> dataFolderRows() {
  struct Source {
    const char *name;
    int32_t folderId;  // shell folder number; 0 for the program's "Data"
  } sources[] = {{"APPDATA", 0x1A}, {"LOCAL_APPDATA", 0x1C}, {"COMMON_APPDATA", 0x23}, {"./Data", 0}, {"PERSONAL", 0x05}};
  std::vector<TDataFolderRow> rows;
  for (const Source &s : sources) {
    TDataFolderRow row;
    row.name = s.name;
    if (s.folderId != 0) {
      getSpecialFolder(row.path, nullptr, s.folderId);
    } else {
      const std::string folder = getPgmSet().programFolder + "Data";
      std::error_code ec;
      // With the error code, a failed lookup gives false instead of an exception, and the row
      // shows the placeholder.
      row.path = std::filesystem::is_directory(folder, ec) ? folder : kFolderNotFound;
    }
    rows.push_back(row);
  }
  return rows;
}

bool isRealFolderPath(const std::string &path) { return !path.empty() && path != kFolderNotFound; }

std::string writeTestFolder(const std::string &path) {
  std::string folder = path;
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  const std::filesystem::path testFolder = std::filesystem::path(folder + "/test");
  // The folders the test would make, deepest first, to remove them again.
  std::vector<std::filesystem::path> made;
  std::error_code ec;
  // Must run before the test, which creates the folders. For "/a/b" with only "/a" present it
  // records "/a/b/test", then "/a/b". The root is its own parent, so the break keeps the loop
  // finite.
  for (std::filesystem::path p = testFolder; !p.empty() && !std::filesystem::exists(p, ec); p = p.parent_path()) {
    made.push_back(p);
    if (p == p.parent_path()) break;
  }
  const TStandardResult result = testFolderWritable(testFolder.string() + "/", true);
  for (const std::filesystem::path &p : made) std::filesystem::remove(p, ec);  // only empty folders go
  return getResultText(result);
}
