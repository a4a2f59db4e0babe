#include "shell/ui/ProgramStartUnit.h"

#include "base/BasicsUnit.h"
#include "base/ErrorUnit.h"
#include "base/LngUnit.h"
#include "base/PgmSetUnit.h"
#include "base/SettingsUnit.h"
#include "data/StockCountUnit.h"
#include "data/UnitVT100.h"
#include "setup/SetupHooksUnit.h"
#include "shell/ProgramBlockUnit.h"
#include "shell/ui/QtUiHooksUnit.h"
#include "shell/ui/WindowFrameUnit.h"

void chooseProgramLanguage() {
  std::string code;
  readSetting(code, 0, "Lng");
  uint8_t language = code.empty() ? 0 : rootLanguages->getLanguageByCode(upperStr(trimStr(code)));
  if (language == 0 || !lngEnvironment->hasLanguage(language)) language = lngEnvironment->getDefaultLanguage();
  if (language != 0) lngEnvironment->setLanguage(language, lngEnglish);
}

void startProgram() {
  setupPgmSetEntries(getPgmSet());
  installQtUiHooks();
  startUpSetupHooks();
  loadProgramLanguageFile();
  chooseProgramLanguage();
  startUpUnitVT100();
  startUpStockCountUnit();
}

void finishProgram() {
  applicationTerminating = true;
  finishUnitVT100();
  finishSetupHooks();
}
