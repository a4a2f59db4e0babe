/*
 * Forwards diagnostic texts to uiHooks() and defines one global flag string.
 */
#include "base/DebugFlagUnit.h"

#include "base/UiHooks.h"

std::string gDebugFlagText = "gDebug:OFF\r";

void showDebugMessage(const std::string &text) { uiHooks().showMessage(TMsgKind::Custom, "", text); }
