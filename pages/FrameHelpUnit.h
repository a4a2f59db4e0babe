#pragma once
// The help page without a window: which help file it shows. The help
// address buffer remembers the page last asked for; without one the help
// folder's "index.html" of the user's language is shown, found under any
// spelling of its name. The window half is pages/ui/FrameHelpUnitUi
// (TFrameHelp), which keeps one viewer for the program's run.

#include <string>

// The help folder's file of that name, found case-insensitively; the path
// in its own spelling when it exists, else the name in the folder.
std::string findHelpFile(const std::string &folder, const std::string &name);
// The file to show: the buffered address when there is one, else the
// language's start page.
std::string helpPageToShow(const std::string &bufferedAddress);
