/*
 * Resolves folder identifiers to paths, reading the environment anew at each call, so a changed
 * variable takes effect at once. The per-user base directories come from an absolute variable or
 * else from a path under the home folder; the user directories also consult a configuration file
 * in between. An empty string travels up through the helpers as "unknown", and code that appends
 * to such a path tests for it first.
 */
#include "platform/ShellFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace {

std::string absoluteEnv(const char *name) {
  const char *value = std::getenv(name);
  return (value && value[0] == '/') ? std::string(value) : std::string();
}

std::string stripTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string underHome(const std::string &relative) {
  std::string home = getHomeFolder();
  return home.empty() ? std::string() : home + "/" + relative;
}

std::string configHome() {
  std::string value = absoluteEnv("XDG_CONFIG_HOME");
  return value.empty() ? underHome(".config") : value;
}

std::string dataHome() {
  std::string value = absoluteEnv("XDG_DATA_HOME");
  return value.empty() ? underHome(".local/share") : value;
}

// A user directory as user-dirs.dirs names it (XDG_DOCUMENTS_DIR="$HOME/Documents");
// the environment variable of the same name comes first.
std::string userDir(const std::string &key, const std::string &fallback) {
  std::string value = absoluteEnv(key.c_str());
  if (!value.empty()) return value;
  std::string home = getHomeFolder();
  std::string config = configHome();
  if (!config.empty()) {
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
      // Comparing the key together with its "=" from the first column skips comment lines and
      // longer keys that merely begin the same.
      if (line.compare(0, key.size() + 1, key + "=") != 0) continue;
      std::string text = line.substr(key.size() + 1);
      if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
      // With the home folder /home/u, "$HOME/Documents" becomes "/home/u/Documents". Without a
      // home folder the "$" stays, the test for a leading "/" fails and the loop reads on.
      if (text.compare(0, 5, "$HOME") == 0 && !home.empty()) text = home + text.substr(5);
      if (!text.empty() && text[0] == '/') return text;
    }
  }
  return underHome(fallback);
}

}  // namespace

std::string getHomeFolder() {
  std::string home = absoluteEnv("HOME");
  if (!home.empty()) return stripTrailingSlashes(home);
  if (const passwd *pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
    return stripTrailingSlashes(pw->pw_dir);
  return {};
}

std::string getShellFolder(TShellFolder folder) {
  std::string path;
  switch (folder) {
    case sfAppData: path = configHome(); break;
    case sfCommonAppData: {
      path = "/etc/xdg";
      if (const char *dirs = std::getenv("XDG_CONFIG_DIRS"); dirs && dirs[0] == '/') {
        std::string all = dirs;
        // "/a:/b" gives "/a"; without a colon find returns npos and substr takes the whole text.
        path = all.substr(0, all.find(':'));
      }
      break;
    }
    case sfLocalAppData: path = dataHome(); break;
    case sfDocuments: path = userDir("XDG_DOCUMENTS_DIR", "Documents"); break;
    case sfDesktop: path = userDir("XDG_DESKTOP_DIR", "Desktop"); break;
    case sfStartup: path = configHome().empty() ? std::string() : configHome() + "/autostart"; break;
    case sfPrograms: path = dataHome().empty() ? std::string() : dataHome() + "/applications"; break;
    case sfTemp: {
      path = absoluteEnv("TMPDIR");
      if (path.empty()) path = "/tmp";
      break;
    }
  }
  return stripTrailingSlashes(path);
}

std::string getShellFolderWithDelimiter(TShellFolder folder) {
  std::string path = getShellFolder(folder);
  // An unknown folder stays empty here, as a lone "/" would name the root.
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}
