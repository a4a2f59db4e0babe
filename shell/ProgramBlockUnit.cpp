/*
 * Works out from the command line what one start of the program does, and carries out the jobs
 * that need a language file or the setup side. The setup side is reached through hooks that may be
 * null, so each job tests its hook first; the uninstall and install-order jobs then load the
 * language file before they ask or report anything. Every language change made here goes through
 * one function, which sets the language before it renews the texts that depend on it.
 */
#include "shell/ProgramBlockUnit.h"

#include "base/Base32TimeUnit.h"
#include "base/BasicsUnit.h"
#include "base/ErrorUnit.h"
#include "base/FileCtrl2.h"
#include "base/LngUnit.h"
#include "base/ParamsUnit.h"
#include "base/PgmSetUnit.h"
#include "base/SettingsUnit.h"
#include "base/UiHooks.h"
#include "data/TimeBackUnit.h"
#include "data/UnitVT100.h"
#include "setup/SelfLoadSectionsUnit.h"
#include "setup/SetupServices.h"
#include "shell/SettingsUnit.h"
#include "shell/wmCopyDataUnit.h"

bool runningInstanceWindow = false;
void (*programLanguageChangedHook)() = nullptr;
bool (*toolkitLanguageHook)(uint8_t language) = nullptr;

namespace {
const char *const kLanguageFile = "System/Languages/Vaultra.lng";

// Passes on the current language, not a requested one, so it has to run after the language has
// been set. The hook's answer is dropped: a toolkit that cannot follow does not stop the switch.
void followLanguageInToolkit() {
  if (toolkitLanguageHook) toolkitLanguageHook(getCurrentLanguage());
}
}  // namespace

// The first match wins. Because the instance check stands above "DeadlineCheck", a deadline check
// started beside a running instance without "multistart" is handed over and not run here.
TStartJob chooseStartJob(const TPgmParams &params, bool remind, const std::function<bool()> &instanceRunning) {
  if (params.ParamExistsSimpleOrIs1("MakeSetup")) return sjMakeSetup;
  if (lowerStr(params.getParamValue("action")) == "uninstall") return sjUninstall;
  std::string value;
  // 0 from findParam stands for no "multistart". Only then is instanceRunning called, and an empty
  // function counts as no running instance.
  if (params.findParam("multistart", value) == 0 && instanceRunning && instanceRunning())
    return remind ? sjEndSilently : sjHandOver;
  if (params.ParamExistsSimpleOrIs1("DeadlineCheck")) return sjDeadlineCheck;
  // installByCommandLine tests the same two conditions again; change both together, or a job
  // chosen here would be answered there as no install order.
  if (params.getParamValue("action") == "install.cs" && !params.getParamValue("install.cs").empty())
    return sjInstallOrder;
  if (remind) return sjRemindEnd;
  return sjInteractive;
}

const char *startJobName(TStartJob job) {
  switch (job) {
    case sjMakeSetup: return "MakeSetup";
    case sjUninstall: return "uninstall";
    case sjEndSilently: return "end (instance running)";
    case sjHandOver: return "hand over";
    case sjDeadlineCheck: return "DeadlineCheck";
    case sjInstallOrder: return "install order";
    case sjRemindEnd: return "remind";
    case sjInteractive: return "interactive";
  }
  return "";
}

void readTimeTravelSwitch(const TPgmParams &params) {
  const std::string value = params.getParamValue("timetravel");
  if (value.empty()) return;
  timeTravelActive = true;
  timeTravelMoment = base32StrToDouble(value.substr(0, 15));
  readOnlyMode = true;
}

bool loadProgramLanguageFile() {
  TPgmSet &set = getPgmSet();
  const std::string besideProgram = set.programFolder + kLanguageFile;
  // Recorded before any source is tried, so the flag is right even when the program file's own
  // copy is the one used.
  set.lngFileBesideProgram = fileExistsW(besideProgram);
  std::string copy;
  extractSysFileFromSection(copy, "MiscSysFiles", besideProgram);
  if (!copy.empty()) {
    convertToUtf8ByBOM(copy);
    if (lngEnvironment->addLngText(copy)) return true;
  }
  // Also reached when the program file holds a copy that addLngText did not accept.
  if (set.lngFileBesideProgram && lngEnvironment->loadLngFile(besideProgram, false)) return true;
  const std::string inSystemFolder = set.systemFolder + kLanguageFile;
  // Comparing the folders avoids trying the same path a second time.
  if (!set.systemFolder.empty() && set.systemFolder != set.programFolder && fileExistsW(inSystemFolder) &&
      lngEnvironment->loadLngFile(inSystemFolder, false))
    return true;
  TStatusMsgList::addStatus(globalStatusList, 4, rFileNotFound, "ProgramBlockUnit.loadProgramLanguageFile()",
                            "Language file missing", besideProgram);
  return false;
}

bool ensureLanguageLoaded() {
  // A file loaded earlier ends the call here, without another call to the toolkit.
  if (!lngEnvironment->files.empty()) return true;
  if (loadProgramLanguageFile()) {
    followLanguageInToolkit();
    return true;
  }
  closeLoaderSplash();
  readUserLanguage();
  showProgramFilesMissing(userLanguage);
  return false;
}

std::string setupNotBuiltText(const std::string &function) {
  return translateText("This build of the program cannot do this yet:", lngEnglish).text + " " + function;
}

static void showSetupNotBuilt(const std::string &function) {
  closeLoaderSplash();
  uiHooks().showMessage(TMsgKind::Error, "", setupNotBuiltText(function));
}

bool runMakeSetup() {
  if (!buildSetupFileHook) {
    showSetupNotBuilt("MakeSetup");
    return false;
  }
  return buildSetupFileHook();
}

// True means that nothing failed, not that the program is gone: a declined question also gives
// true. The hook is tested before the install log, so a build without the job answers false even
// where nothing is installed.
bool runUninstall() {
  if (!runUninstallJobHook) {
    showSetupNotBuilt("action=uninstall");
    return false;
  }
  if (!fileExistsW(getPgmSet().systemFolder + "System/install.log")) return true;
  if (!ensureLanguageLoaded()) return false;
  const int answer = uiHooks().askQuestion(TMsgKind::Confirmation, "",
                                           translateText("Uninstall Vaultra now?", lngEnglish).text,
                                           {mrYes, mrCancel}, mrCancel);
  if (answer != mrYes) return true;
  return runUninstallJobHook();
}

bool installByCommandLine(const TPgmParams &params, bool &ok) {
  // Set first so that each early exit reports failure. A missing hook or language file still
  // returns true below, because the start was an install order all the same.
  ok = false;
  if (params.getParamValue("action") != "install.cs" || params.getParamValue("install.cs").empty()) return false;
  if (!doInstallByCommandLineHook) {
    showSetupNotBuilt("action=install.cs");
    return true;
  }
  if (!ensureLanguageLoaded()) return true;
  TResultRec result;
  bool restarted = false;
  const bool ran = doInstallByCommandLineHook(result, restarted);
  // Both the hook's answer and the code must agree: true with code 9 is a success, true with code
  // 10 is not. After a success with restarted set, no message appears here.
  ok = ran && result.code <= 9;
  if (ok && !restarted) {
    uiHooks().showMessage(TMsgKind::Information, "",
                          translateText("The program has been successfully installed.", lngEnglish).text);
  } else if (!ok) {
    if (ran && result.code <= 9) result.code = rErr;
    uiHooks().showMessage(TMsgKind::Error, "",
                          translateText("Unfortunately the installation was not successful.", lngEnglish).text +
                              "\r\r" + getResultMessage(result));
  }
  return true;
}

bool setProgramLanguage(uint8_t language) {
  bool set = false;
  if (lngEnvironment && !lngEnvironment->files.empty()) {
    // 0 must be replaced before the variant is resolved, so that the default language goes through
    // the same step.
    if (language == 0) language = lngEnvironment->getDefaultLanguage();
    language = resolveLanguageVariant(language);
    lngEnvironment->setLanguage(language, lngEnglish);
    set = true;
  }
  // From here on the steps run even when no language file is loaded and the result is false.
  updateCoreLanguageTexts();
  followLanguageInToolkit();
  if (programLanguageChangedHook) programLanguageChangedHook();
  return set;
}

// The stored code is read back from the table, so it has the table's spelling. setProgramLanguage
// works on its own copy of the number, so a variant it resolves does not change what is stored.
bool chooseLanguageByCode(const std::string &code) {
  const uint8_t language = rootLanguages ? rootLanguages->getLanguageByCode(code) : 0;
  if (language == 0 || !setProgramLanguage(language)) return false;
  // The language holds for this run either way; a choice that could not be
  // written is told, since the next start would come up in the previous
  // language. A program without any settings file (not installed) has
  // nowhere to keep it and tried no write.
  if (!storeSetting(skProgram, "Lng", rootLanguages->getCodeByLanguage(language))) {
    const std::string &file = getIniStore(false)->fileName;
    if (!file.empty()) showSettingNotStored(file);
  }
  return true;
}
