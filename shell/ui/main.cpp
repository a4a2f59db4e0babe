// The main program. The pages of the main window come from their own parts
// of the program, which install their makers here.
#include "exchange/ui/ImportUnitUi.h"
#include "handover/ui/HandoverShellUi.h"
#include "pages/ui/FrameLoginUnitUi.h"
#include "shell/ui/ProgramStartUnit.h"
#include "shell/ui/Unit1.h"
#include "tools/ui/ToolsWindowsUi.h"

int main(int argc, char **argv) {
  pageFactories[tabLogin] = createFrameLogin;
  installExchangeWindowHooks();
  installHandoverWindows();
  installToolsWindows(nullptr);
  return programMain(argc, argv);
}
