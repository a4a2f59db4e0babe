/*
 * Keeps one record of the running program, filled on first use, and starts processes, sets the
 * priority and asks for windows through three replaceable function pointers. Program starts,
 * restarts included, end in the vector form of runProgram, which derives the working folder and
 * calls the installed starter. A path is shortened against the record's dataFolder, but expanded
 * against a folder the caller passes. The hooks and the remembered priority class are
 * process-wide, so replacing one affects later calls from everywhere.
 */
#include "base/PgmSetUnit.h"

#include <openssl/rand.h>

#include <cstdio>
#include <random>

#include "base/BasicsUnit.h"
#include "base/DebugFlagUnit.h"
#include "base/SysEnvUnit.h"
#include "platform/Process.h"

namespace {

constexpr const char *kPlaceholder = "*DATAPATH*";
// Must stay the length of kPlaceholder (8 letters and 2 stars), since paths are cut at this
// position.
constexpr size_t kPlaceholderLength = 10;

std::string upperAscii(std::string s) {
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

std::string withDelimiter(std::string folder) {
  // An empty folder stays empty; with a delimiter it would become "/", the root.
  if (!folder.empty() && !isSeparator(folder.back())) folder += '/';
  return folder;
}

std::string slashes(std::string path) {
  for (char &c : path)
    if (c == '\\') c = '/';
  return path;
}

bool defaultStarter(const std::string &exe, const std::vector<std::string> &args, const std::string &workingFolder,
                    bool wait) {
  return startProcess(exe, args, workingFolder, wait ? kWaitForever : kNoWait).started;
}

// With this default, setupPgmSetEntries takes the process for the first instance.
bool noWindowKnown(const std::string &) { return false; }

TProgramStarter programStarter = defaultStarter;
TPrioritySetter prioritySetter = setProcessPriorityClass;
TWindowProbe windowProbe = noWindowKnown;
// Differs from both real classes (32 and 128), so the first request always reaches the setter.
int priorityClassInForce = 0;  // 0: never set by us

}  // namespace

std::string guidToString(const TGUID &g) {
  // The text takes 38 characters and the closing zero, 39 in all.
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(g.D1),
                unsigned(g.D2), unsigned(g.D3), g.D4[0], g.D4[1], g.D4[2], g.D4[3], g.D4[4], g.D4[5], g.D4[6],
                g.D4[7]);
  return text;
}

TGUID newGuid() {
  unsigned char bytes[16];
  // RAND_bytes returns 1 on success only; otherwise all 16 bytes are drawn again from the system's
  // random device.
  if (RAND_bytes(bytes, sizeof bytes) != 1) {
    std::random_device rd;
    for (unsigned char &b : bytes) b = static_cast<unsigned char>(rd());
  }
  // Only the upper four bits are replaced: 0xAB becomes 0x4B. The byte leads D3, so the third
  // group of the text starts with 4.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // variant 1
  TGUID g;
  // Put together high byte first, so that guidToString prints the bytes in the order they were
  // drawn.
  g.D1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
  g.D2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  g.D3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) g.D4[i] = bytes[8 + i];
  return g;
}

TPgmSet &getPgmSet() {
  // The initializer runs once, even with several threads. It fills a local record because calling
  // getPgmSet from inside it would re-enter the unfinished initialization.
  static TPgmSet record = [] {
    TPgmSet r;
    fillPgmSet(r);
    return r;
  }();
  return record;
}

std::string getProgramFileName() { return getPgmSet().programFile; }

void fillPgmSet(TPgmSet &record) {
  record.programFile = getOwnExecutablePath();
  size_t slash = record.programFile.rfind('/');
  // The slash is kept: "/opt/app/run" gives "/opt/app/". A name without one gives an empty folder.
  record.programFolder = slash == std::string::npos ? std::string() : record.programFile.substr(0, slash + 1);
  record.systemFolder = record.programFolder;
  // Another fill gives the same run a new identity; fields not assigned here, such as dataFolder,
  // keep their values.
  record.processGuid = newGuid();
}

TWindowProbe setWindowProbe(TWindowProbe probe) {
  TWindowProbe previous = windowProbe;
  windowProbe = probe ? probe : noWindowKnown;
  return previous;
}

void setupPgmSetEntries(TPgmSet &record) {
  if (record.programFile.empty()) showDebugMessage("Error: PgmSet not initialized");
  record.commWindowName = kCommWindowName;
  // A value already true is kept without asking the probe; false is asked again at each call.
  if (!record.isFirstInstance) record.isFirstInstance = !windowProbe(record.commWindowName);
}

TProgramStarter setProgramStarter(TProgramStarter starter) {
  TProgramStarter previous = programStarter;
  programStarter = starter ? starter : defaultStarter;
  return previous;
}

bool runProgram(const std::string &exe, const std::vector<std::string> &args, int /*showCommand*/, bool wait) {
  if (exe.empty()) return false;
  size_t slash = exe.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
  return programStarter(exe, args, folder, wait);
}

bool runProgram(const std::string &exe, const std::string &params, int showCommand, bool wait) {
  return runProgram(exe, splitCommandLine(params), showCommand, wait);
}

bool runProgramAsAdmin(const std::string &file, const std::string &params) {
  // Installs go to the user's own folders, so "raised rights" are the user's.
  return runProgram(file, splitCommandLine(params), swShowNormal, false);
}

bool restartProgram(TPgmSet &record, std::string params, bool addMultistart) {
  if (record.programFile.empty()) fillPgmSet(record);
  if (addMultistart && lowerStr(params).find("multistart") == std::string::npos) params += " multistart";
  return runProgram(record.programFile, params, swShowNormal, false);
}

TPrioritySetter setPrioritySetter(TPrioritySetter setter) {
  TPrioritySetter previous = prioritySetter;
  prioritySetter = setter ? setter : setProcessPriorityClass;
  // Forgotten so that the next request reaches the new setter, even for the class already in
  // force.
  priorityClassInForce = 0;
  return previous;
}

static void setPriorityClassOnce(int priorityClass) {
  if (priorityClassInForce == priorityClass) return;
  // Remembered even when the system refuses (raising the priority needs a
  // right the user may not have): asking again would not help.
  priorityClassInForce = priorityClass;
  prioritySetter(priorityClass);
}

void setHighPriority() { setPriorityClassOnce(kHighPriorityClass); }
void setNormalPriority() { setPriorityClassOnce(kNormalPriorityClass); }

void replaceDataPathByPlaceholder(std::string &out, const std::string &path) {
  std::string folder = getPgmSet().dataFolder;
  // Must come before the comparison: an empty folder would match the start of every path.
  if (folder.empty()) {
    out = path;
    return;
  }
  folder = slashes(withDelimiter(folder));
  // Compared with either separator, but with case: on this system /Data and
  // /data are different folders.
  if (path.size() >= folder.size() && slashes(path.substr(0, folder.size())) == folder)
    out = std::string("*DataPath*") + path.substr(folder.size() - 1);
  else
    out = path;
}

bool hasDataPathPlaceholder(const std::string &path) {
  return !path.empty() && path[0] == '*' && path.size() >= kPlaceholderLength &&
         upperAscii(path.substr(0, kPlaceholderLength)) == kPlaceholder;
}

void expandDataPathPlaceholder(std::string &out, const std::string &path, const std::string &folder) {
  if (!hasDataPathPlaceholder(path)) {
    out = path;
    return;
  }
  std::string rest = path.substr(kPlaceholderLength);
  // Dropped because withDelimiter supplies the separator: "*DataPath*\sub\a.txt" with "/new" gives
  // "/new/sub/a.txt".
  if (!rest.empty() && isSeparator(rest[0])) rest.erase(0, 1);
  if (folder.empty() || rest.empty())
    out = folder;
  else
    out = withDelimiter(folder) + slashes(rest);
}

void getWindowsUserName(std::string &out) {
  out = sysEnv().userName();
  if (out.size() > 256) out.resize(256);
}

void replaceUserNamePlaceholder(std::string &text) {
  if (text.find('*') == std::string::npos) return;
  std::string user;
  getWindowsUserName(user);
  // With no name known the placeholder stays in the text instead of being replaced by nothing.
  if (user.empty()) return;
  static const std::string key = "*USERNAME*";
  const std::string upper = upperAscii(text);  // keeps every byte's position
  std::string result;
  size_t pos = 0;
  for (;;) {
    size_t found = upper.find(key, pos);
    if (found == std::string::npos) break;
    // Searched in the upper-case copy but copied from the original, so the text around a
    // placeholder keeps its case. Inserted names are not searched, so a name that looks like the
    // placeholder is not expanded again.
    result.append(text, pos, found - pos);
    result += user;
    pos = found + key.size();
  }
  result.append(text, pos, std::string::npos);
  text = result;
}

void appendQuotedParam(std::string &commandLine, const std::string &param) {
  if (param.empty()) return;
  bool hasBlank = false;
  // Unsigned, because the bytes of non-ASCII UTF-8 characters would be negative as signed char and
  // count as blanks.
  for (unsigned char c : param)
    if (c <= 32) hasBlank = true;
  // A leading double quote is taken to mean that the caller has quoted the parameter already.
  if (param[0] != '"' && hasBlank)
    commandLine += " \"" + param + "\"";
  else
    commandLine += " " + param;
}
