/*
 * Tries one candidate folder after another and returns the first that passes isFolder, cut of
 * trailing slashes.
 */
#include "shell/FileDialogFolder.h"

#include <filesystem>
#include <system_error>

#include "platform/ShellFolders.h"

namespace {

// Only absolute paths: a relative one would again depend on the working folder.
bool isFolder(const std::string &path) {
  // With an error_code a failed lookup gives false instead of throwing, so the next candidate is
  // tried.
  std::error_code ec;
  return !path.empty() && path.front() == '/' && std::filesystem::is_directory(path, ec);
}

std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string fileDialogStartFolder(const std::string &path) {
  std::string p = path;
  for (char &c : p)
    if (c == '\\') c = '/';
  if (isFolder(p)) return withoutTrailingSlash(p);
  const size_t slash = p.find_last_of('/');
  if (slash != std::string::npos) {
    // For "/x" the slash is at 0 and substr(0, 0) would give "", so the root is named outright.
    const std::string folder = slash == 0 ? std::string("/") : p.substr(0, slash);
    if (isFolder(folder)) return withoutTrailingSlash(folder);
  }
  for (const std::string &fallback : {getShellFolder(sfDocuments), getHomeFolder()})
    if (isFolder(fallback)) return withoutTrailingSlash(fallback);
  return std::string();
}
