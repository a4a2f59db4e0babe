#include "data/OpenDocumentUnit.h"

#include <chrono>
#include <vector>

#include "base/LngUnit.h"
#include "base/UiHooks.h"
#include "platform/Process.h"

namespace {

std::string german(const std::string &text) { return translateText(text, lngGerman).text; }

// Long enough for an opener that fails to say so, short enough that a
// person hardly waits for one that hands the file on and stays.
constexpr int32_t kOpenerWaitMs = 2500;
// How long an opener still running after that wait is watched for a late
// failure (a slow start under load). One ending later is the end of the
// program it handed the file to, which says nothing about the opening.
constexpr int32_t kOpenerWatchMs = 60000;

using TClock = std::chrono::steady_clock;

struct TRunningOpener {
  pid_t pid;
  std::string target;
  TClock::time_point started;
};

std::vector<TRunningOpener> &runningOpeners() {
  static std::vector<TRunningOpener> openers;
  return openers;
}

TOpenAnswer answerOfExitCode(int code, int32_t &exitCode) {
  // -1: ended without a code known here.
  if (code == 0 || code == -1) return oaOpened;
  // 127: what it would run was not there.
  if (code == 127) return oaNoOpener;
  exitCode = code;
  return oaOpenerFailed;
}

void tellNotOpened(const std::string &target, TOpenAnswer answer, int32_t exitCode) {
  const std::string reason = openFailureText(answer, exitCode);
  uiHooks().showMessage(TMsgKind::Error, "", german("Konnte nicht geöffnet werden:") + "\r" + target + "\r" + reason);
}

TOpenAnswer openWithDesktop(const std::string &target, int32_t waitMs, int32_t &exitCode, pid_t *stillRunning) {
  exitCode = 0;
  if (stillRunning) *stillRunning = -1;
  if (target.empty()) return oaOpenerFailed;
  // A name starting with "-" would be read as an option of the opener.
  const std::string arg = target[0] == '-' ? "./" + target : target;
  const std::string opener = findProgramInPath("xdg-open");
  if (opener.empty()) return oaNoOpener;
  const TProcessResult started = startProcess(opener, {arg});
  if (!started.started) return oaNoOpener;
  // Watched from the start: the reaping while events run keeps its code.
  watchChild(started.pid);
  const auto begin = TClock::now();
  for (;;) {
    int code = -1;
    if (waitForProcess(started.pid, 50, code) || watchedChildEnded(started.pid, code)) {
      unwatchChild(started.pid);
      return answerOfExitCode(code, exitCode);
    }
    uiHooks().processMessages();
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - begin).count();
    if (waited >= waitMs) {
      // Still running: it has handed the target on, or is slow to fail.
      if (stillRunning)
        *stillRunning = started.pid;
      else
        unwatchChild(started.pid);
      return oaOpened;
    }
  }
}

}  // namespace

TOpenAnswer openWithDesktop(const std::string &target, int32_t waitMs, int32_t &exitCode) {
  return openWithDesktop(target, waitMs, exitCode, nullptr);
}

std::string openFailureText(TOpenAnswer answer, int32_t exitCode) {
  switch (answer) {
    case oaOpened: return "";
    case oaNoOpener: return german("Es ist kein Programm zum Öffnen installiert (xdg-open fehlt).");
    case oaOpenerFailed: break;
  }
  // The opener's own codes: 2 a file that is not there, 3 no program found
  // for it, 4 the program failed.
  if (exitCode == 2) return german("Die Datei ist nicht vorhanden.");
  if (exitCode == 3 || exitCode == 4) return german("Für diese Art von Datei ist kein Programm eingerichtet.");
  std::string text = german("Das Öffnen ist fehlgeschlagen (Fehlercode %1).");
  replacePlaceholders(text, std::to_string(exitCode));
  return text;
}

bool openDocumentOrTell(const std::string &target) {
  int32_t exitCode = 0;
  pid_t running = -1;
  const TOpenAnswer answer = openWithDesktop(target, kOpenerWaitMs, exitCode, &running);
  if (answer == oaOpened) {
    if (running > 0) runningOpeners().push_back({running, target, TClock::now()});
    return true;
  }
  tellNotOpened(target, answer, exitCode);
  return false;
}

void tellLateOpenerFailures() {
  static bool telling = false;
  if (telling) return;  // a box of this is open (its events run here)
  struct TFailure {
    std::string target;
    TOpenAnswer answer;
    int32_t exitCode;
  };
  std::vector<TFailure> failures;
  auto &openers = runningOpeners();
  const auto now = TClock::now();
  for (auto it = openers.begin(); it != openers.end();) {
    int code = -1;
    if (watchedChildEnded(it->pid, code)) {
      int32_t exitCode = 0;
      const TOpenAnswer answer = answerOfExitCode(code, exitCode);
      if (answer != oaOpened) failures.push_back({it->target, answer, exitCode});
    } else if (now - it->started < std::chrono::milliseconds(kOpenerWatchMs)) {
      ++it;
      continue;
    } else {
      unwatchChild(it->pid);
    }
    it = openers.erase(it);
  }
  telling = true;
  for (const TFailure &f : failures) tellNotOpened(f.target, f.answer, f.exitCode);
  telling = false;
}
