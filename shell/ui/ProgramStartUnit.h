#pragma once
// What the main program does before its first window and after its last:
// the program environment, the Qt form of the user-interface hooks, the
// shipped language file and the start-up and finish of the core units.

#include <string>

// Sets the language in force: the "Lng" setting when it names a language of
// the loaded files (a code such as "DE" or "EN"), else the default choice
// (the user's language when a file has it, else English).
void chooseProgramLanguage();

// Everything before the main window; needs the QApplication.
void startProgram();
// Everything after the message loop.
void finishProgram();
