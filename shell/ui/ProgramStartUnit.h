#pragma once
// The program block: the start-up of the units, the job this start does
// (shell/ProgramBlockUnit chooses it) and, for the interactive start, the
// main window and its message loop; the end of the units afterwards.
//
// Without a display, the window-less jobs (deadline check, setup jobs, hand
// over, remind) run with the console's hooks, and the interactive start
// says that it needs a display and ends with exit code 1.

// Runs one start of the program; the process's exit code.
int programMain(int argc, char **argv);

// Whether a display can be reached (a window system, or a Qt platform
// chosen explicitly).
bool displayAvailable();

// The start-up and the end of the units, for the program and for tests that
// run the main window.
void startProgramUnits();
void finishProgramUnits();
// The Qt forms of the hooks, the window seam and the end-point watch
// (needs the QApplication).
void installQtSeams();
