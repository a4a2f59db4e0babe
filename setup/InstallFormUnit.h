#pragma once
// The install dialog's rules, without the window (setup/ui/InstallFormUnitUi
// shows it): the folders its buttons propose, the checks of its OK button
// and the installation it then runs.
//
// Folders: "in Ordner "Programme"" proposes /opt/Quelm/Vaultra/ (all users,
// root only), "ins Benutzerprofil" $XDG_DATA_HOME/Quelm/Vaultra/ (this
// user). Without root the dialog starts with this user's folder and "this
// user"; an all-users install or a folder the user cannot write is refused
// with a message that says how to get the rights (run the setup with sudo),
// and the dialog stays open. Nothing ever asks for rights: a failed install
// is reported, never handed to a second start (which would run as the same
// user and could do no better).

#include <string>

#include "base/ErrorUnit.h"
#include "setup/InstallUnit.h"

// A folder proposed by the caller (the folder of an earlier installation).
extern std::string suggestedInstallFolder;

// The folder the dialog opens with: the usable suggestion, else the
// programs folder as root and this user's folder otherwise (with "/").
std::string initialInstallFolder(const TInstallOptions &options);
// False for a suggestion that must not be used (empty, or beginning with
// "S:\APPS", which names the maker's own build machines).
bool isUsableSuggestion(const std::string &folder);
// The folders of the two buttons.
std::string programFilesButtonFolder(const TInstallOptions &options);
std::string userProfileButtonFolder(const TInstallOptions &options);
// A folder chosen in the folder dialog, with "/" and the application name
// appended unless the name occurs in it already.
std::string chosenInstallFolder(const std::string &chosen, const std::string &appName);

// What the OK button leads to.
enum TInstallFormOutcome : int {
  ifStay = 0,        // the dialog stays open (a message was shown, or the person cancelled)
  ifStayOnPath = 1,  // stays open, focus to the path (the path was refused)
  ifClosedOk = 2,    // installed: the dialog closes with OK
};

// The OK button without the window. order carries the options of the check
// boxes; its DestPath8 is set from pathText. Messages, the overwrite
// question (a folder with the program's language file) and the warning
// before installing into another folder that is not empty go through the
// hooks of base/UiHooks.h; the wait panel is shown while the installation
// runs.
TInstallFormOutcome installFormOk(TInstallOptions &options, TInstallOrderRec &order, const std::string &pathText);

// Writes the installation: doInstall_Begin and, on success, doInstall_Finish.
void doFullInstall(TResultRec &result, TInstallOptions *options, TInstallOrderRec *order);

// The dialog's caption: " Programm installieren: Vaultra (2026-05)".
std::string installFormCaption(const TInstallOptions &options);
