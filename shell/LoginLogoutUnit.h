#pragma once
// The working cycle of the main window: reading the settings that steer it,
// the login screen with its tenant choice, opening the chosen tenant's
// database, the steps after a successful login, and the logout that closes
// everything and returns to the login screen or ends the program.

#include <functional>
#include <string>

// ---- Settings read at start, at each database opening and at login ----
extern bool sigPadEnabled;         // "SigPad" other than "0"
extern bool installMenuFlag;       // "Menu.Install" other than "0"
extern std::string importPathSetting;  // "ImportPath": default folder of the import windows

// The program store's keys (at start, and by the deadline check).
void readProgramSettings();

// Called by the login page when a tenant was chosen; set before the login
// page prepares itself.
extern std::function<void()> onMandantChosen;
