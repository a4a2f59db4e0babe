#include "base/ProgressShareUnit.h"

#include <algorithm>

TProgressShare::TProgressShare(long long from, long long to, long long maximum)
    : from_(from), to_(std::max(from, to)), maximum_(maximum) {}

void TProgressShare::progress(const std::string &text, long long position, long long maximum) {
  // A step of unknown length keeps the bar at the step's start.
  long long at = from_;
  if (maximum > 0) {
    const long double part = static_cast<long double>(std::clamp(position, 0LL, maximum)) / maximum;
    at = from_ + static_cast<long long>(part * static_cast<long double>(to_ - from_));
  }
  before().progress(text, at, maximum_);
}
