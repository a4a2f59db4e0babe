/*
 * Works out the loader's decisions from parameters, paths and times, without touching its window.
 * handleWaitParam changes the parameters, so it must run before mainProgramArguments, or "wait"
 * would reach the main program.
 */
#include "loader/LoaderRules.h"

#include <charconv>
#include <chrono>

#include "base/BasicsUnit.h"
#include "base/ParamsUnit.h"

bool skipsHandOverTest(const TPgmParams &params) {
  std::string value;
  if (params.findParam("multistart", value) > 0) return true;
  return params.findParam("fn", value) > 0 && !value.empty();
}

bool mainProgramAtomExists() { return false; }

int handleWaitParam(TPgmParams &params) {
  std::string value;
  int seconds = 0;
  bool first = true;
  while (params.findParam("wait", value) > 0) {
    if (first) {
      const std::string text = trimStr(value);
      int number = 0;
      // The whole text must be a number: "5s" or a value too large for int leaves 0. Only the
      // first item counts; later ones are just removed.
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
      if (error == std::errc() && end == text.data() + text.size()) seconds = number;
      first = false;
    }
    params.deleteParam("wait");
  }
  if (seconds <= 0) return 0;
  // "3" gives 3 * 4 = 12 steps, "60" is cut to 10 and gives 40.
  return std::min(seconds, kMaxWaitSeconds) * (1000 / kWaitStepMs);
}

std::vector<std::string> mainProgramArguments(const TPgmParams &params) {
  std::vector<std::string> out;
  for (const std::string &item : params.items())
    if (!item.empty()) out.push_back(item);
  return out;
}

std::string mainProgramPath(const std::string &loaderFile) {
  // "/a/b/loader" gives "/a/b/vaultra", a bare "loader" gives "./vaultra".
  const size_t slash = loaderFile.find_last_of('/');
  return (slash == std::string::npos ? std::string("./") : loaderFile.substr(0, slash + 1)) + "vaultra";
}

int64_t terminateDelayMs(int64_t elapsedMs) {
  if (elapsedMs < 0 || elapsedMs >= kMinSplashMs) return 0;
  // 500 ms elapsed leave 700.
  return kMinSplashMs - elapsedMs;
}

int64_t monotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
