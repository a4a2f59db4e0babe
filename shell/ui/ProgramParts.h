#pragma once
// The parts of the program that its main() installs before the main window
// exists: the pages and the windows that come from their own subsystems.
// Header-only and kept beside main.cpp: it reaches above the shell, so only
// the program and tests that start the whole program include it.

#include "documents/ui/DocumentsServicesUi.h"
#include "exchange/ui/ImportUnitUi.h"
#include "handover/ui/HandoverShellUi.h"
#include "pages/ui/FrameLoginUnitUi.h"
#include "pages/ui/RecordPagesUi.h"
#include "shell/ui/Unit1.h"
#include "tools/ui/ToolsWindowsUi.h"

inline void installProgramParts() {
  pageFactories[tabLogin] = createFrameLogin;
  installExchangeWindowHooks();
  installHandoverWindows();
  installToolsWindows(nullptr);
  mainWindowInstallers.push_back(installDocuments);
  installDocumentsForProgram();
  installRecordPages();
}
