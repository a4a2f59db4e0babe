/*
 * Turns a print order's HTML into a PDF, opens it or hands it to the signature pad, and holds the
 * logic of the window shown afterwards, where the document is renamed, copied, deleted or kept.
 * The TPrintOrder carries the state from step to step: rendering sets pdfFile, pdfIsTemporary and
 * pdfStamp, afterOutput sets outputResult, and the window's clicks decide by these. prepare has to
 * succeed before the window is run. Clicks that need the document itself ask currentDocumentFile,
 * because a signed copy may have taken the place of pdfFile.
 */
#include "documents/AfterPDFFrameUnit.h"

#include <filesystem>

#include "base/BasicsUnit.h"
#include "base/EncodingUnit.h"
#include "base/FileCtrl2.h"
#include "base/LngUnit.h"
#include "base/SettingsUnit.h"
#include "base/SysEnvUnit.h"
#include "base/UiHooks.h"
#include "data/DocumentsFolderUnit.h"
#include "documents/DocumentsShellUnit.h"
#include "documents/SignPadUnit.h"
#include "platform/Files.h"
#include "platform/HtmlToPdfTool.h"

namespace fs = std::filesystem;

// ---- Rendering ----

bool htmlToPdfToolChosen() {
  // The setting alone is not enough: when the tool is chosen but not installed, the job runs with
  // useTool off.
  return equalsNoCaseAscii(trimStr(readSetting(skProgram, "HtmlToPdf")), "wkhtmltopdf") &&
         isHtmlToPdfToolInstalled();
}

// Copies the order's layout into a job. reportProgress is not set here, so a caller that wants it
// sets it afterwards, as renderPrintOrderToPdf does.
THtmlToPdfJob htmlToPdfJobOfOrder(const TPrintOrder &order) {
  THtmlToPdfJob job;
  job.pdfFile = order.pdfFile;
  job.pdfIsTemporary = order.pdfIsTemporary;
  job.landscape = order.landscape;
  const TPrintMargins margins = getPrintMargins(&order);
  job.marginLeft = margins.left;
  job.marginRight = margins.right;
  job.marginTop = margins.top;
  job.marginBottom = margins.bottom;
  job.headerLeft = order.headerLeft;
  job.headerRight = order.headerRight;
  job.headerSpacing = order.headerSpacing;
  job.footerRight = order.footerRight;
  job.footerSpacing = order.footerSpacing;
  // Documents look the same on every screen: no display scaling.
  job.zoomFactor = 1.0;
  job.useTool = htmlToPdfToolChosen();
  return job;
}

// The stamp is taken over just for a temporary file, the one case in which documentWasChanged
// compares it.
void takeHtmlToPdfJobResult(TPrintOrder &order, const THtmlToPdfJob &job) {
  order.pdfFile = job.pdfFile;
  order.pdfIsTemporary = job.pdfIsTemporary;
  if (job.pdfIsTemporary) order.pdfStamp = job.pdfStamp;
}

// Renders by one of two routes: without ownRenderer the HTML goes to convertHtmlTextToPdf as a
// job, otherwise renderHtmlToPdf renders it and the result is saved here. The return value and
// result.code are the same on every path.
TStandardResult renderPrintOrderToPdf(TResultRec &result, const std::string &html, TPrintOrder *order) {
  initResultRec(result);
  if (html.empty()) return result.code = rEmptyString;
  if (!order) return result.code = rParametersErr;
  // A temporary file the order made before is reused only as a PDF: after a
  // Word document (".docx") of the same order the PDF gets a name of its
  // own, or the desktop would open it as a Word document.
  if (order->pdfIsTemporary && !order->pdfFile.empty() &&
      !equalsNoCaseAscii(fs::path(order->pdfFile).extension().string(), ".pdf")) {
    deleteFileOrLater(order->pdfFile);
    order->pdfFile.clear();
  }
  // A list may run to a thousand pages: its wait panel shows how far it is.
  const bool reportProgress = order->transType == ttList;
  if (!order->ownRenderer) {
    THtmlToPdfJob job = htmlToPdfJobOfOrder(*order);
    job.reportProgress = reportProgress;
    const bool ok = convertHtmlTextToPdf(html, &job);
    // Done after a failed conversion too, so the order follows whatever file name the job ended
    // with.
    takeHtmlToPdfJobResult(*order, job);
    return result.code = ok ? rOk : rDLLError;
  }
  TRenderOrder render;
  render.html = html;
  render.landscape = order->landscape;
  const TPrintMargins margins = getPrintMargins(order);
  render.marginTop = marginToInt(margins.top);
  render.marginRight = marginToInt(margins.right);
  render.marginBottom = marginToInt(margins.bottom);
  render.marginLeft = marginToInt(margins.left);
  render.reportProgress = reportProgress;
  // Starts as a failure, so a renderer that leaves the code untouched is not taken for a success.
  // Codes below rErr go on to saving and are returned as they are, so callers should compare with
  // rErr rather than with rOk.
  TStandardResult code = rErr;
  renderHtmlToPdf(render, code);
  result.code = code;
  if (code >= rErr) {
    result.detail = render.errorText;
    return code;
  }
  // The old temporary file is removed and its name used again. If it cannot be deleted, for
  // example while a viewer holds it open, the name is dropped and the block below picks a new one.
  if (order->pdfIsTemporary && !order->pdfFile.empty() && fileExistsW(order->pdfFile) &&
      !deleteFileRetry(order->pdfFile))
    order->pdfFile.clear();
  if (order->pdfFile.empty()) {
    order->pdfFile = newInstanceTempFileName(".pdf");
    order->pdfIsTemporary = true;
    addFileToDeleteLater(order->pdfFile);
  }
  if (!saveRenderedPdf(render, order->pdfFile)) {
    result.code = rCannotCreateFile;
    setResultFileName(result, order->pdfFile);
    return result.code;
  }
  // Taken after saving, so that later comparisons start from the file as it was written here.
  if (order->pdfIsTemporary) getFileSizeAndTime(order->pdfFile, order->pdfStamp);
  return result.code;
}

// ---- After output ----

void afterOutput(TPrintOrder *order) {
  // The pad gets PDFs only, and never a preview. A successful hand-over ends the routine without
  // opening the document; every other case opens it. The orPdfToPad left in outputResult later
  // makes deleteClick and keepClick ask first.
  if (!order || order->pdfFile.empty()) return;
  if (order->signWithPad && order->outputKind != okPreview && order->fileType == ftPdf) {
    if (isSignaturePadInstalled() &&
        signPdf(order->pdfFile, signReasonOfTransferKind(order->transType), order->signAutostart)) {
      order->outputResult = orPdfToPad;
      return;
    }
    // A signature was asked for: an unsigned document never opens without a word.
    uiHooks().showMessage(TMsgKind::Information, "",
                          translateText("Das Dokument konnte nicht zum Unterschreiben an das Unterschriften-Pad "
                                        "übergeben werden; es wird ohne Unterschrift geöffnet.",
                                        lngGerman)
                              .text);
  }
  order->outputResult = order->fileType == ftWord ? orWordOpened : orPdfOpened;
  documentsShell().openDocument(order->pdfFile);
}

void showAfterPdfFrame(TPrintOrder *order) {
  if (!order) return;
  // An export goes first: its file is shown in the folder and the window is skipped, even if the
  // order also has a PDF.
  if (!order->exportFile.empty()) {
    order->outputResult = orExportShown;
    documentsShell().showFileInExplorer(order->exportFile);
    return;
  }
  if (order->outputKind == okPreview || order->pdfFile.empty()) return;
  uiHooks().processMessages();
  pauseMs(50);
  // The frame lives only for this call and works on the caller's order, so nothing may keep a
  // pointer to it after runAfterPdf returns.
  TAfterPDFFrame frame(order);
  if (!frame.prepare()) return;
  frame.modalResult = documentsShell().runAfterPdf(frame);
}

// ---- Names ----

std::string removeGuidPart(const std::string &fileName) {
  // A GUID in braces is 38 characters long, so the closing brace must stand 37 places after the
  // opening one; the characters between are not checked. Other braces are passed over, and only
  // the first match is removed. Blanks on both sides go with it: "Quittung {...}.pdf" becomes
  // "Quittung.pdf".
  for (size_t open = fileName.find('{'); open != std::string::npos; open = fileName.find('{', open + 1)) {
    if (open + 37 >= fileName.size() || fileName[open + 37] != '}') continue;
    size_t first = open, last = open + 38;
    while (first > 0 && static_cast<unsigned char>(fileName[first - 1]) <= 32) --first;
    while (last < fileName.size() && static_cast<unsigned char>(fileName[last]) <= 32) ++last;
    return fileName.substr(0, first) + fileName.substr(last);
  }
  return fileName;
}

// Puts back the GUID that removeGuidPart hid from the edited name. With the extension ".pdf" and a
// null GUID, "Quittung.PDF" gives "Quittung.pdf" and "Protokoll v1.2" gives "Protokoll v1.2.pdf".
std::string renamedFileName(const std::string &text, const TGUID &guid, const std::string &extension) {
  // The file keeps its own extension, whatever dots the new name holds
  // ("Quittung Meier 14.05", "Protokoll v1.2"); the extension typed with
  // the name is not doubled.
  std::string base = text;
  if (!extension.empty() && base.size() > extension.size() &&
      equalsNoCaseAscii(std::string_view(base).substr(base.size() - extension.size()), extension))
    base.resize(base.size() - extension.size());
  std::string name = isNullGuid(guid) ? base + extension : base + " " + guidToText(guid) + extension;
  // An empty base with a GUID would otherwise start with the separating blank.
  size_t lead = 0;
  while (lead < name.size() && name[lead] == ' ') ++lead;
  return name.substr(lead);
}

// Returns the path itself when nothing has that name, else the first free one of "A (2).pdf", "A
// (3).pdf" and so on. symlink_status does not follow links, so a link whose target is gone still
// counts as taken. The name is reserved by nobody: it is free only at the time of the check.
std::string freeFileName(const std::string &path) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return path;
  const fs::path p(path);
  const std::string stem = (p.parent_path() / p.stem()).string(), extension = p.extension().string();
  for (int n = 2;; ++n) {
    const std::string candidate = stem + " (" + std::to_string(n) + ")" + extension;
    if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
  }
}

namespace {

void showCopyFailure(const std::string &from, const std::string &to) {
  uiHooks().showMessage(TMsgKind::Error, "", getResultText(rCannotCopyFile) + "\rFrom: " + from + "\rTo: " + to);
}

// For two existing files equivalent compares the files themselves, so different spellings of a
// path or two hard links count as one. It needs both to exist; otherwise the normalized paths are
// compared.
bool sameFile(const std::string &a, const std::string &b) {
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
  return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

}  // namespace

// Returns true only after a finished copy. A cancelled dialog and a target that is the document
// itself both return false without a message; the second test keeps the file from being copied
// over itself.
bool copyDocumentTo(const std::string &file, const std::string &suggestedName) {
  std::string target = suggestedName.empty() ? fs::path(file).filename().string() : suggestedName;
  if (!documentsShell().pdfSaveDialog(target) || target.empty()) return false;
  if (sameFile(file, target)) return false;
  if (!copyFileBuffered(file, target, true, true, true)) {
    showCopyFailure(file, target);
    return false;
  }
  uiHooks().showMessage(TMsgKind::Information, "",
                        translateText("Das Dokument wurde gespeichert unter:", lngGerman).text + "\r" + target);
  return true;
}

// The answer sticks: once documentChanged is set, it is returned without looking at the file
// again. A stored document is judged by that flag alone. For a temporary one only rFileTimeChanged
// counts, so a different result of the comparison does not mark it as changed.
bool documentWasChanged(TPrintOrder *order) {
  if (!order) return false;
  currentDocumentFile(order);  // notices a signed copy
  if (order->documentChanged || !order->pdfIsTemporary) return order->documentChanged;
  TFileStamp now;
  if (checkFileChanged(order->pdfFile, order->pdfStamp, now) == rFileTimeChanged) order->documentChanged = true;
  return order->documentChanged;
}

// ---- The window's logic ----

bool TAfterPDFFrame::prepare() {
  if (!order || order->pdfFile.empty()) return false;
  if (!fileExistsW(order->pdfFile)) {
    // Cleared so that later steps do not work with a file that is gone.
    order->pdfFile.clear();
    return false;
  }
  // Fixed for the life of the window: captions and message keep to it even after keepClick has
  // turned the order's own flag off.
  temporary = order->pdfIsTemporary;
  namePanelVisible = !temporary;
  if (temporary) {
    copyToCaption = "Speichern unter ...";
    keepVisible = order->transType != ttList;
  } else {
    const fs::path file(order->pdfFile);
    fnText = removeGuidPart(file.filename().string());
    folderText = file.parent_path().string();
    copyToCaption = "Kopieren nach ...";
    keepVisible = true;
  }
  renaming = false;
  controlsEnabled = true;
  writeMessage();
  return true;
}

// Reads temporary and keepVisible, so prepare calls it after both are set.
void TAfterPDFFrame::writeMessage() {
  message = getPhraseByIDCR(temporary ? 85 : 86);
  // The way to keep it is told only where its button is shown: a list
  // cannot be kept.
  if (temporary && keepVisible)
    message += "\r" + translateText("Mit \"PDF behalten\" wird es im Dokumente-Ordner abgelegt.", lngGerman).text;
}

void TAfterPDFFrame::openFileClick() {
  if (order) documentsShell().openDocument(currentDocumentFile(order));
}

void TAfterPDFFrame::openFolderClick() {
  if (order && !order->pdfFile.empty()) documentsShell().showFileInExplorer(order->pdfFile);
}

void TAfterPDFFrame::renameBegin() { renaming = true; }

// Takes the name from the order's path, not from the edit field. renameApply also ends here after
// a success, so the name shown is that of the real file.
void TAfterPDFFrame::renameCancel() {
  renaming = false;
  if (order && !order->pdfFile.empty()) fnText = removeGuidPart(fs::path(order->pdfFile).filename().string());
}

// False means that the name is invalid and editing goes on. An empty name counts as cancelling,
// and a failed rename shows its message, ends the editing and returns true.
bool TAfterPDFFrame::renameApply(const std::string &editedName) {
  const std::string text = trimStr(editedName);
  if (text.empty() || !order) {
    renameCancel();
    return true;
  }
  if (!isValidFileName(text)) {
    uiHooks().showMessage(TMsgKind::Error, "", getPhraseByIDCR(201));
    return false;
  }
  const fs::path old(order->pdfFile);
  const std::string name = renamedFileName(text, order->guid, old.extension().string());
  const std::string target = (old.parent_path() / name).string();
  if (target != order->pdfFile) {
    // A hard link and then the removal of the old name: a file of the new
    // name is never replaced.
    TFsError err;
    if (fsLink(order->pdfFile, target, &err) && fsRemove(order->pdfFile, &err) != fsRemoveFailed) {
      order->pdfFile = target;
    } else {
      uiHooks().showMessage(TMsgKind::Error, "", getPhraseByIDCR(96) + "\r" + target);
    }
  }
  renameCancel();
  return true;
}

// Suggests the order's base name for a temporary document, with the extension of the current file;
// a stored one is offered under its own name. The window stays open and the order still points to
// its own file.
bool TAfterPDFFrame::copyToClick() {
  if (!order) return false;
  const std::string file = currentDocumentFile(order);
  std::string suggestion;
  if (temporary && !order->baseName.empty()) suggestion = order->baseName + fs::path(file).extension().string();
  return copyDocumentTo(file, suggestion);
}

void TAfterPDFFrame::deleteClick() {
  if (!order) return;
  // Asked before anything else, because this call also notices a signed copy, which the question
  // and the deletion below depend on.
  const bool changed = documentWasChanged(order);
  // A stored document, a changed one and one handed to a pad are asked
  // about first: Escape must never silently delete a kept receipt.
  if (changed || order->outputResult == orPdfToPad || !order->pdfIsTemporary) {
    if (uiHooks().askQuestion(TMsgKind::Confirmation, "", getPhraseByIDCR(292), {mrYes, mrNo}, mrNo) != mrYes)
      return;
  }
  const std::string file = currentDocumentFile(order);
  if (!file.empty()) deleteFileOrLater(file);
  // With a signed copy there are two files, and both have to go; without one the names are equal
  // and the file is deleted once.
  if (file != order->pdfFile) deleteFileOrLater(order->pdfFile);
  order->pdfFile.clear();
  modalResult = mrClose;
}

// Moves a temporary document into the documents folder and closes the window with mrOk; for a
// stored one it just closes. Every early return leaves modalResult alone, so the window stays open
// and the user can try again.
void TAfterPDFFrame::keepClick() {
  if (!order || order->pdfFile.empty()) return;
  if (!documentsShell().checkNotSandbox()) return;
  if (order->pdfIsTemporary) {
    if (!fileExistsW(order->pdfFile)) return;
    const bool changed = documentWasChanged(order);
    // The document went to the pad but shows no change, so it may still be unsigned; keeping it
    // then needs a clear yes.
    if (order->outputResult == orPdfToPad && !changed &&
        uiHooks().askQuestion(TMsgKind::Confirmation, "", getPhraseByIDCR(291), {mrYes, mrNo}, mrNo) != mrYes)
      return;
    const std::string document = currentDocumentFile(order);
    std::string number = documentNumberText(order->sampler());
    // Set once, so a second try after a failed copy builds its path from the same time.
    if (order->createdAt == 0) order->createdAt = sysNow();
    std::string target;
    makeDocumentFilePath(target, number, "", order->createdAt, order->guid,
                         fs::path(document).extension() == ".docx");
    if (target.empty()) {
      std::string yearFolder;
      getYearDocumentsFolder(yearFolder, false, false);
      uiHooks().showMessage(TMsgKind::Error, "", getPhraseByIDCR(169) + "\r" + yearFolder);
      return;
    }
    // Tested before freeFileName, which would find the document itself under that name and add "
    // (2)". If both are one file, clearing the flag is enough; copying and then deleting the
    // source would lose the document.
    if (!sameFile(target, document)) {
      target = freeFileName(target);
      controlsEnabled = false;
      if (!copyFileBuffered(document, target, true, false, true)) {
        showCopyFailure(document, target);
        controlsEnabled = true;
        return;
      }
      // The sources are deleted only after the copy succeeded, so a failure leaves the temporary
      // document usable.
      deleteFileOrLater(document);
      if (document != order->pdfFile) deleteFileOrLater(order->pdfFile);
      order->pdfFile = target;
      order->pdfIsTemporary = false;
      // Runs after the path and the flag are updated, so the attached object sees the order with
      // its stored file.
      if (order->attached) order->attached->doAction(true, order);
      controlsEnabled = true;
    } else {
      order->pdfIsTemporary = false;
    }
  }
  modalResult = mrOk;
}
