#pragma once
// One bar over a work made of several steps, each reporting on its own scale.

#include <string>
#include <vector>

#include "base/UiHooks.h"

// One step of a longer work that shows one bar: while it lives, the progress
// the step reports on its own scale goes on to the hooks installed before as
// the part from..to of the whole work's maximum; everything else passes
// through unchanged. A step that reports nothing leaves the bar where it is.
class TProgressShare : public TPassingUiHooks {
 public:
  TProgressShare(long long from, long long to, long long maximum);

  void progress(const std::string &text, long long position, long long maximum) override;

 private:
  long long from_, to_, maximum_;
};
