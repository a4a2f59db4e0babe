/*
 * Counts due deadlines in each tenant's database and asks whether to start the program.
 * collectDeadlineLines works through the single global DB: a database is opened, counted and
 * closed before the next one. The data folder, language and settings must be set up before the
 * tenant list is read, and the default database is looked at only when that list is empty.
 */
#include "shell/DeadlineCheckUnit.h"

#include "base/FileCtrl2.h"
#include "base/LngUnit.h"
#include "base/PgmSetUnit.h"
#include "base/UiHooks.h"
#include "data/HolderUnit.h"
#include "data/MandantUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "handover/FrameLimitsUnit.h"
#include "shell/LoginLogoutUnit.h"
#include "shell/ProgramBlockUnit.h"

namespace {

// Opens the database without the right to save; false when its file does
// not exist (nothing is then created) or it cannot be opened.
bool openForReading(const std::string &folder, const std::string &name) {
  if (!DB || folder.empty()) return false;
  std::string path = folder;
  if (path.back() != '/') path += '/';
  path += name + ".qda";
  // Either the plain file or the one with "X" appended is enough to try opening.
  if (!fileExistsW(path) && !fileExistsW(path + "X")) return false;
  // Set before opening, so that saving is off from the first moment, and again before each close.
  DB->saveState = 1;
  return DB->openDatabase(folder, name, kApplicationName);
}

void closeWithoutSaving() {
  if (!DB) return;
  DB->saveState = 1;
  DB->closeDatabase();
}

}  // namespace

bool collectDeadlineLines(std::vector<std::string> &lines) {
  lines.clear();
  TPgmSet &set = getPgmSet();
  if (set.dataFolder.empty()) {
    // The check looks only at what exists: no data folder is made for it.
    if (!determineDataFolder(false, false) || programDataFolder.empty()) return false;
    set.dataFolder = programDataFolder;
  }
  setProgramLanguage(0);
  readProgramSettings();
  loadMandantList();
  if (tenants.empty()) {
    if (openForReading(set.dataFolder, "Data")) {
      const int32_t due = countDueDeadlines();
      if (due > 0) lines.push_back(getPhraseByIDInt(16, due));
    }
    closeWithoutSaving();
  }
  // Starts at 1, so entry 0 gets no line of its own.
  for (size_t i = 1; i < tenants.size(); ++i) {
    const TMandantInfoRec &tenant = tenants[i];
    if (tenant.isSandbox) continue;
    std::string folder, name;
    getMandantDataPath(folder, &tenant);
    getMandantDataFileName(name, tenant.name);
    if (folder.empty()) continue;
    set.dataFolder = folder;
    const bool open = openForReading(folder, name);
    const int32_t due = open ? countDueDeadlines() : 0;
    closeWithoutSaving();
    if (due <= 0) continue;
    // With twelve due tenants, ten get a line, the eleventh adds "..." and the twelfth is not
    // opened.
    if (lines.size() >= kDeadlineCheckMaxLines) {
      lines.push_back("...");
      break;
    }
    lines.push_back(tenant.name + ": " + getPhraseByIDInt(16, due));
  }
  return true;
}

std::string deadlineQuestionText(const std::vector<std::string> &lines) {
  std::string text = getPhraseByIDCR(17) + "\r\r";
  for (const std::string &line : lines) text += line + "\r";
  return text + "\r" + getPhraseByIDCR(14);
}

void runDeadlineCheck() {
  std::vector<std::string> lines;
  const bool looked = collectDeadlineLines(lines);
  // Also covers the early returns; with nothing due, no question appears.
  closeWithoutSaving();
  if (!looked || lines.empty()) return;
  const int answer =
      uiHooks().askQuestion(TMsgKind::Confirmation, "", deadlineQuestionText(lines), {mrYes, mrNo}, mrNo);
  if (answer == mrYes) restartProgram(getPgmSet(), "", false);
}
