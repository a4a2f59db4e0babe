#pragma once
// The hooks by which the setup layer serves the layers below it.
//
// The record layer cannot call into setup (setup sits above it), so where it
// needs a setup service it calls a hook that stays empty until the program
// installs the setup routine at start-up. startUpSetupHooks does that for
// every such hook; the program calls it once, before the first data folder
// is opened. Tests that need no program-file sections simply do not call it.
//
// Installed:
//  - sysFileSectionReader (data/ListFieldsUnit.h): the program file's own
//    copy of a system file, read from its packed file-list section
//    (extractSysFileFromSection).
//  - the program block's setup services (setup/SetupServices.h): building
//    the setup file, the uninstall job, the install order of the command
//    line and the start-up extraction; and the install steps' extractor.
//    The install window's hook is a window's: setup/ui sets it
//    (startUpInstallWindowHook).
//
// The two routines are inline on purpose: the setup library is linked
// without the record layer, so the reference to the record layer's hook must
// sit in the program's own object, where both libraries are linked after it.

#include "data/ListFieldsUnit.h"
#include "setup/InstallUnit.h"
#include "setup/SelfLoadSectionsUnit.h"
#include "setup/SetupBuilder.h"
#include "setup/SetupServices.h"

inline void startUpSetupHooks() {
  sysFileSectionReader = extractSysFileFromSection;
  startUpInstallUnit();
  buildSetupFileHook = makeSetup;
  runUninstallJobHook = runUninstallJob;
  doInstallByCommandLineHook = runInstallByCommandLine;
  installVtTEMPHook = [](TResultRec &result) { installVtTEMP(result); };
}

// Empties the hooks again (program end, tests).
inline void finishSetupHooks() {
  if (sysFileSectionReader == extractSysFileFromSection) sysFileSectionReader = nullptr;
  buildSetupFileHook = nullptr;
  runUninstallJobHook = nullptr;
  doInstallByCommandLineHook = nullptr;
  installVtTEMPHook = nullptr;
  showInstallWindowHook = nullptr;
  installFilesExtractor = nullptr;
}
