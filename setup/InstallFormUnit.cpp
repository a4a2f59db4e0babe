/*
 * Decides which folder an install goes to and runs the install behind the OK button. The folder
 * texts are brought to one form, with system separators and a final slash, before they are tested
 * or joined. The OK path goes from path checks through the questions and the rights check to
 * doFullInstall, which drives one TInstall through both install steps. Until that call nothing is
 * written, so each earlier refusal leaves the disk as it was.
 */
#include "setup/InstallFormUnit.h"

#include <filesystem>

#include "base/BasicsUnit.h"
#include "base/FileCtrl2.h"
#include "base/LngUnit.h"
#include "base/UiHooks.h"

std::string suggestedInstallFolder;

namespace {

std::string tr(const std::string &german) { return translateText(german, lngGerman).text; }

// Empty stays empty instead of turning into "/", so callers can still test for "no folder".
std::string withSlash(const std::string &folder) {
  std::string out = toSystemPath(folder);
  if (!out.empty() && out.back() != '/') out += '/';
  return out;
}

// True when the folder exists and holds any file or folder.
bool folderHoldsEntries(const std::string &folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  // A folder that is missing or cannot be listed gives false here, so no question is asked about
  // it; whether it can be written is tested later by doInstall_Begin.
  return !ec && it != std::filesystem::directory_iterator();
}

}  // namespace

bool isUsableSuggestion(const std::string &folder) {
  if (trimStr(folder).empty()) return false;
  // The compared text has seven characters, hence the 7; a shorter folder simply compares unequal.
  return upperStr(folder.substr(0, 7)) != "S:\\APPS";
}

std::string programFilesButtonFolder(const TInstallOptions &options) { return allUsersProgramFolder(options.appName); }

std::string userProfileButtonFolder(const TInstallOptions &options) { return thisUserProgramFolder(options.appName); }

std::string initialInstallFolder(const TInstallOptions &options) {
  if (isUsableSuggestion(suggestedInstallFolder)) return withSlash(suggestedInstallFolder);
  return runningAsRoot() ? programFilesButtonFolder(options) : userProfileButtonFolder(options);
}

std::string chosenInstallFolder(const std::string &chosen, const std::string &appName) {
  std::string folder = withSlash(chosen);
  if (folder.empty()) return folder;
  // The name may occur anywhere and its case counts: with the name "Abc", "/opt/Abc2/" stays as it
  // is, while "/opt/abc/" becomes "/opt/abc/Abc/".
  if (!appName.empty() && folder.find(appName) == std::string::npos) folder += appName + "/";
  return folder;
}

std::string installFormCaption(const TInstallOptions &options) {
  std::string caption = tr("Programm installieren");
  if (!options.displayName.empty()) caption += ": " + options.displayName;
  if (!options.version.empty()) caption += " (" + options.version + ")";
  std::string out = " " + caption;
  while (!out.empty() && static_cast<unsigned char>(out.back()) <= ' ') out.pop_back();
  return out;
}

void doFullInstall(TResultRec &result, TInstallOptions *options, TInstallOrderRec *order) {
  initResultRec(result);
  result.where = "doFullInstall()";
  if (!options || !order) {
    result.code = rParametersErr;
    return;
  }
  // The destination ends with "/", so a letter is added to make it a file path that can be tested.
  if (!isValidFilePath(order->DestPath8 + "x")) {
    result.code = rInvalidFilename;
    return;
  }
  TInstall installer(options, order);
  doInstall_Begin(&installer, result, true);
  // Codes up to rOk count as success. The second step needs the same installer, which already
  // holds the folders made by the first.
  if (result.code <= rOk) doInstall_Finish(&installer, result, true);
}

TInstallFormOutcome installFormOk(TInstallOptions &options, TInstallOrderRec &order, const std::string &pathText) {
  TUiHooks &ui = uiHooks();
  std::string folder = toSystemPath(trimStr(pathText));
  if (!isAbsolutePath(folder) || hasDriveOrUncPrefix(folder)) {
    ui.showMessage(TMsgKind::Error, "", tr("Der Pfad ist ungültig"));
    return ifStayOnPath;
  }
  folder = withSlash(folder);
  if (fileExistsA(folder + "Data.qda")) {
    ui.showMessage(TMsgKind::Error, "", tr("Der Ordner enthält bereits Dateien, die keine Programmdateien sind."));
    return ifStayOnPath;
  }
  // This test comes before the one for a folder in use: an existing installation is not empty
  // either, and would otherwise get the wrong question.
  if (fileExistsA(folder + "System/Languages/Vaultra.lng") || fileExistsA(folder + "System/Vaultra.lng")) {
    std::string question;
    for (int id = 130; id <= 135; ++id) question += (id > 130 ? "\r" : "") + getPhraseByIDCR(id);
    if (ui.askQuestion(TMsgKind::Confirmation, "", question, {mrYes, mrCancel}, mrCancel) != mrYes) return ifStay;
  } else if (folderHoldsEntries(folder)) {
    // Another program's or the person's folder: its files stay, but the
    // person decides whether the program goes in among them.
    std::string question = translateText(
        "Der Ordner ist nicht leer und enthält keine Vaultra-Installation:#13#%1#13#Seine Dateien bleiben "
        "erhalten. Gleichnamige Dateien werden durch Programmdateien ersetzt und beim Deinstallieren "
        "entfernt.#13#Trotzdem in diesen Ordner installieren?",
        lngGerman).text;
    replaceLineBreakMarks(question, "\r");
    replacePlaceholders(question, folder);
    if (ui.askQuestion(TMsgKind::Warning, "", question, {mrYes, mrCancel}, mrCancel) != mrYes) return ifStayOnPath;
  }
  // Set only once the questions are answered, so a cancelled dialog leaves the order's folder
  // unchanged.
  order.DestPath8 = folder;
  // Rights first: nothing is written for an install that cannot finish.
  TResultRec rights;
  checkInstallRights(rights, order);
  if (rights.code > rOk) {
    ui.showMessage(TMsgKind::Error, "", rights.detail.empty() ? getResultMessage(rights) : rights.detail);
    return ifStayOnPath;
  }
  ui.beginWait(tr("Bitte warten"), false);
  ui.processMessages();
  TResultRec result;
  doFullInstall(result, &options, &order);
  ui.endWait();
  if (result.code <= rOk) {
    // A started program got the completion text as an argument from restartAfterInstall; showing
    // it here too would give it twice.
    if (!options.started) {
      std::string text;
      buildInstalledMessage(text, false);
      ui.showMessage(TMsgKind::Information, "", text);
    }
    return ifClosedOk;
  }
  std::string text = getPhraseByIDCR(75) + "\r" + getPhraseByIDCR(76) + "\r\r" + getResultMessage(result);
  // The result message may already contain the detail, which is then not repeated.
  if (!result.detail.empty() && text.find(result.detail) == std::string::npos) text += "\r" + result.detail;
  ui.showMessage(TMsgKind::Error, "", text);
  return ifStay;
}
