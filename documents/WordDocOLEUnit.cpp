/*
 * Fills a .docx template in memory and writes the result as .docx or, by way of LibreOffice, as
 * PDF. A caller opens a file first; find then remembers the text it met, and insertTable puts its
 * table at that text. Conversions in both directions (.doc or .rtf to .docx, .docx to PDF) go
 * through convertInTempFolder, which also words the reason of a failure. open and saveAs put that
 * reason into lastError, which each of them empties when it begins.
 */
#include "documents/WordDocOLEUnit.h"

#include <filesystem>

#include "base/BasicsUnit.h"
#include "base/EncodingUnit.h"
#include "base/FileCtrl2.h"
#include "base/LngUnit.h"
#include "base/MLStringListUnit.h"
#include "base/TableUnit.h"
#include "base/UiHooks.h"
#include "exchange/FileBudgetUnit.h"

namespace fs = std::filesystem;

int32_t wordState = 0;
bool keepWordRunning = false;

namespace {

// The unit's texts, in the language in force; "%1" stands for a file or folder.
std::string wordPhrase(int32_t id, const std::string &arg = std::string()) {
  // Built by the first call and kept from then on; the text itself is looked up anew on each call,
  // so a later change of language takes effect.
  static TMLStringList *phrases = nullptr;
  if (!phrases) {
    phrases = createMLStringList(lngGerman);
    phrases->addPhrase("WordDocOLEUnit", 0);
    phrases->addPhrase(
        "PDF-Dokumente aus Word-Vorlagen benötigen LibreOffice.#13#"
        "Das ausgefüllte Word-Dokument (.docx) ist das Ergebnis.",
        1);
    phrases->addPhrase("Word-Vorlagen im Format .doc oder .rtf können nur mit LibreOffice gelesen werden.", 2);
    phrases->addPhrase("LibreOffice (soffice) ist nicht installiert.", 3);
    phrases->addPhrase("Kein Ordner für die Umwandlung in %1", 4);
    phrases->addPhrase("LibreOffice konnte nicht gestartet werden: %1", 5);
    phrases->addPhrase("LibreOffice hat die Umwandlung nicht rechtzeitig beendet.", 6);
    phrases->addPhrase("LibreOffice hat die Datei nicht umgewandelt: %1", 7);
    phrases->addPhrase("Kein temporärer Ordner für die Umwandlung.", 8);
    phrases->addPhrase("Datei nicht gefunden: %1", 9);
    phrases->addPhrase("Das PDF konnte nicht geschrieben werden: %1", 10);
  }
  std::string text = phrases->getLngStr(id).text;
  // Only the first "%1" is replaced, and the inserted name is not searched again, so a file name
  // that contains "%1" does no harm.
  if (const size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, arg);
  return text;
}

// A LibreOffice conversion of the file into the instance's temporary folder;
// '' with the reason in error.
std::string convertInTempFolder(const std::string &file, const std::string &format, std::string &error) {
  TOfficeConversion job;
  job.sourceFile = file;
  job.format = format;
  job.workFolder = getInstanceTempFolder(true);
  // Given to the converter so that the program's messages can be handled during the conversion.
  job.pump = [] { uiHooks().processMessages(); };
  if (job.workFolder.empty()) {
    error = wordPhrase(8);
    return std::string();
  }
  // The person reads the reason in the message: worded in the language in force.
  TOfficeFault fault = ofNone;
  // The fault kind decides the wording: each case below replaces the text the converter left in
  // error, and ofNone leaves it as it is.
  const std::string produced = convertWithOffice(job, error, &fault);
  switch (fault) {
    case ofNone: break;
    case ofNotInstalled: error = wordPhrase(3); break;
    case ofNoWorkFolder: error = wordPhrase(4, job.workFolder); break;
    case ofNotStarted: error = wordPhrase(5, officeConverterPath()); break;
    case ofTimedOut: error = wordPhrase(6); break;
    case ofNotConverted: error = wordPhrase(7, file); break;
  }
  return produced;
}

// Moves the converter's result to the target and removes its folder.
bool moveResult(const std::string &produced, const std::string &target) {
  std::error_code ec;
  bool ok = false;
  // A rename cannot cross from one file system to another; the copy below covers a target on
  // another drive.
  fs::rename(produced, target, ec);
  if (!ec) ok = true;
  else ok = copyFileBuffered(produced, target, true, true, false);
  const fs::path folder = fs::path(produced).parent_path();
  // After a successful rename there is nothing left under this name, and remove then just returns
  // false. After a copy it deletes the source.
  fs::remove(produced, ec);
  // fs::remove takes away a folder only when it is empty, so other files in it would survive. The
  // outcome does not change the result.
  fs::remove(folder, ec);
  return ok;
}

}  // namespace

TWordOLE::TWordOLE() = default;
TWordOLE::~TWordOLE() { closeDocument(); }

bool TWordOLE::start() {
  wordState = 2;
  return true;
}

bool TWordOLE::open(const std::string &file, bool readOnly) {
  (void)readOnly;
  lastError.clear();
  lastFault = rfNone;
  lastFaultLimit = 0;
  if (file.empty()) return false;
  // The former document goes before the new file is looked at, so a file that is missing or
  // unreadable leaves no document open. An empty name returned earlier and leaves the former one
  // in place.
  closeDocument();
  if (!fileExistsW(file)) {
    lastError = wordPhrase(9, file);
    return false;
  }
  std::string docx = file;
  const std::string extension = lowerStr(fs::path(file).extension().string());
  if (extension == ".doc" || extension == ".rtf") {
    // Only LibreOffice reads these; it turns them into a .docx first.
    docx = convertInTempFolder(file, "docx", lastError);
    if (docx.empty()) {
      lastError = officeConversionMessage(lastError, true);
      return false;
    }
    // Registered before the converted copy is read, so it is also cleaned up when reading it
    // fails.
    addFileToDeleteLater(docx);
  }
  // Loaded into a local object and moved to doc_ only on success; doc_ is therefore either empty
  // or a document that was read completely.
  auto doc = std::make_unique<TDocxDocument>();
  if (!doc->open(docx)) {
    lastFault = doc->fault();
    lastFaultLimit = doc->faultLimit();
    // Names the file the caller gave, not the converted copy in the temporary folder.
    lastError = fileRefusalText(file, lastFault, lastFaultLimit);
    return false;
  }
  doc_ = std::move(doc);
  fileName = file;
  return true;
}

void TWordOLE::closeDocument() {
  fileName.clear();
  // A text found in this document must not place a table in the next one.
  lastFound_.clear();
  doc_.reset();
}

bool TWordOLE::find(const std::string &text) {
  if (!doc_ || text.empty()) return false;
  // A failed search keeps the text of the last successful one, and insertTable goes on using that.
  if (!doc_->find(text)) return false;
  lastFound_ = text;
  return true;
}

bool TWordOLE::replaceAll(const std::string &searchText, const std::string &replacement) {
  if (!doc_) return false;
  return doc_->replaceAll(searchText, replacement) > 0;
}

bool TWordOLE::insertTable(const TTable *table, char hashStandIn) {
  // No table means nothing to insert, which counts as success even without a document.
  if (!table) return true;
  if (!doc_) return false;
  const int32_t rows = table->count(), columns = table->columnCount();
  if (rows <= 0 || columns <= 0) return false;
  TDocxTable cells;
  for (int32_t r = 0; r < rows; ++r) {
    const TTableRow *row = table->row(r);
    // Every line gets the full number of columns; a shorter row or a missing cell leaves empty
    // cells, so the grid stays rectangular.
    std::vector<TDocxCell> line(static_cast<size_t>(columns));
    if (row) {
      for (int32_t c = 0; c < row->count() && c < columns; ++c) {
        const TTableCell *cell = row->cell(c);
        if (!cell) continue;
        line[size_t(c)].text = cell->getText();
        if (hashStandIn)
          for (char &ch : line[size_t(c)].text)
            if (ch == '#') ch = hashStandIn;
        line[size_t(c)].bold = row->kind == rkHeader;
        line[size_t(c)].rightAlign = cell->isRightAligned();
      }
    }
    cells.push_back(std::move(line));
  }
  return doc_->insertTableAt(lastFound_, cells);
}

bool TWordOLE::saveAs(const std::string &file, int32_t format) {
  lastError.clear();
  if (!doc_ || file.empty()) return false;
  // Any format other than PDF is saved as .docx, without LibreOffice.
  if (format != wdFormatPDF) {
    if (doc_->saveAs(file)) return true;
    lastError = doc_->error();
    return false;
  }
  // The converter reads from a file, so the filled document is first written to a temporary .docx.
  const std::string filled = newInstanceTempFileName(".docx");
  if (filled.empty() || !doc_->saveAs(filled)) {
    lastError = doc_->error();
    return false;
  }
  addFileToDeleteLater(filled);
  const std::string produced = convertInTempFolder(filled, "pdf", lastError);
  deleteFileOrLater(filled);
  if (produced.empty()) {
    lastError = officeConversionMessage(lastError, false);
    return false;
  }
  // The target is touched only here, after the conversion has succeeded; an earlier failure leaves
  // an existing file alone.
  if (!moveResult(produced, file)) {
    lastError = wordPhrase(10, file);
    return false;
  }
  return true;
}

bool isWordAvailable() {
  // Only the unchecked state 0 is changed; a 1 set elsewhere stays and makes this return false.
  if (wordState == 0) wordState = 2;
  return wordState == 2;
}

void setKeepWordRunning(bool flag) { keepWordRunning = flag; }

std::string officeConversionMessage(const std::string &detail, bool templateFormat) {
  std::string text = wordPhrase(templateFormat ? 2 : 1);
  // The general text comes first, the particular reason after it on a line of its own.
  if (!detail.empty()) text += "\r" + detail;
  return text;
}
