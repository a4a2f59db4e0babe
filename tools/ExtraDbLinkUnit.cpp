/*
 * Starts a second instance of the program on another database file or folder, and keeps the path
 * to that database as a value of a record. Starting checks what the path points to, builds the
 * argument list and, if a user is logged in, passes the login through a one-time file whose name
 * is the only part of it in the arguments. Whoever builds the arguments also receives that name
 * and must see to the file's removal.
 */
#include "tools/ExtraDbLinkUnit.h"

#include <sys/stat.h>

#include "base/BasicsUnit.h"
#include "base/FileCtrl2.h"
#include "base/LngUnit.h"
#include "base/PgmSetUnit.h"
#include "base/UiHooks.h"
#include "base/ValueCodingUnit.h"
#include "data/MiniDBUnit.h"
#include "data/TimeBackUnit.h"
#include "data/UnitVT100.h"
#include "platform/Files.h"
#include "platform/Process.h"

void (*showOtherDatabaseLinkWindow)(int64_t record) = nullptr;

// 1 for a regular file, 2 for a folder, 0 for an empty path, a missing target or anything else.
// stat follows symbolic links, so the target's kind counts.
int32_t otherDatabaseKind(const std::string &path) {
  const std::string p = toSystemPath(trimStr(path));
  struct stat st {};
  if (p.empty() || ::stat(p.c_str(), &st) != 0) return 0;
  if (S_ISREG(st.st_mode)) return 1;
  if (S_ISDIR(st.st_mode)) return 2;
  return 0;
}

// Both outputs are cleared first, so after false they are empty. An empty oneTimeName after true
// means that no login is passed along; the start still goes ahead.
bool buildOtherDatabaseArguments(const std::string &path, std::vector<std::string> &args, std::string &oneTimeName) {
  args.clear();
  oneTimeName.clear();
  const std::string p = trimStr(path);
  const int32_t kind = otherDatabaseKind(p);
  if (kind == 0) return false;
  args.push_back("window=small");
  // One argument each: a path with blanks stays one item without quoting.
  args.push_back((kind == 1 ? "datafile=" : "datapath=") + p);
  // The other instance speaks the language in force here.
  if (const std::string language = languageInForceArgument(); !language.empty()) args.push_back(language);
  std::string userLine;
  if (DB && currentUserId > 0 && DB->getRecordLine(currentUserId, userLine)) {
    const std::string credential = std::to_string(currentUserId) + ";;" +
                                   sealText(static_cast<uint32_t>(currentUserId), userLine, true);
    if (writeOneTimeFile(credential, oneTimeName))
      args.push_back(std::string(kAutoLoginFileParam) + "=" + oneTimeName);
    else
      oneTimeName.clear();
  }
  args.push_back("multistart");
  return true;
}

bool startOtherDatabase(const std::string &path) {
  std::vector<std::string> args;
  std::string oneTimeName;
  if (!buildOtherDatabaseArguments(path, args, oneTimeName)) {
    uiHooks().showMessage(TMsgKind::Error, "", getPhraseByIDCR(7));
    return false;
  }
  TPgmSet &pgm = getPgmSet();
  // The program's own path is needed to start it again, so the settings are filled here if that
  // has not happened yet.
  if (pgm.programFile.empty()) fillPgmSet(pgm);
  const bool started = runProgram(pgm.programFile, args, swShowNormal, false);
  if (!oneTimeName.empty()) {
    // Nobody takes the credential when the start failed; otherwise it goes
    // once its lifetime is over, should the instance never take it.
    if (!started)
      fsRemove(oneTimeFileFolder() + oneTimeName, nullptr);
    else
      removeOneTimeFileLater(oneTimeName);
  }
  return started;
}

bool storeOtherDatabaseLink(int64_t recordId, const std::string &path) {
  if (!DB || recordId <= 0) return false;
  const std::string p = trimStr(path);
  std::string current;
  DB->getValue(current, recordId, "otherDB");
  // An unchanged path counts as success without taking the locks or writing the record.
  if (current == p) return true;
  return changeRecordUnderLock(recordId, [&] {
    // An empty path removes the value instead of storing an empty one.
    if (p.empty())
      DB->deleteValue(recordId, "otherDB");
    else
      DB->setValue(recordId, "otherDB", p);
  });
}

std::string otherDatabaseHeadline(int64_t recordId) {
  std::string text;
  if (DB) DB->getDisplayText(text, recordId);
  return getPhraseByIDCR(8) + ": " + text;
}

bool otherDatabasePathUsable(const std::string &path) {
  // Characters, not bytes: "Ä:" is two.
  int32_t characters = 0;
  for (const char c : trimStr(path))
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
  return characters > 2;
}
