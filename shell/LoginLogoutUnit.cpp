#include "shell/LoginLogoutUnit.h"

#include "base/BasicsUnit.h"
#include "base/DateUnit.h"
#include "base/EncodingUnit.h"
#include "base/FileCtrl2.h"
#include "base/PgmSetUnit.h"
#include "base/SettingsUnit.h"
#include "data/DocumentsFolderUnit.h"
#include "data/MandantUnit.h"

bool sigPadEnabled = true;
bool installMenuFlag = true;
std::string importPathSetting;
std::function<void()> onMandantChosen;

namespace {

std::string setting(int32_t store, const char *key) {
  std::string value;
  readSetting(value, store, key);
  return trimStr(value);
}

// Placeholders expanded, made absolute against the program folder.
std::string settingPath(int32_t store, const char *key) {
  std::string path = setting(store, key);
  if (path.empty()) return path;
  std::string expanded;
  expandDataPathPlaceholder(expanded, path, getPgmSet().dataFolder);
  replaceUserNamePlaceholder(expanded);
  makePathAbsolute(getPgmSet().programFolder, expanded);
  return expanded;
}

}  // namespace

void readProgramSettings() {
  const std::string dateFormat = setting(skProgram, "DateFormat");
  if (!dateFormat.empty()) setDateOrderFromFormat(dateFormat);
  if (setting(skProgram, "SigPad") == "0") sigPadEnabled = false;
  installMenuFlag = setting(skProgram, "Menu.Install") != "0";
  importPathSetting = setting(skProgram, "ImportPath");
  setTempBaseFolder(settingPath(skProgram, "TempPath"));
  errorLogFile = settingPath(skProgram, "ErrorLogFile");
  successLogFile = settingPath(skProgram, "SuccessLogFile");
  if (sharedTenantRegister.empty()) sharedTenantRegister = settingPath(skProgram, "MultiSubscriber");
  loadFormTemplatePaths(skProgram);
}
