#pragma once
// The documents' windows and dialogs for the documents logic: the Qt form of
// TDocumentsShell. installDocumentWindows makes it the shell in force, with
// the form that hosts the windows (the main window); the program calls it
// once its main window exists.

#include "documents/DocumentsShellUnit.h"

class TContentForm;

class TDocumentsShellQt : public TDocumentsShell {
 public:
  bool haveWindows() override;
  int runPrintSelect(TPrintSelectFrame &frame) override;
  int runAfterPdf(TAfterPDFFrame &frame) override;
  int runTemplateEditor(THtmlEditorFrame &frame) override;
  bool pdfSaveDialog(std::string &file) override;
  bool exportSaveDialog(std::string &file) override;
  bool selectFolder(const std::string &title, std::string &folder) override;
  bool wordFileOpenDialog(const std::string &startFolder, std::string &file) override;
  bool wordFileSaveDialog(const std::string &startFolder, std::string &file) override;
  bool isTerminating() override;
};

// The form the documents' windows open on (not owned); null: none.
extern TContentForm *documentsHostForm;
// Installs the Qt windows with their host form (null uninstalls them);
// shell: the Qt shell to install (tests pass one that records what it would
// open), null for the program's own.
void installDocumentWindows(TContentForm *hostForm, TDocumentsShellQt *shell = nullptr);
// Installs the Qt windows with a host that is asked for the form each time a
// window opens (the program's main window, which comes and goes with the
// logins); null uninstalls them.
void installDocumentWindowsOn(TContentForm *(*hostProvider)());
