/*
 * Starts every child before reading from the first, so that they can overlap, and returns the
 * results in the order of the argument lists.
 */
#pragma once
// Runs several DataWorkstationHelper processes at once and collects what
// each printed.

#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

struct THelperRun {
  std::string output;
  // Stays -1 until finish() has delivered the real code.
  int exitCode = -1;
};

inline std::vector<THelperRun> runHelpersTogether(const std::vector<std::vector<std::string>> &argLists) {
  std::vector<TChildProcess> children(argLists.size());
  for (size_t i = 0; i < children.size(); ++i) children[i].start("DataWorkstationHelper", argLists[i]);
  std::vector<THelperRun> results(children.size());
  for (size_t i = 0; i < children.size(); ++i) {
    results[i].output = children[i].readAll();
    results[i].exitCode = children[i].finish();
  }
  return results;
}
