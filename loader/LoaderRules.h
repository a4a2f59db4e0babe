#pragma once
// The start loader's rules, apart from its window: which parameters it
// reads, what it hands on to the main program, how long the "wait" delay is
// and when the splash may close.

#include <cstdint>
#include <string>
#include <vector>

class TPgmParams;

// The loader's end point; also the name by which the main program finds it.
inline constexpr const char *kLoaderEndpoint = "TVaultraLoaderForm";
// The splash stays at least this long after the form was made.
inline constexpr int64_t kMinSplashMs = 1200;
inline constexpr int kWaitStepMs = 250;
inline constexpr int kMaxWaitSeconds = 10;
// The codes of the messages between the programs.
inline constexpr uint64_t kCodeMainProgramUp = 1;
inline constexpr uint64_t kCodeComeToFront = 2;

// "multistart" present, or "fn" with a value: the test for a running main
// program is skipped.
bool skipsHandOverTest(const TPgmParams &params);
// The global atom "QuelmVaultraApp" that the test asks for first: the main
// program never registers it, so there is never a running program to hand
// over to; the main program's own single-instance hand-over decides.
bool mainProgramAtomExists();
// Removes every "wait" item and gives the number of 250 ms steps to wait:
// 4 per second of its value, at most 10 seconds; 0 for no item, no value,
// 0 or a value that is no number.
int handleWaitParam(TPgmParams &params);
// The main program's arguments: the remaining items in their order, each
// whole (no quotes added), empty ones left out.
std::vector<std::string> mainProgramArguments(const TPgmParams &params);
// The main program beside the loader: <folder of loaderFile>/vaultra.
std::string mainProgramPath(const std::string &loaderFile);
// How long the loader still waits after the main program's signal, elapsed
// ms after the form was made: 0 (end at once) at 1200 or more, else the
// rest of the 1200 ms. Elapsed time comes from a monotonic clock, so it is
// never negative; a negative one ends at once.
int64_t terminateDelayMs(int64_t elapsedMs);
// Milliseconds of a monotonic clock (never jumps, no midnight).
int64_t monotonicMs();
