#pragma once
// Shows internal diagnostic texts of other units ("Date error: Year 1700").

#include <string>

// The unit's global diagnostic flag text, "gDebug:OFF" followed by CR.
extern std::string gDebugFlagText;

// Shows the text in a plain box with an OK button.
void showDebugMessage(const std::string &text);
