/*
 * Holds the shell in force and the default behaviour of its methods. Callers reach the shell
 * through documentsShell(), which falls back to a static instance until setDocumentsShell has
 * installed another. The base class answers its window calls with mrClose, while opening files,
 * the write check and the signature switch work through the program's settings, database and
 * desktop functions.
 */
#include "documents/DocumentsShellUnit.h"

#include <filesystem>

#include "base/SettingsUnit.h"
#include "base/UiHooks.h"
#include "data/MiniDBUnit.h"
#include "data/OpenDocumentUnit.h"
#include "data/TimeBackUnit.h"
#include "data/UnitVT100.h"
#include "platform/Process.h"

namespace {
TDocumentsShell windowlessShell;
TDocumentsShell *installedShell = nullptr;
}  // namespace

int TDocumentsShell::runPrintSelect(TPrintSelectFrame &) { return mrClose; }
int TDocumentsShell::runAfterPdf(TAfterPDFFrame &) { return mrClose; }
int TDocumentsShell::runTemplateEditor(THtmlEditorFrame &) { return mrClose; }

bool TDocumentsShell::checkNotSandbox() {
  // The null test has to stand before saveState is read. A missing database ends in the same
  // message as a read-only one.
  if (!sandboxActive && !timeTravelActive && !readOnlyMode && DB && DB->saveState == 0) return true;
  uiHooks().showMessage(TMsgKind::Error, "", UnitVT100::phraseText(75));
  return false;
}

// The scope operator below is needed because this method hides the global switch of the same name.
bool TDocumentsShell::signaturePadEnabled() {
  // The switch of the settings dialog in this run (it holds also where no
  // user's value could be stored), the program's setting, then the
  // logged-in user's view settings.
  if (!::signaturePadEnabled) return false;
  if (readSetting(skProgram, "SigPad") == "0") return false;
  // Without a database the value stays empty, which is not "0", so the pad counts as enabled.
  std::string value;
  if (DB) DB->getUserIniValue(value, "SigPad");
  return value != "0";
}

void TDocumentsShell::showFileInExplorer(const std::string &file) {
  if (file.empty()) return;
  ::openDocument(std::filesystem::path(file).parent_path().string());
}

void TDocumentsShell::exploreFolder(const std::string &folder) {
  if (!folder.empty()) ::openDocument(folder);
}

bool TDocumentsShell::openDocument(const std::string &file) { return openDocumentOrTell(file); }

TDocumentsShell &documentsShell() { return installedShell ? *installedShell : windowlessShell; }

// The result can be passed back in to restore the former state, even when no shell had been
// installed.
TDocumentsShell *setDocumentsShell(TDocumentsShell *shell) {
  TDocumentsShell *before = installedShell ? installedShell : &windowlessShell;
  installedShell = shell;
  return before;
}
