/*
 * Opens the documents' windows and Qt file dialogs for logic that does not know the form beneath
 * them. The methods ask host() for that form at the moment of the call, so a main window that
 * changes in between is picked up. The file and folder dialogs return false when cancelled and
 * assign the chosen path after acceptance. The two install functions replace each other's host
 * setting and put the shell in force or remove it.
 */
#include "documents/ui/DocumentsShellUi.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QPointer>

#include "base/LngUnit.h"
#include "documents/ui/AfterPDFFrameUnitUi.h"
#include "documents/ui/HtmlEditorFrameUnitUi.h"
#include "documents/ui/PrintSelectUnitUi.h"
#include "shell/FileDialogFolder.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/ContentFormUnit.h"
#include "shell/ui/WindowFrameUnit.h"

TContentForm *documentsHostForm = nullptr;

namespace {

// A QPointer: once the form is destroyed, host() yields null instead of a dangling pointer.
QPointer<TContentForm> hostGuard;
TContentForm *(*hostProviderFn)() = nullptr;

// A provider goes before the guarded form, which counts only while no provider is set.
TContentForm *host() { return hostProviderFn ? hostProviderFn() : hostGuard.data(); }

std::string translated(const std::string &german) { return translateText(german, lngGerman).text; }

bool runSaveDialog(const std::string &caption, const std::string &filter, std::string &file) {
  QFileDialog dialog(host(), toQ(caption), QString(), toQ(filter));
  dialog.setObjectName("DocumentsSaveDialog");
  presetFileDialogPath(&dialog, file);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  addFilterExtensionOnSave(&dialog);
  // An accepted dialog without a selected file counts as cancelled.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  file = chosenSaveFile(&dialog);
  return true;
}

}  // namespace

bool TDocumentsShellQt::haveWindows() { return host() != nullptr && !isTerminating(); }

int TDocumentsShellQt::runPrintSelect(TPrintSelectFrame &frame) { return runPrintSelectFrame(host(), frame); }

int TDocumentsShellQt::runAfterPdf(TAfterPDFFrame &frame) { return runAfterPdfFrame(host(), frame); }

int TDocumentsShellQt::runTemplateEditor(THtmlEditorFrame &frame) { return runHtmlEditorFrame(host(), frame); }

bool TDocumentsShellQt::pdfSaveDialog(std::string &file) {
  return runSaveDialog(translated("Speichern unter"), "PDF (*.pdf *.PDF);;* (*)", file);
}

bool TDocumentsShellQt::exportSaveDialog(std::string &file) {
  return runSaveDialog(translated("Export"), "Excel (*.xlsx *.XLSX);;Text/CSV (*.csv *.CSV)", file);
}

bool TDocumentsShellQt::selectFolder(const std::string &title, std::string &folder) {
  const QString chosen = QFileDialog::getExistingDirectory(host(), toQ(title), toQ(fileDialogStartFolder(folder)));
  if (chosen.isEmpty()) return false;
  folder = chosen.toStdString();
  return true;
}

bool TDocumentsShellQt::wordFileOpenDialog(const std::string &startFolder, std::string &file) {
  QFileDialog dialog(host(), toQ(translated("Datei auswählen ...")), toQ(fileDialogStartFolder(startFolder)),
                     "Word (*.doc *.docx *.rtf *.DOC *.DOCX *.RTF)");
  dialog.setObjectName("WordFileOpenDialog");
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  file = dialog.selectedFiles().front().toStdString();
  return true;
}

bool TDocumentsShellQt::wordFileSaveDialog(const std::string &startFolder, std::string &file) {
  // Works on a copy, so a cancelled dialog leaves file alone. The folder "C:/Vorlagen" and the
  // file "Brief.docx" suggest "C:/Vorlagen/Brief.docx"; without a folder the bare name is
  // suggested.
  std::string suggestion = startFolder.empty() ? file : startFolder + "/" + file;
  if (!runSaveDialog(translated("Standard-Vorlage speichern unter ..."), "Word (*.docx *.DOCX)", suggestion))
    return false;
  file = suggestion;
  return true;
}

bool TDocumentsShellQt::isTerminating() { return applicationTerminating || QCoreApplication::closingDown(); }

namespace {
TDocumentsShellQt programShell;
}  // namespace

void installDocumentWindows(TContentForm *hostForm, TDocumentsShellQt *shell) {
  // An earlier provider must go, or host() would keep preferring it to hostForm.
  hostProviderFn = nullptr;
  documentsHostForm = hostForm;
  hostGuard = hostForm;
  setDocumentsShell(hostForm ? (shell ? shell : &programShell) : nullptr);
}

void installDocumentWindowsOn(TContentForm *(*hostProvider)()) {
  // Has to come first: it resets hostProviderFn, the fixed form and the shell. With a null
  // provider that reset is all that happens, and the windows stay uninstalled.
  installDocumentWindows(nullptr);
  hostProviderFn = hostProvider;
  if (hostProvider) setDocumentsShell(&programShell);
}
