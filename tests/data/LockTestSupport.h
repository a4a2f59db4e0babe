#pragma once
// Starting AccessProtectHelper as a second workstation, with its stdin and
// stdout connected to the test.

#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

struct TLockHelper : TChildProcess {
  bool start(const std::vector<std::string> &args) { return TChildProcess::start("AccessProtectHelper", args); }
};
