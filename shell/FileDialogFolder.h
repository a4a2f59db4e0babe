#pragma once
// Where a file or folder dialog opens. A dialog left without a folder opens
// in the process's working folder, which for a program started from the
// desktop is "/"; every dialog therefore gets a folder from this rule.

#include <string>

// The folder to open a dialog in for a proposed path: the path itself when it
// is an existing folder, else its folder part when that exists (both
// separators count; a relative path counts as none), else the person's documents folder, else the home
// folder; "" when none of them exists. The result carries no trailing "/"
// (except for "/" itself).
std::string fileDialogStartFolder(const std::string &path);
