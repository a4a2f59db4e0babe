#pragma once
// The data folder check's rules, without a window: the folders where a data
// folder could live, and the write test on one of them. The window
// (shell/ui/DataFoldersFrameUnitUi, TDataFoldersFrame) shows the rows.

#include <string>
#include <vector>

inline constexpr const char *kFolderNotFound = "(not found)";

struct TDataFolderRow {
  std::string name;    // column 0
  std::string path;    // column 1
  std::string result;  // column 2: the write test's result
};

// The five rows in their order: the user's settings folder, the user's data
// folder, the machine's shared settings folder, the program's own "Data"
// folder (or "(not found)") and the user's documents.
std::vector<TDataFolderRow> dataFolderRows();
// Whether a row's path is a folder to open or test.
bool isRealFolderPath(const std::string &path);
// Writes and deletes a probe file in <path>/test, making that folder when
// needed; the English text of the result. Folders it made are removed again,
// a "test" folder that was there stays.
std::string writeTestFolder(const std::string &path);
