#pragma once
// The user's well-known folders, taken from the XDG base and user directories:
//
//   sfAppData        $XDG_CONFIG_HOME (default ~/.config): per-user settings
//   sfCommonAppData  the first folder of $XDG_CONFIG_DIRS (default /etc/xdg):
//                    settings shared by all users, read only
//   sfLocalAppData   $XDG_DATA_HOME (default ~/.local/share)
//   sfDocuments      XDG_DOCUMENTS_DIR (user-dirs.dirs), default ~/Documents
//   sfDesktop        XDG_DESKTOP_DIR (user-dirs.dirs), default ~/Desktop
//   sfStartup        $XDG_CONFIG_HOME/autostart
//   sfPrograms       $XDG_DATA_HOME/applications (the applications menu)
//   sfTemp           $TMPDIR (default /tmp)
//
// The folders are returned without trailing separator and are not created.
// A relative value in an XDG variable is ignored, as the XDG rules say.

#include <string>

enum TShellFolder : int {
  sfAppData = 0,
  sfCommonAppData = 1,
  sfLocalAppData = 2,
  sfDocuments = 3,
  sfDesktop = 4,
  sfStartup = 5,
  sfPrograms = 6,
  sfTemp = 7,
};

// The folder's path; "" when no home folder is known.
std::string getShellFolder(TShellFolder folder);
// The same with a trailing "/".
std::string getShellFolderWithDelimiter(TShellFolder folder);
// The user's home folder ($HOME, else the password database); "" when unknown.
std::string getHomeFolder();
