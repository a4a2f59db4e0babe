#pragma once
// The working cycle of the main window: reading the settings that steer it,
// the login screen with its tenant choice, opening the chosen tenant's
// database, the steps after a successful login, and the logout that closes
// everything and returns to the login screen or ends the program.
//
// Login screen (tabs hidden but Login and Help, menu attached) -> database
// open (tenant chosen, or the single database) -> logged in (afterLogin has
// run) -> logout -> login screen again, or the program ends. A forced logout
// (the computer is about to sleep) never asks. Where no database may be
// written (time travel, a read-only copy) the logout ends the program.
//
// The main window is reached through TMainWindowAccess (MainWindowUnit.h),
// the pages through the page variables and hooks of PageFramesUnit.h.

#include <functional>
#include <string>

// ---- Settings read at start, at each database opening and at login ----
extern bool installMenuFlag;           // "Menu.Install" other than "0"
extern std::string importPathSetting;  // "ImportPath": default folder of the import windows
extern bool backupFlag;                // "BackupInterval" a whole number other than 0 (stays on)
extern bool alternativeBlocking;       // "AltBlocking" = "1"
extern std::string planViewSetting;    // "PlanView" of the user

// The program store's keys (at start, and by the deadline check).
void readProgramSettings();
// The data folder's keys (when a database is opened).
void readDataFolderSettings();
// The logged-in user's view settings (at login).
void readUserViewSettings();

// The database opened last was made by that opening (an empty file got its
// header lines); the login after it prepares the new database.
extern bool databaseJustCreated;

// Called by the login page when a tenant was chosen; set before the login
// page prepares itself.
extern std::function<void()> onMandantChosen;

// The caption of the main window and the application's title.
void updateWindowCaption();
// Back to the login page; initial at the first showing (takes "Lng").
void showLoginScreen(bool initial);
void onTenantChosen();
void openTenantDatabase();
// The login page's after-login handler.
void afterLogin();
// False when a page still edits (not forced); the program may end instead of
// returning to the login screen. A forced logout that comes while an import
// runs (it pumps messages, so the logout arrives from inside it) asks the
// import to stop after its current row and returns false: the caller logs
// out again once importRunning() (exchange/ImportCommon) is false.
bool logout(bool forced);
// The exit code the program ends with once its message loop has ended: 1
// after an "autoImport" start whose import failed, else 0.
extern int programExitCode;

// Pads the tab view flags: "1" until 4 characters, then "0" until 6.
std::string paddedViewTabText(const std::string &text);
// Whether the user sees the Transfer tab: not when the issue and the return
// right are both exactly "no" (1), nor in read-only mode.
bool transferTabAllowed();
// The network note's condition: the program runs from a network share and
// the data folder lies on a local fixed disk.
bool networkNoteApplies(const std::string &programFolder, const std::string &dataFolder);
// This instance was started by another instance of ours to show a database
// (a one-time login file on the command line): it only reads.
bool startedAsView();
