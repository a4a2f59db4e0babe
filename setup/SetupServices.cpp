/*
 * Defines the five setup hooks, each null until assigned, so callers must test before calling.
 */
#include "setup/SetupServices.h"

bool (*buildSetupFileHook)() = nullptr;
bool (*runUninstallJobHook)() = nullptr;
bool (*doInstallByCommandLineHook)(TResultRec &result, bool &restarted) = nullptr;
bool (*showInstallWindowHook)(const std::string &presetFolder) = nullptr;
void (*installVtTEMPHook)(TResultRec &result) = nullptr;
