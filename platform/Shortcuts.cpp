/*
 * Turns a program and its arguments into a desktop entry file and reads such text back. Writing
 * applies two layers of escaping: each Exec item is quoted first, then the file's string escapes
 * go over the whole value. Reading undoes them in the opposite order, so both directions must
 * change together. createShortcut makes the complete text before it touches the disk.
 */
#include "platform/Shortcuts.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "platform/Files.h"
#include "platform/Process.h"

namespace {

bool isReserved(char c) {
  switch (c) {
    case ' ': case '\t': case '\n': case '"': case '\'': case '\\': case '>': case '<': case '~':
    case '|': case '&': case ';': case '$': case '*': case '?': case '#': case '(': case ')': case '`':
      return true;
    default:
      return false;
  }
}

bool isControl(unsigned char c) { return c < 32 || c == 127; }

// One Exec item: quoted when it needs it, "%" doubled (field codes are
// expanded after the quotes are undone, so the doubling stays inside them).
bool quoteExecItem(const std::string &item, std::string &out) {
  // An empty item has to be quoted, as otherwise only the blank between items would be left and
  // the reader would find one item fewer.
  bool needsQuotes = item.empty();
  for (unsigned char c : item) {
    if (isControl(c) && c != '\t' && c != '\n' && c != '\r') return false;
    if (isReserved(char(c)) || c == '\r') needsQuotes = true;
  }
  if (needsQuotes) out += '"';
  for (char c : item) {
    // The item 50% $x comes out as "50%% \$x", quotes included: the blank and the "$" ask for the
    // quotes, the "$" gets a backslash and the "%" is doubled. escapeValue later doubles that
    // backslash for the file.
    if (needsQuotes && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  if (needsQuotes) out += '"';
  return true;
}

// The string escapes of a desktop file value.
std::string escapeValue(const std::string &value) {
  std::string out;
  // Only a blank at index 0 becomes \s. The parser skips blanks after the "=", so a leading one
  // would be lost, while later ones survive unescaped.
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else if (c == ' ' && i == 0) out += "\\s";
    else out += c;
  }
  return out;
}

std::string unescapeValue(const std::string &value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c != '\\' || i + 1 == value.size()) {
      out += c;
      continue;
    }
    const char n = value[++i];
    switch (n) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      // An unknown escape keeps its backslash, so a file that writes \" in Exec with a single
      // backslash still hands the quote's escape on to splitDesktopExecValue.
      default:
        out += '\\';
        out += n;
    }
  }
  return out;
}

// A value without control characters that would end its line.
std::string plainValue(const std::string &value) {
  std::string out;
  // A tab is let through because escapeValue can write it as \t; a line feed or carriage return is
  // flattened to a blank here.
  for (unsigned char c : value) out += isControl(c) && c != '\t' ? ' ' : char(c);
  return escapeValue(out);
}

std::string lowerAscii(std::string text) {
  for (char &c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

bool endsWith(const std::string &text, const std::string &tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// "/opt/app/tool" gives "/opt/app", "/tool" gives "/", and a bare name gives "", which leaves the
// Path line out of the entry.
std::string folderOfProgram(const std::string &program) {
  const size_t slash = program.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? "/" : program.substr(0, slash);
}

}  // namespace

bool desktopExecValue(const std::string &program, const std::vector<std::string> &arguments, std::string &out) {
  // out is emptied before the inputs are read, so it must not be the same string as program or one
  // of the arguments.
  out.clear();
  std::string value;
  if (!quoteExecItem(program, value)) return false;
  for (const std::string &argument : arguments) {
    value += ' ';
    if (!quoteExecItem(argument, value)) return false;
  }
  out = std::move(value);
  return true;
}

// Quotes count only at the start of an item; inside a bare word they are ordinary characters. On
// failure items may still hold those split before the broken one.
bool splitDesktopExecValue(const std::string &value, std::vector<std::string> &items) {
  items.clear();
  size_t i = 0;
  while (i < value.size()) {
    if (value[i] == ' ' || value[i] == '\t') {
      ++i;
      continue;
    }
    std::string item;
    if (value[i] == '"') {
      ++i;
      bool closed = false;
      while (i < value.size()) {
        const char c = value[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        // Inside quotes a backslash makes whatever character follows literal, not just the four
        // that quoteExecItem escapes.
        if (c == '\\' && i < value.size()) {
          item += value[i++];
          continue;
        }
        item += c;
      }
      if (!closed) return false;
      // A closing quote must end the item, so "a b"c is refused instead of being joined into one
      // word.
      if (i < value.size() && value[i] != ' ' && value[i] != '\t') return false;
    } else {
      while (i < value.size() && value[i] != ' ' && value[i] != '\t') item += value[i++];
    }
    std::string unpercent;
    // "a%%b" becomes "a%b", while a single "%", as in the field code %f, stays in the item as it
    // stands.
    for (size_t k = 0; k < item.size(); ++k) {
      unpercent += item[k];
      if (item[k] == '%' && k + 1 < item.size() && item[k + 1] == '%') ++k;
    }
    items.push_back(std::move(unpercent));
  }
  // A value of blanks alone fails, which lets parseDesktopEntry take items.front() without a test
  // of its own.
  return !items.empty();
}

bool desktopEntryText(const TDesktopEntry &entry, std::string &text) {
  text.clear();
  std::string exec;
  if (!desktopExecValue(entry.program, entry.arguments, exec)) return false;
  text = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
  text += "Name=" + plainValue(entry.name) + "\n";
  if (!entry.comment.empty()) text += "Comment=" + plainValue(entry.comment) + "\n";
  text += "Exec=" + escapeValue(exec) + "\n";
  if (!entry.workingFolder.empty()) text += "Path=" + plainValue(entry.workingFolder) + "\n";
  if (!entry.icon.empty()) text += "Icon=" + plainValue(entry.icon) + "\n";
  text += "Terminal=false\n";
  return true;
}

bool parseDesktopEntry(const std::string &text, TDesktopEntry &entry) {
  entry = TDesktopEntry();
  bool inGroup = false, sawGroup = false, sawExec = false;
  size_t pos = 0;
  // When the last line has no line feed, end is text.size() and pos becomes one more than that,
  // which ends the loop. A text ending in a line feed gives one further, empty line, which is
  // skipped.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Each header decides anew, so keys of a following group, such as an action's own Name and
      // Exec, cannot overwrite those of the entry.
      inGroup = line == "[Desktop Entry]";
      sawGroup = sawGroup || inGroup;
      continue;
    }
    if (!inGroup) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    size_t start = eq + 1;
    while (start < line.size() && line[start] == ' ') ++start;
    const std::string value = unescapeValue(line.substr(start));
    // Keys must match exactly, so a translated "Name[de]" is passed over. When a key is repeated,
    // the last one wins.
    if (key == "Name") entry.name = value;
    else if (key == "Comment") entry.comment = value;
    else if (key == "Path") entry.workingFolder = value;
    else if (key == "Icon") entry.icon = value;
    else if (key == "Exec") {
      std::vector<std::string> items;
      if (!splitDesktopExecValue(value, items)) return false;
      entry.program = items.front();
      entry.arguments.assign(items.begin() + 1, items.end());
      sawExec = true;
    }
  }
  return sawGroup && sawExec;
}

std::string shortcutFileName(const std::string &linkName) {
  std::string name;
  for (unsigned char c : linkName) name += (c == '/' || isControl(c)) ? '_' : char(c);
  if (name.empty()) return name;
  const std::string lower = lowerAscii(name);
  // lowerAscii keeps the length, so a suffix found in the lowered copy can be cut from name by
  // count: "Foo.LNK" becomes "Foo.desktop".
  if (endsWith(lower, ".lnk")) name.resize(name.size() - 4);
  else if (endsWith(lower, ".desktop")) return name;
  return name + ".desktop";
}

// The steps run from checks to text to folder to file, and linkPath is filled only at the end. The
// execute bits are added last and only as far as the umask allows: 022 lets all three through, 077
// only the owner's.
bool createShortcut(const std::string &program, const std::vector<std::string> &arguments,
                    const std::string &folder, const std::string &linkName, std::string *linkPath) {
  if (linkPath) linkPath->clear();
  const std::string fileName = shortcutFileName(linkName);
  if (program.empty() || folder.empty() || fileName.empty()) return false;
  TDesktopEntry entry;
  entry.name = linkName;
  if (endsWith(lowerAscii(entry.name), ".lnk")) entry.name.resize(entry.name.size() - 4);
  entry.program = program;
  entry.arguments = arguments;
  entry.workingFolder = folderOfProgram(program);
  std::string text;
  if (!desktopEntryText(entry, text)) return false;

  std::string base = folder;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::error_code ec;
  std::filesystem::create_directories(base, ec);
  // The outcome of create_directories is not consulted; what counts is that a directory is there
  // afterwards, whether new or old.
  if (!std::filesystem::is_directory(base, ec)) return false;
  // The root is replaced by an empty prefix so that the path does not begin with "//".
  const std::string path = (base == "/" ? std::string() : base) + "/" + fileName;
  TFsError err;
  TFsStamp stamp;
  if (!fsReplaceFile(path, text.data(), text.size(), TFsReplaceOptions(), &err, &stamp)) return false;
  // Desktops start an entry on the desktop only when it is marked executable.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::chmod(path.c_str(), (stamp.mode & 07777) | ((S_IXUSR | S_IXGRP | S_IXOTH) & ~mask));
  if (linkPath) *linkPath = path;
  return true;
}

bool createShortcut(const std::string &program, const std::string &argumentsText, const std::string &folder,
                    const std::string &linkName, std::string *linkPath) {
  return createShortcut(program, splitCommandLine(argumentsText), folder, linkName, linkPath);
}
