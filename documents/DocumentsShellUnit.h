#pragma once
// What the documents logic asks of the program's shell and windows, without
// depending on either: the print-or-export window, the after-PDF window and
// the template editor run through here, as do the file dialogs, the
// explorer, the sandbox check and the pages' record lists.
//
// The window library of this folder installs its implementation when the
// program starts (installDocumentWindows in documents/ui); tests install a
// scripted one. The one in force until then has no windows: every window
// and dialog answers "cancelled", so window-less runs never block, and the
// rest is done without the shell (opening a file through the desktop,
// checking the store for a writable database).

#include <cstdint>
#include <string>

class TAfterPDFFrame;
class THtmlEditorFrame;
class TItemList;
class TPrintSelectFrame;

class TDocumentsShell {
 public:
  virtual ~TDocumentsShell() = default;

  // Whether windows can be shown (a main window exists to host them).
  virtual bool haveWindows() { return false; }
  // The windows, run modally; their modal result (1 confirmed, 11 closed).
  virtual int runPrintSelect(TPrintSelectFrame &frame);
  virtual int runAfterPdf(TAfterPDFFrame &frame);
  virtual int runTemplateEditor(THtmlEditorFrame &frame);

  // File dialogs; false when cancelled. file holds the suggestion on entry.
  virtual bool pdfSaveDialog(std::string &file) { (void)file; return false; }
  // The spreadsheet save dialog ("Excel (*.xlsx)|*.xlsx|Text/CSV (*.csv)|*.csv").
  virtual bool exportSaveDialog(std::string &file) { (void)file; return false; }
  // A folder that must exist; folder holds the start on entry.
  virtual bool selectFolder(const std::string &title, std::string &folder) {
    (void)title, (void)folder;
    return false;
  }
  // Word files ("Word|*.doc;*.docx;*.rtf"), the file must exist.
  virtual bool wordFileOpenDialog(const std::string &startFolder, std::string &file) {
    (void)startFolder, (void)file;
    return false;
  }
  // Save dialog with overwrite prompt; file holds the suggestion on entry.
  virtual bool wordFileSaveDialog(const std::string &startFolder, std::string &file) {
    (void)startFolder, (void)file;
    return false;
  }

  // True when neither sandbox nor time travel is on and a writable database
  // is loaded; otherwise the refusal is shown and false.
  virtual bool checkNotSandbox();
  // The settings' switch for signature pads ("SigPad" not "0").
  virtual bool signaturePadEnabled();
  virtual void showFileInExplorer(const std::string &file);
  virtual void exploreFolder(const std::string &folder);
  virtual bool openDocument(const std::string &file);
  // The persons the persons page lists now; nullptr when that page does not
  // exist. The caller frees the list.
  virtual TItemList *listedPersons() { return nullptr; }
  // True while the program is ending: no more boxes or windows.
  virtual bool isTerminating() { return false; }
};

// The shell in force (never null).
TDocumentsShell &documentsShell();
// Installs a shell (not owned); nullptr restores the window-less one.
// Returns the one installed before.
TDocumentsShell *setDocumentsShell(TDocumentsShell *shell);
