#pragma once
// Opening a file, folder or link with the desktop's program (xdg-open), and
// telling the person when nothing could open it: the opener missing, or the
// opener ending with a failure (no program for the kind of file, a file
// that is not there). The opener runs without a shell, with the target as
// its one argument.

#include <cstdint>
#include <string>

enum TOpenAnswer : uint8_t {
  oaOpened = 0,     // the opener took the target (ended well, or still runs)
  oaNoOpener = 1,   // no opener could be started
  oaOpenerFailed = 2,  // the opener ended with an exit code other than 0
};

// Starts the opener and waits up to waitMs, letting events through, for its
// answer; an opener that still runs then has handed the target on (some
// stay until the program they started ends). exitCode: the opener's code
// when it failed, else 0.
TOpenAnswer openWithDesktop(const std::string &target, int32_t waitMs, int32_t &exitCode);

// The reason shown for an answer (empty for oaOpened).
std::string openFailureText(TOpenAnswer answer, int32_t exitCode);

// Opens the target; when that fails an error box names the target and the
// reason. True when it was opened. An opener still running after the wait
// is watched on: tellLateOpenerFailures tells its failure when it ends so.
bool openDocumentOrTell(const std::string &target);

// The same error box for each opener of openDocumentOrTell that has ended
// with a failure since; the window program calls it while it waits for
// events (about every second).
void tellLateOpenerFailures();
