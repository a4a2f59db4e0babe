#pragma once
// Shortcuts as freedesktop desktop entries (".desktop" files).
//
// A shortcut starts a program with arguments. On the Linux desktop that is a
// desktop entry file in a folder the desktop watches: the applications menu
// ($XDG_DATA_HOME/applications), the desktop folder, or the autostart folder
// ($XDG_CONFIG_HOME/autostart). The folder comes from platform/ShellFolders.
//
// The program and every argument go into the entry's Exec line quoted by the
// Desktop Entry rules, so an argument holding a blank, a quote, a "$" or a
// "%" reaches the program exactly as given and is never read as a field code
// or by a shell. The file is written whole (temporary file, flush, rename),
// so a failed write leaves the old entry as it was.
//
// Names: a link name ending in ".lnk" (any letter case) takes ".desktop" in
// its place; other names get ".desktop" appended unless they end in it
// already. "/" and control characters in the name become "_", so a name can
// never leave the folder.

#include <string>
#include <vector>

struct TDesktopEntry {
  std::string name;                    // Name=, shown to the user
  std::string program;                 // the program file (first item of Exec)
  std::vector<std::string> arguments;  // the further items of Exec
  std::string workingFolder;           // Path=; "" for none
  std::string icon;                    // Icon=; "" for none
  std::string comment;                 // Comment=; "" for none
};

// The Exec value of a program and its arguments: each item quoted when it
// holds a reserved character (or is empty), "%" doubled. The value is
// unescaped text; desktopEntryText applies the file's string escapes.
// False when an item holds a control character other than tab, line feed or
// carriage return (no desktop reads those back), out then empty.
bool desktopExecValue(const std::string &program, const std::vector<std::string> &arguments, std::string &out);
// Splits an Exec value (unescaped) back into its items; false when the
// quoting is broken.
bool splitDesktopExecValue(const std::string &value, std::vector<std::string> &items);

// The whole file text of an entry ("[Desktop Entry]", Type=Application, Name,
// Exec, Path, Icon, Comment); false when the Exec value cannot be made.
bool desktopEntryText(const TDesktopEntry &entry, std::string &text);
// Reads an entry's text back (the "[Desktop Entry]" group only); false when
// the group or a usable Exec value is missing.
bool parseDesktopEntry(const std::string &text, TDesktopEntry &entry);

// The entry's file name for a link name ("" for an empty name).
std::string shortcutFileName(const std::string &linkName);

// Writes folder/<shortcutFileName(linkName)> for the program with its
// arguments; the folder is made with its parents when missing. The working
// folder is the program's folder. linkPath (when given) receives the file's
// full name on success, "" otherwise. False when program, folder or name is
// empty, an argument cannot be written, the folder cannot be made or the
// file cannot be written.
bool createShortcut(const std::string &program, const std::vector<std::string> &arguments,
                    const std::string &folder, const std::string &linkName, std::string *linkPath = nullptr);
// The same with the arguments as one command-line text, split by the usual
// command-line rules (platform/Process.h).
bool createShortcut(const std::string &program, const std::string &argumentsText, const std::string &folder,
                    const std::string &linkName, std::string *linkPath = nullptr);
