/*
 * Routes notices and questions through one process-wide hooks pointer, with a static console
 * object standing in while that pointer is null. uiHooks looks the pointer up on each call, so a
 * swap by setUiHooks shows at the next lookup.
 */
#include "base/UiHooks.h"

#include <cstdio>

int32_t messageLoopDepth = 0;
bool applicationTerminating = false;

namespace {
TConsoleUiHooks consoleHooks;
TUiHooks *installedHooks = nullptr;

const char *kindWord(TMsgKind kind) {
  switch (kind) {
    // Custom has no case and prints as "Information".
    case TMsgKind::Warning: return "Warning";
    case TMsgKind::Error: return "Error";
    case TMsgKind::Confirmation: return "Question";
    default: return "Information";
  }
}
}  // namespace

void TConsoleUiHooks::showMessage(TMsgKind kind, const std::string &caption, const std::string &text) {
  // An empty caption drops its colon too, giving "[Error] text".
  std::fprintf(stderr, "[%s] %s%s%s\n", kindWord(kind), caption.c_str(), caption.empty() ? "" : ": ", text.c_str());
}

int TConsoleUiHooks::askQuestion(TMsgKind kind, const std::string &caption, const std::string &text,
                                 const std::vector<int> &, int defaultResult) {
  showMessage(kind, caption, text);
  return defaultResult;
}

bool TConsoleUiHooks::inputQuery(const std::string &, const std::string &, std::string &) { return false; }

void TConsoleUiHooks::showText(const std::string &caption, const std::string &text) {
  std::fprintf(stderr, "%s\n%s\n", caption.c_str(), text.c_str());
}

TUiHooks &uiHooks() { return installedHooks ? *installedHooks : consoleHooks; }

TUiHooks *setUiHooks(TUiHooks *hooks) {
  // Never null, so TPassingUiHooks can forward to it unchecked and later reinstall it.
  TUiHooks *before = installedHooks ? installedHooks : &consoleHooks;
  installedHooks = hooks;
  return before;
}
