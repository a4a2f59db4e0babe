#pragma once
// Failure sweeps: an operation is run again and again with the n-th counted
// file call failing, once and then from that call on, for n = 1, 2, … until
// a run meets no failure, so every step of it is seen failing.

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "platform/Files.h"

// Every snapshot save failing from now on, at its backup step, as on a full
// disk: set it with fsSetFaultPlan while it lives.
inline TFsFaultPlan everySnapshotSaveFails() {
  TFsFaultPlan plan;
  plan.steps = fsStepLink;
  plan.failAt = 1;
  plan.persist = true;
  plan.err = EIO;
  return plan;
}

// For each plan: prepare(n) without a plan, attempt() under it (counting
// the calls of the kinds in `steps`; failures alternate between EIO and
// ENOSPC), then check() with the plan gone. n stops below `limit`.
inline void sweepFileFailures(unsigned steps, int limit, const std::function<void(int step)> &prepare,
                              const std::function<void()> &attempt, const std::function<void()> &check) {
  for (const bool persist : {false, true}) {
    bool metNoFailure = false;
    for (int step = 1; step < limit && !metNoFailure; ++step) {
      SCOPED_TRACE("step " + std::to_string(step) + (persist ? " persist" : " once"));
      prepare(step);
      TFsFaultPlan plan;
      plan.failAt = step;
      plan.persist = persist;
      plan.steps = steps;
      plan.err = step % 2 ? EIO : ENOSPC;
      TFsFaultPlan *previous = fsSetFaultPlan(&plan);
      attempt();
      fsSetFaultPlan(previous);
      metNoFailure = plan.hits == 0;
      check();
    }
    EXPECT_TRUE(metNoFailure) << "the operation never ran through";
  }
}
