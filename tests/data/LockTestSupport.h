#pragma once
// Starting AccessProtectHelper as a second workstation, with its stdin and
// stdout connected to the test.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

struct TLockHelper : TChildProcess {
  bool start(const std::vector<std::string> &args) { return TChildProcess::start("AccessProtectHelper", args); }
};

// Two helpers started with a command that answers "ready", waits for "go",
// does its rounds and answers "done": both are let go at once, so that their
// work overlaps, and must then end cleanly.
inline void runBothAtOnce(TLockHelper &a, TLockHelper &b) {
  ASSERT_EQ(a.readLine(), "ready");
  ASSERT_EQ(b.readLine(), "ready");
  ASSERT_EQ(write(a.toChild, "go\n", 3), 3);
  ASSERT_EQ(write(b.toChild, "go\n", 3), 3);
  EXPECT_EQ(a.readLine(), "done");
  EXPECT_EQ(b.readLine(), "done");
  EXPECT_EQ(a.finish(), 0);
  EXPECT_EQ(b.finish(), 0);
}
