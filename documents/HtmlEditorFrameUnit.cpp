/*
 * Holds the state behind the print template editor: loadTemplate fills the edit fields from a
 * record, collectTemplate turns the fields back into a record, and saveTemplate writes it when it
 * differs. ds is the record as last loaded or saved, and changes are judged against it. Word file
 * names are stored with a placeholder for the data folder and expanded before the disk is touched.
 * runTemplateEditor sets the order: load, run the window, then afterClose, which saves after an
 * OK.
 */
#include "documents/HtmlEditorFrameUnit.h"

#include <unistd.h>

#include <filesystem>

#include "base/BasicsUnit.h"
#include "base/FileCtrl2.h"
#include "base/LngUnit.h"
#include "base/PgmSetUnit.h"
#include "base/UiHooks.h"
#include "data/DocumentsFolderUnit.h"
#include "data/MandantUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "documents/DocumentsShellUnit.h"
#include "documents/OutputQuittungUnit.h"
#include "documents/PrintTemplatesUnit.h"
#include "documents/WordDocOLEUnit.h"

namespace fs = std::filesystem;

namespace {

std::string german(const std::string &text) { return translateText(text, lngGerman).text; }
std::string english(const std::string &text) { return translateText(text, lngEnglish).text; }

// A lone "/" is kept, since stripping it would leave an empty path.
std::string dataFolderNoSlash() {
  std::string folder = getPgmSet().dataFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// The stored Word file name expanded; '' unless it is an absolute path.
std::string expandedWordFile(const std::string &stored) {
  std::string expanded;
  expandDataPathPlaceholder(expanded, trimStr(stored), getPgmSet().dataFolder);
  if (expanded.empty() || expanded[0] != '/') return std::string();
  return expanded;
}

// Both paths are resolved first, so links and ".." do not distort the comparison. The character
// after the folder must be "/": with /srv/data as the folder, /srv/data2/a.docx shares the prefix
// but has "2" there and counts as outside. A path that cannot be resolved comes back empty and
// gives false.
bool insideDataFolder(const std::string &expanded) {
  const std::string folder = dataFolderNoSlash();
  if (folder.empty()) return false;
  std::error_code ec;
  const std::string file = fs::weakly_canonical(expanded, ec).string();
  const std::string base = fs::weakly_canonical(folder, ec).string();
  return !base.empty() && file.size() > base.size() && file.compare(0, base.size(), base) == 0 &&
         file[base.size()] == '/';
}

bool usableWordFile(const std::string &stored) {
  const std::string expanded = expandedWordFile(stored);
  return !expanded.empty() && fileExistsW(expanded);
}

}  // namespace

bool marginEditIsInvalid(const std::string &text) {
  const int32_t number = marginEditNumber(text);
  return number < 0 || number > 99;
}

bool htmlLooksComplete(const std::string &html, bool showError) {
  bool nonBlank = false;
  // The cast matters where char is signed: bytes of UTF-8 letters would be negative there and
  // count as blank.
  for (char c : html) nonBlank = nonBlank || static_cast<unsigned char>(c) > 32;
  // Blank text fails without a message even when showError is set; the callers put the default
  // template in its place instead.
  if (!nonBlank) return false;
  const std::string lower = lowerStr(html);
  // The opening tags are searched without ">" so that tags with attributes match. Only presence is
  // tested, not order or nesting.
  for (const char *part : {"<html", "</html>", "<body", "</body>"}) {
    if (lower.find(part) == std::string::npos) {
      if (showError) uiHooks().showMessage(TMsgKind::Error, "", getPhraseByIDCR(219));
      return false;
    }
  }
  return true;
}

void THtmlEditorFrame::loadTemplate(int64_t templateId) {
  ds = TTemplateDsRec();
  ds.id = templateId;
  // The order's kind and type go in before the record is read, so they are also there for a new
  // template with id 0.
  if (order) {
    ds.dsKind = order->dsKind;
    ds.transType = order->transType;
  }
  readTemplateRecord(ds);
  fillDefaultMargins(ds.margins);
  if (ds.name.empty()) ds.name = german("Eigene Vorlage");
  nameText = ds.name;
  // A new template gets a proposed Word file, but only if the record names none and the solution
  // chose Word. This must come before showWordFileState and wordMode below, which read the result.
  if (ds.id == 0) {
    TTemplateSolutionRec solution;
    solution.ds = ds;
    solveTemplate(solution, isWordAvailable(), true, true, true);
    if (ds.wordFileName.empty() && solution.useWord) {
      ds.wordFileName = solution.wordFile;
      ds.useWord = "1";
    }
  }
  showWordFileState(ds.wordFileName);
  marginLeft = ds.margins.left;
  marginRight = ds.margins.right;
  marginTop = ds.margins.top;
  marginBottom = ds.margins.bottom;
  // The default text is filled in for Word templates too, so switching to HTML starts with a
  // usable page.
  if (ds.html.empty()) ds.html = defaultHtmlTemplate(order ? order->transType : ds.transType);
  htmlText = ds.html;
  // collectTemplate writes the same stamp, so this field does not make an unedited template look
  // changed.
  ds.editStamp = editStamp;
  wordMode = !ds.useWord.empty();
}

void THtmlEditorFrame::showWordFileState(const std::string &fileName) {
  filenameText = trimStr(fileName);
  showFolderEnabled = true;
  moveFileEnabled = false;
  saveDefaultEnabled = true;
  systemLabel = isWordAvailable() ? std::string() : getPhraseByIDCR(208);
  const std::string expanded = expandedWordFile(fileName);
  // filenameText now receives a phrase instead of a path. filenameIsNone records that, and code
  // that reads the text as a path must test the flag first.
  if (expanded.empty()) {
    fileLabel1 = getPhraseByIDCR(210);
    fileLabel2 = getPhraseByIDCR(211);
    showFolderEnabled = false;
    filenameText = getPhraseByIDCR(209);
    filenameIsNone = true;
    return;
  }
  filenameIsNone = false;
  // The folder button stays enabled for a missing file, because showFolderBtnClick can still open
  // the folder that should contain it.
  if (!fileExistsW(expanded)) {
    fileLabel1 = getPhraseByIDCR(215);
    fileLabel2 = getPhraseByIDCR(212);
  } else if (!insideDataFolder(expanded)) {
    fileLabel1 = getPhraseByIDCR(212);
    fileLabel2 = getPhraseByIDCR(213);
    // Moving is offered only here, for a file that exists but lies outside the data folder.
    moveFileEnabled = true;
  } else {
    fileLabel1 = getPhraseByIDCR(216);
    fileLabel2 = isWordAvailable() ? std::string() : getPhraseByIDCR(208);
  }
}

// Builds the record from the edit fields without changing the frame, so preview, close and save
// can each take a fresh one. Kind and type come from the order when there is one, otherwise from
// ds.
void THtmlEditorFrame::collectTemplate(TTemplateDsRec &rec) const {
  rec.id = ds.id;
  rec.name = trimStr(nameText);
  rec.dsKind = order ? order->dsKind : ds.dsKind;
  rec.transType = order ? order->transType : ds.transType;
  rec.useWord = wordMode ? "1" : "";
  const std::string expanded = filenameIsNone ? std::string() : expandedWordFile(filenameText);
  rec.wordFileName.clear();
  if (!expanded.empty()) replaceDataPathByPlaceholder(rec.wordFileName, expanded);
  setMarginsFromNumbers(rec.margins, marginEditNumber(marginTop), marginEditNumber(marginRight),
                        marginEditNumber(marginBottom), marginEditNumber(marginLeft));
  // In Word mode the HTML is left out of the record, while the text stays in the edit field. The
  // Word file name, in contrast, is collected in both modes.
  rec.html = wordMode ? std::string() : trimStr(htmlText);
  rec.editStamp = editStamp;
}

void THtmlEditorFrame::saveTemplate(TTemplateDsRec &rec) {
  if (rec.name.empty()) return;
  // An unchanged record is skipped only if it already has an id; a new one is written even when it
  // equals ds.
  if (rec.id != 0 && templatesEqual(rec, ds)) return;
  if (userAuth->isForbidden(rightConfigurePrints)) return;
  if (!saveTemplateRecord(rec)) return;
  if (order) loadTemplateChoice(order->templ, rec.id);
  // Reached only after a successful write. After a failure ds keeps the old values, so the edits
  // still count as changes.
  ds = rec;
}

std::string THtmlEditorFrame::htmlInfoText() const {
  return getPhraseByIDCR(150) + "\r" + getPhraseByIDCR(87) + "\r" + getPhraseByIDCR(88);
}

std::string THtmlEditorFrame::logoText() const {
  return getPhraseByIDCR(151) + "\r\r" + german("Ordner öffnen") + "\r\r" + getPhraseByIDCR(152);
}

void THtmlEditorFrame::newBtnClick() {
  // The other fields stay, so the new template starts as a copy of the shown one. The name is
  // cleared, and saveTemplate refuses the record until another is entered.
  ds.id = 0;
  nameText.clear();
}

void THtmlEditorFrame::deleteBtnClick() {
  if (ds.id <= 0 || !DB || userAuth->isForbidden(rightConfigurePrints)) return;
  if (!DB->deactivateRecordLocked(ds.id)) return;
  // The order's choice is cleared only if it is the template just removed.
  if (order && order->templ.ds.id == ds.id) clearTemplateChoice(order->templ.ds, order->dsKind, order->transType);
  // With mrCancel, afterClose does not save, so the removed template is not written again.
  modalResult = mrCancel;
}

void THtmlEditorFrame::wordFileRadioClick() {
  wordMode = true;
  // A file that exists is kept; otherwise the file for the template's class is proposed.
  if (filenameIsNone || !usableWordFile(filenameText)) {
    std::string file;
    templateFileForClass(file, order ? order->dsKind : ds.dsKind, order ? order->transType : ds.transType);
    fileLabel1.clear();
    fileLabel2.clear();
    showWordFileState(file);
  }
}

void THtmlEditorFrame::htmlRadioClick() { wordMode = false; }

void THtmlEditorFrame::placeholdersBtnClick() {
  uiHooks().showMessage(TMsgKind::Information, "", getPhraseByIDCR(220));
}

void THtmlEditorFrame::previewBtnClick() {
  if (!order || !order->printHandler) return;
  TTemplateDsRec rec;
  collectTemplate(rec);
  // Empty HTML is replaced by the default text and the preview ends here, so the user sees the
  // text first and has to click again.
  if (!wordMode && rec.html.empty()) {
    htmlText = defaultHtmlTemplate(rec.transType);
    return;
  }
  if (!wordMode && !htmlLooksComplete(rec.html, true)) return;
  // Disabled before the handler runs, because processMessages below lets events through and a
  // second preview could start inside this one.
  previewEnabled = false;
  windowEnabled = false;
  // The print handler reads its template from the order, so the unsaved edits are lent to it for
  // one run. These three values are put back afterwards; a field changed in addition would have to
  // be saved here too.
  const TTemplateSolutionRec savedTemplate = order->templ;
  const bool savedMarginsLoaded = order->marginsLoaded;
  const int32_t savedOutputKind = order->outputKind;
  order->templ = TTemplateSolutionRec();
  order->templ.ds = rec;
  solveTemplate(order->templ, isWordAvailable(), true, true, true);
  order->marginsLoaded = true;
  order->outputKind = okPreview;
  order->printHandler(order);
  uiHooks().processMessages();
  pauseMs(200);
  order->outputKind = savedOutputKind;
  order->templ = savedTemplate;
  order->marginsLoaded = savedMarginsLoaded;
  previewEnabled = true;
  windowEnabled = true;
}

void THtmlEditorFrame::selectWordFileBtnClick() {
  std::string start;
  const std::string expanded = filenameIsNone ? std::string() : expandedWordFile(filenameText);
  if (!expanded.empty()) start = fs::path(expanded).parent_path().string();
  std::string file;
  // A cancelled dialog leaves the current file and its labels as they are.
  if (!documentsShell().wordFileOpenDialog(start, file) || file.empty()) return;
  fileLabel1.clear();
  fileLabel2.clear();
  std::string stored;
  replaceDataPathByPlaceholder(stored, file);
  showWordFileState(stored);
}

void THtmlEditorFrame::showFolderBtnClick() {
  const std::string expanded = filenameIsNone ? std::string() : expandedWordFile(filenameText);
  if (expanded.empty()) return;
  if (fileExistsW(expanded)) {
    documentsShell().showFileInExplorer(expanded);
    return;
  }
  uiHooks().showMessage(TMsgKind::Error, "", english("File not found") + "\r" + expanded);
  const std::string folder = fs::path(expanded).parent_path().string();
  // With an error code the folder test reports a failure as false instead of throwing.
  std::error_code ec;
  if (fs::is_directory(folder, ec))
    documentsShell().exploreFolder(folder);
  else
    uiHooks().showMessage(TMsgKind::Error, "", english("Folder not found") + "\r" + folder);
}

void THtmlEditorFrame::moveFileBtnClick() {
  const std::string expanded = filenameIsNone ? std::string() : expandedWordFile(filenameText);
  if (expanded.empty() || !fileExistsW(expanded)) return;
  std::string folder;
  getMandantSubfolderPath(folder, currentTenant, "PrintTemplates");
  if (folder.empty()) return;
  // The file name is appended directly, so the folder must end in a slash.
  if (folder.back() != '/') folder += '/';
  const std::string target = folder + fs::path(expanded).filename().string();
  std::error_code ec;
  // symlink_status does not follow links, so even a link that points nowhere counts as an existing
  // target.
  if (fs::exists(fs::symlink_status(target, ec))) {
    uiHooks().showMessage(TMsgKind::Error, "", getPhraseByIDCR(112) + " " + target);
    return;
  }
  if (!ensureFolder(folder)) {
    uiHooks().showMessage(TMsgKind::Error, "", getPhraseByIDCR(56) + "\r" + folder);
    return;
  }
  // A hard link and removal move the file without ever replacing a target;
  // across file systems it is copied instead (and the original stays).
  bool moved = ::link(expanded.c_str(), target.c_str()) == 0;
  if (moved)
    fs::remove(expanded, ec);
  else
    moved = copyFileBuffered(expanded, target, true, false, true);
  if (!moved) {
    uiHooks().showMessage(TMsgKind::Error, "", getPhraseByIDCR(217) + "\r" + target);
    return;
  }
  removeReadOnlyAttr(target);
  std::string stored;
  replaceDataPathByPlaceholder(stored, target);
  showWordFileState(stored);
  // Saved at once, because the stored record may still name the old location. This also saves the
  // other edits made so far, under the usual conditions of saveTemplate.
  TTemplateDsRec rec;
  collectTemplate(rec);
  saveTemplate(rec);
}

void THtmlEditorFrame::saveDefaultFileAsBtnClick() {
  const std::string source = defaultTemplatePath(order ? order->transType : ds.transType, true, true);
  if (source.empty()) {
    uiHooks().showMessage(TMsgKind::Error, "", german("Druckvorlage nicht gefunden"));
    return;
  }
  // Goes into the dialog as the proposed name and comes back as the chosen path.
  std::string file = fs::path(source).filename().string();
  if (!documentsShell().wordFileSaveDialog(dataFolderNoSlash(), file) || file.empty()) return;
  const std::string extension = fs::path(source).extension().string();
  // The extension is appended, not replaced, and case is ignored: for a .dotx source, "b" becomes
  // "b.dotx", "b.doc" becomes "b.doc.dotx" and "b.DOTX" stays.
  if (upperStr(fs::path(file).extension().string()) != upperStr(extension)) file += extension;
  if (!copyFileBuffered(source, file, true, true, false)) {
    uiHooks().showMessage(TMsgKind::Error, "", getPhraseByIDCR(218) + "\r" + file);
    return;
  }
  // The copy becomes this template's file only if no existing file is set. That changes the fields
  // alone; the record follows with the next save.
  if (filenameIsNone || !usableWordFile(filenameText)) {
    std::string stored;
    replaceDataPathByPlaceholder(stored, file);
    showWordFileState(stored);
  }
}

// Returns whether the window may close and can change result. Closing with unsaved changes asks
// first, and a yes turns mrClose into mrOk, so the same checks apply as for OK. Other results
// close without any check.
bool THtmlEditorFrame::closeQuery(int &result) {
  TTemplateDsRec rec;
  collectTemplate(rec);
  if (result == mrClose && !templatesEqual(rec, ds)) {
    if (uiHooks().askQuestion(TMsgKind::Confirmation, "", english("Save changes?"), {mrYes, mrNo}, mrNo) ==
        mrYes) {
      result = mrOk;
      markedForSave = true;
    }
  }
  if (result != mrOk) return true;
  if (rec.name.empty()) {
    uiHooks().showMessage(TMsgKind::Error, "", getPhraseByIDCR(89));
    return false;
  }
  if (!wordMode && !htmlLooksComplete(rec.html, true)) {
    // Blank HTML got no message above; the default text appears in the editor and the window stays
    // open.
    if (trimStr(rec.html).empty()) htmlText = defaultHtmlTemplate(rec.transType);
    return false;
  }
  if (markedForSave) saveTemplate(rec);
  return true;
}

void THtmlEditorFrame::afterClose() {
  if (modalResult != mrOk) return;
  TTemplateDsRec rec;
  collectTemplate(rec);
  // If closeQuery has already saved, the same fields are collected again and match ds, so
  // saveTemplate ends without a second write.
  saveTemplate(rec);
}

int runTemplateEditor(int64_t templateId, TPrintOrder *order, const std::string &titleSuffix) {
  if (!order || userAuth->isForbidden(rightConfigurePrints) || !documentsShell().haveWindows()) return mrClose;
  THtmlEditorFrame frame(order);
  frame.title = translateText("Druckvorlage", lngGerman).text;
  if (!titleSuffix.empty()) frame.title += ": " + titleSuffix;
  frame.loadTemplate(templateId);
  // The result must be in the frame before afterClose, which decides by it whether to save. The
  // edits live only in this local frame and are lost on return otherwise.
  frame.modalResult = documentsShell().runTemplateEditor(frame);
  frame.afterClose();
  return frame.modalResult;
}
