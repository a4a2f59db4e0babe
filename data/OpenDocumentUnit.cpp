#include "data/OpenDocumentUnit.h"

#include <chrono>

#include "base/LngUnit.h"
#include "base/UiHooks.h"
#include "platform/Process.h"

namespace {

std::string german(const std::string &text) { return translateText(text, lngGerman).text; }

// Long enough for an opener that fails to say so, short enough that a
// person hardly waits for one that hands the file on and stays.
constexpr int32_t kOpenerWaitMs = 2500;

}  // namespace

TOpenAnswer openWithDesktop(const std::string &target, int32_t waitMs, int32_t &exitCode) {
  exitCode = 0;
  if (target.empty()) return oaOpenerFailed;
  // A name starting with "-" would be read as an option of the opener.
  const std::string arg = target[0] == '-' ? "./" + target : target;
  const std::string opener = findProgramInPath("xdg-open");
  if (opener.empty()) return oaNoOpener;
  const TProcessResult started = startProcess(opener, {arg});
  if (!started.started) return oaNoOpener;
  const auto begin = std::chrono::steady_clock::now();
  for (;;) {
    int code = -1;
    if (waitForProcess(started.pid, 50, code)) {
      if (code == 0) return oaOpened;
      // 127: what it would run was not there.
      if (code == 127) return oaNoOpener;
      exitCode = code;
      return oaOpenerFailed;
    }
    uiHooks().processMessages();
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
    // Still running: it is reaped with the next start of a process.
    if (waited >= waitMs) return oaOpened;
  }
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
  const TOpenAnswer answer = openWithDesktop(target, kOpenerWaitMs, exitCode);
  if (answer == oaOpened) return true;
  const std::string reason = openFailureText(answer, exitCode);
  uiHooks().showMessage(TMsgKind::Error, "", german("Konnte nicht geöffnet werden:") + "\r" + target + "\r" + reason);
  return false;
}
