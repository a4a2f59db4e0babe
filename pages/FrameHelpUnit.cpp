/*
 * Picks the help file to show: a buffered address wins, otherwise the help folder is searched for
 * index.html, and a missing file or unreadable folder gives the plain joined path.
 */
#include "pages/FrameHelpUnit.h"

#include <filesystem>

#include "base/BasicsUnit.h"
#include "shell/UnitVT100Win.h"

std::string findHelpFile(const std::string &folder, const std::string &name) {
  std::error_code error;
  const std::string wanted = lowerStr(name);
  for (const auto &entry : std::filesystem::directory_iterator(folder, error))
    if (lowerStr(entry.path().filename().string()) == wanted) return entry.path().string();
  return folder + name;
}

std::string helpPageToShow(const std::string &bufferedAddress) {
  if (!bufferedAddress.empty()) return bufferedAddress;
  return findHelpFile(getHelpFolder(), "index.html");
}
