// The main program. The pages of the main window and the windows that live
// on it come from their own parts of the program, installed here.
#include "documents/ui/DocumentsServicesUi.h"
#include "exchange/ui/ImportUnitUi.h"
#include "handover/ui/HandoverShellUi.h"
#include "pages/ui/FrameLoginUnitUi.h"
#include "pages/ui/RecordPagesUi.h"
#include "shell/ui/ProgramStartUnit.h"
#include "shell/ui/Unit1.h"
#include "tools/ui/ToolsWindowsUi.h"

int main(int argc, char **argv) {
  pageFactories[tabLogin] = createFrameLogin;
  installExchangeWindowHooks();
  installHandoverWindows();
  installToolsWindows(nullptr);
  mainWindowInstallers.push_back(installDocuments);
  installDocumentsForProgram();
  installRecordPages();
  return programMain(argc, argv);
}
