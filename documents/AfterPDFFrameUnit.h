#pragma once
// From filled HTML to a document the user keeps: rendering a print order to
// its PDF, the after-output step (a signature pad, else the desktop's PDF
// viewer) and the after-PDF window, in which the user keeps the document in
// the documents folder, renames, copies, opens it again, opens its folder or
// deletes it.
//
// Documents are first written as temporary files in the program instance's
// temporary folder; only "keep" (or a copy) puts them into the documents
// folder, as "<year>/yyyy-mm-dd hh.nn #<number> {GUID}.pdf". A name that is
// taken already gets " (2)", " (3)" ... before its extension: a document
// never replaces another one.
//
// TAfterPDFFrame is the logic of the window; documents/ui/AfterPDFFrameUnitUi
// shows it (run through documentsShell().runAfterPdf).

#include <cstdint>
#include <string>

#include "base/ErrorUnit.h"
#include "documents/HtmlToPdfOutput.h"
#include "documents/PrintSettingsUnit.h"

// Renders the HTML into the order's PDF: rEmptyString without HTML,
// rParametersErr without order; rOk, or the route's failure (see the .cpp).
TStandardResult renderPrintOrderToPdf(TResultRec &result, const std::string &html, TPrintOrder *order);
// The outside route's job for an order (margins, furniture, the chosen
// converter), and the results copied back into the order.
THtmlToPdfJob htmlToPdfJobOfOrder(const TPrintOrder &order);
void takeHtmlToPdfJobResult(TPrintOrder &order, const THtmlToPdfJob &job);
// True when the settings choose the outside command ("HtmlToPdf=wkhtmltopdf"
// in the program's settings) and it is installed.
bool htmlToPdfToolChosen();

// Hands the order's PDF to a signature pad program, else opens it.
void afterOutput(TPrintOrder *order);
// The after-PDF step: an exported spreadsheet is shown in its folder; a
// document (no preview) gets the after-PDF window.
void showAfterPdfFrame(TPrintOrder *order);

// The file name without its GUID part: the first "{" with a "}" 37
// characters after it, together with the blanks around it.
std::string removeGuidPart(const std::string &fileName);
// The file name a rename makes of the edited text: the text (without the
// extension when it ends with it), a blank and the GUID in braces (none for
// a null GUID), and the file's own extension.
std::string renamedFileName(const std::string &text, const TGUID &guid, const std::string &extension);
// The first of path, "name (2).ext", "name (3).ext" ... that does not exist.
std::string freeFileName(const std::string &path);
// Copies the file through the PDF save dialog; true after a good copy.
bool copyDocumentTo(const std::string &file, const std::string &suggestedName);

// The document's changed state for delete and keep: a signed copy exists,
// or a temporary file's size or time differ from pdfStamp.
bool documentWasChanged(TPrintOrder *order);

class TAfterPDFFrame {
 public:
  explicit TAfterPDFFrame(TPrintOrder *order) : order(order) {}

  TPrintOrder *order;
  // What the window shows (prepare fills it).
  std::string message;        // phrase 85 (temporary, with how to keep it) or 86 (stored)
  bool temporary = false;
  bool namePanelVisible = false;
  std::string fnText;         // the file name without its GUID part
  std::string folderText;
  std::string copyToCaption;  // "Speichern unter ..." or "Kopieren nach ..."
  bool keepVisible = true;
  bool renaming = false;
  bool controlsEnabled = true;
  int modalResult = 0;

  // False when there is nothing to show (no order, no file, the file gone:
  // then pdfFile is emptied).
  bool prepare();
  // The message in the language in force: prepare writes it, and a language
  // switch while the window is open writes it again.
  void writeMessage();

  void openFileClick();
  void openFolderClick();
  // First press of the rename button: the name becomes editable.
  void renameBegin();
  // Second press: false (and still renaming) when the name is not valid.
  bool renameApply(const std::string &editedName);
  void renameCancel();
  bool copyToClick();
  // Deletes the document (asking first where it matters); modalResult 11
  // unless the person said No.
  void deleteClick();
  // Keeps the document in the documents folder; modalResult 1 when done.
  void keepClick();
};
