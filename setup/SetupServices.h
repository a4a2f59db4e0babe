#pragma once
// What the program block and the main window ask of the setup side: build a
// setup file, uninstall, run an install order from the command line, show
// the install window and, in a setup copy of the program, extract the
// install files at start. Each is a routine variable that the setup layer
// fills at start-up (setup/SetupHooksUnit.h); until it is filled, callers
// say that the function is not available in this build and the job ends as
// a failure (never reported as done).

#include <string>

#include "base/ErrorUnit.h"

// Builds the setup file from the program folder's files; true when written.
extern bool (*buildSetupFileHook)();
// Fills the install identity record and runs the uninstall job recorded in
// "System/install.log" of the second program folder (the caller has asked
// the person first); true when it ran.
extern bool (*runUninstallJobHook)();
// Fills the install identity record and runs the install order of the
// parameter "install.cs": result filled (code 9 or lower is success);
// restarted set when the installed program was started with a message to
// show. True when an order was run.
extern bool (*doInstallByCommandLineHook)(TResultRec &result, bool &restarted);
// The install window, the install folder preset (may be ''); true when the
// program was installed.
extern bool (*showInstallWindowHook)(const std::string &presetFolder);
// Extracts the program's install files into a temporary program folder and
// makes it the second program folder; result filled.
extern void (*installVtTEMPHook)(TResultRec &result);
