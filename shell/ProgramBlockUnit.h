#pragma once
// The program block's decisions that need no window: which job a start
// does, the time-travel switch, loading the shipped language file, the
// uninstall and install-order jobs, and the language switch.
//
// A start does exactly one job, chosen from the command line in this order
// of precedence (each ends the process where it applies):
//   "MakeSetup" set                    build a setup file
//   "action" = uninstall (any case)    uninstall
//   another instance listens           hand over to it (silently end with
//     (unless "multistart")            "remind")
//   "DeadlineCheck" set                the window-less deadline check
//   "action" = "install.cs" exactly    the install order of "install.cs"
//     and "install.cs" has a value
//   "remind"                           end
//   otherwise                          the interactive program
// The "wait" switch is honoured before any of them.

#include <cstdint>
#include <functional>
#include <string>

class TPgmParams;

enum TStartJob : int32_t {
  sjMakeSetup = 0,
  sjUninstall = 1,
  sjEndSilently = 2,  // another instance runs and this is a "remind" start
  sjHandOver = 3,
  sjDeadlineCheck = 4,
  sjInstallOrder = 5,
  sjRemindEnd = 6,    // "remind" without a running instance
  sjInteractive = 7,
};

// The job of a start. instanceRunning is asked only when the choice
// depends on it (no "multistart").
TStartJob chooseStartJob(const TPgmParams &params, bool remind, const std::function<bool()> &instanceRunning);
// The name of a job for messages and logs ("MakeSetup", "interactive" ...).
const char *startJobName(TStartJob job);

// Whether a running instance was found at the single-instance check.
extern bool runningInstanceWindow;

// From "timetravel" with a value: time-travel mode and read-only mode on,
// the moment read from at most 15 characters of base-32 text. Without a
// value nothing changes.
void readTimeTravelSwitch(const TPgmParams &params);

// "System/Languages/Vaultra.lng": the program file's own copy (section
// "MiscSysFiles"), else the file in the program folder, else the file in the
// second program folder (the system folder) when that differs. True when
// one was loaded.
bool loadProgramLanguageFile();
// Loads the language file unless one is loaded. False (after the program-
// files-missing message, the loader's splash closed first) when none can
// be; the caller then ends the process.
bool ensureLanguageLoaded();

// The jobs that need the setup side. Each says so and answers false when
// this build has no setup side yet (a job that did not run never counts as
// done).
// MakeSetup: builds the setup file; true when written.
bool runMakeSetup();
// The uninstall dialog and job: nothing (true) without an install log in
// the second program folder; else asks, and on Yes runs the job.
bool runUninstall();
// True when this start was an install order (the caller then ends the
// process); ok tells whether the order succeeded.
bool installByCommandLine(const TPgmParams &params, bool &ok);

// The text shown when a function of the setup side is missing from this build.
std::string setupNotBuiltText(const std::string &function);

// Switches the program's language (0: the default language): sets it with
// English as fallback when a language file is loaded, renews the core's
// translated texts and lets the windows re-caption themselves (hook). True
// when a language was set.
bool setProgramLanguage(uint8_t language);
// Installed by the main window: re-captions tabs, menus and pages after a
// language switch. Null in window-less runs.
extern void (*programLanguageChangedHook)();
// Installed at the program's start: the toolkit's own texts (standard
// buttons, file dialogs, edit menus) follow the program's language. Called
// when the language file is first loaded (the setup jobs show windows
// without the main window) and at every language switch, before
// programLanguageChangedHook. Without windows it does nothing.
extern bool (*toolkitLanguageHook)(uint8_t language);
// Switches to the language of the language table's row and stores its code
// as "Lng" in the program settings; false when it is no known language or
// the switch failed. A code that could not be written to the program's
// settings file is told with the file's name (the switch holds for this run).
bool chooseLanguageByCode(const std::string &code);
