/*
 * Turns a print order into a finished PDF or Word file. solveTemplate settles which template and
 * route to take, and printOrderDocument then follows that choice. The HTML route rewrites old
 * #Name# marks as placeholder tags, fills these from the order's sampler and renders the result;
 * the Word route replaces the marks in a temporary copy of the template and saves that. Both
 * routes leave the result's path in the order's pdfFile, and they set createdAt only if it is
 * still 0. Most failures are shown in a message box before false is returned.
 */
#include "documents/OutputQuittungUnit.h"

#include <filesystem>

#include "base/BasicsUnit.h"
#include "base/DateUnit.h"
#include "base/EncodingUnit.h"
#include "base/FileCtrl2.h"
#include "base/LngUnit.h"
#include "base/MLStringListUnit.h"
#include "base/SLUnit.h"
#include "base/SysEnvUnit.h"
#include "base/TableUnit.h"
#include "base/UiHooks.h"
#include "data/DocumentsFolderUnit.h"
#include "data/KeysystemUnit.h"
#include "data/ListFieldsUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "documents/AfterPDFFrameUnit.h"
#include "documents/DocumentsShellUnit.h"
#include "documents/PrintTemplatesUnit.h"
#include "documents/WordDocOLEUnit.h"
#include "exchange/FileBudgetUnit.h"

namespace fs = std::filesystem;

namespace {

std::string phrase(int32_t n) {
  // Built on the first call and kept for the later ones; the number given to each phrase is the
  // one callers pass in.
  static TMLStringList *phrases = nullptr;
  if (!phrases) {
    phrases = createMLStringList(lngGerman);
    phrases->addPhrase("OutputQuittungUnit", 0);
    phrases->addPhrase("Druckvorlage nicht gefunden", 1);
    phrases->addPhrase("Druckvorlage nicht gefunden.", 2);
    phrases->addPhrase("Druckvorlage nicht gefunden:", 3);
  }
  return phrases->getLngStr(n).text;
}

void errorBox(const std::string &text) {
  // Stays silent while the program is shutting down, when nobody could answer the box.
  if (!documentsShell().isTerminating()) uiHooks().showMessage(TMsgKind::Error, "", text);
}

// The translated name of a transfer kind (1 order, 2 issue ... 7 not defect).
std::string transferKindName(int32_t kind) {
  // The names come as one text separated by semicolons and are counted from 1: in "a;b;c" kind 2
  // is "b". A kind outside the list gives an empty string.
  const std::string names = UnitVT100::phraseText(47);
  int32_t index = 1;
  size_t start = 0;
  // The equal case lets an empty last entry, after a closing semicolon, still be counted.
  while (start <= names.size()) {
    size_t end = names.find(';', start);
    if (end == std::string::npos) end = names.size();
    if (index == kind) return names.substr(start, end - start);
    ++index;
    start = end + 1;
  }
  return std::string();
}

// Control characters count as blanks too. The cast keeps the bytes of UTF-8 letters above 127 from
// turning negative and passing as blanks.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace

// ---- Legacy names ----

const std::vector<TPlaceholder> &placeholderList() {
  // An empty name means the mark has no form in that language. Both names lead to the same key,
  // which resolvePlaceholder understands; the Word route also works through the list in this
  // order.
  static const std::vector<TPlaceholder> list = {
      {"Anlage", "System", "item.keysystem"},
      {"", "Area", "item.area"},
      {"", "ActionVerb", "handover.actionverb"},
      {"Bemerkung1", "Notes1", "item.remark"},
      {"Bemerkung2", "Notes2", "handover.remark"},
      {"", "Cabinet", "depot.name"},
      {"", "Cylinder", "item.lock"},
      {"Datum", "Date", "handover.date"},
      {"", "Today", "now.date"},
      {"", "Deadline", "handover.returndeadline"},
      {"", "Door", "item.door"},
      {"", "Doors", "doors"},
      {"", "Hook", "handover.hook"},
      {"", "Building", "item.house"},
      {"Label", "Identification", "item.copyid"},
      {"List", "KeyTable", "list"},
      {"Schluessel", "Key", "item.name"},
      {"", "KeyCount", "handover.quantity"},
      {"", "KeyType", "item.level"},
      {"", "LockNumber", "item.lockid"},
      {"Person:Name", "Person", "person.name"},
      {"Person:Dept", "PersonDept", "person.dept"},
      {"", "PersonNumber", "person.number"},
      {"", "PersonAddress", "person.address"},
      {"", "PersonPhone", "person.phone"},
      {"", "PersonEmail", "person.email"},
      {"", "PersonNotes", "person.remark"},
      {"", "PersonBuilding", "person.house"},
      {"", "PersonCompany", "person.company"},
      {"", "SeqNumber", "doc.documentnumber"},
      {"", "User", "handover.user"},
  };
  return list;
}

bool convertLegacyPlaceholders(std::string &html) {
  // Works in one pass over the text outside tags, replacing in place: "#User#" becomes a tag for
  // handover.user, while a "#" inside a tag, such as in a colour or link, is left alone.
  bool changed = false;
  bool inTag = false, inQuote = false;
  size_t wordStart = std::string::npos;
  for (size_t i = 0; i < html.size(); ++i) {
    const char c = html[i];
    if (inTag) {
      // A closing bracket inside a quoted attribute does not end the tag.
      if (c == '"') inQuote = !inQuote;
      else if (c == '>' && !inQuote) inTag = false;
      continue;
    }
    if (c == '<') {
      inTag = true;
      inQuote = false;
      // A name may not run across a tag, so a "#" opened before it is forgotten.
      wordStart = std::string::npos;
      continue;
    }
    if (c != '#') continue;
    if (wordStart == std::string::npos) {
      wordStart = i;
      continue;
    }
    const std::string word = html.substr(wordStart + 1, i - wordStart - 1);
    const TPlaceholder *match = nullptr;
    // The listed names all lie within these lengths; longer stretches between two "#" are not
    // worth comparing.
    if (word.size() >= 3 && word.size() <= 30) {
      for (const TPlaceholder &p : placeholderList()) {
        if ((!p.germanName.empty() && p.germanName == word) || (!p.englishName.empty() && p.englishName == word)) {
          match = &p;
          break;
        }
      }
    }
    if (!match) {
      // In "#1 #User#" the second "#" closes no known name but opens "User", which the third one
      // closes.
      wordStart = i;  // this "#" may open the next name
      continue;
    }
    const std::string tag = "<!" + match->key + "/>";
    html.replace(wordStart, i - wordStart + 1, tag);
    // Moves to the last character of the new tag, so the loop goes on behind it and does not scan
    // the inserted text.
    i = wordStart + tag.size() - 1;
    wordStart = std::string::npos;
    changed = true;
  }
  return changed;
}

// ---- Filling ----

bool parsePlaceholderTag(const std::string &content, std::string &name, TStrings *attributes) {
  // Cleared at the start because the caller reuses one list for many tags and must not see the
  // attributes of the one before.
  name.clear();
  if (attributes) attributes->Clear();
  std::string text = trimStr(content);
  // Drops one closing slash, so the forms with and without it give the same name.
  if (!text.empty() && (text.back() == '/' || text.back() == '\\')) {
    text.pop_back();
    text = trimStr(text);
  }
  size_t blank = 0;
  while (blank < text.size() && !isBlank(text[blank])) ++blank;
  name = lowerStr(text.substr(0, blank));
  // A doctype followed by further text is no placeholder; false tells the caller to leave the tag
  // as it stands.
  if (blank < text.size() && name == "doctype") return false;
  // name="value" pairs; values are taken literally between the quotes.
  size_t i = blank;
  while (i < text.size() && attributes) {
    const size_t equals = text.find('=', i);
    if (equals == std::string::npos) break;
    // The content list class="ListStyle" / gives the name "list" and the entry "class=ListStyle".
    // Names are lowered, values keep their case.
    const std::string attributeName = lowerStr(trimStr(text.substr(i, equals - i)));
    size_t open = equals + 1;
    while (open < text.size() && isBlank(text[open])) ++open;
    // A malformed pair ends the reading, but the pairs found before it are kept and the tag still
    // counts as a placeholder.
    if (open >= text.size() || text[open] != '"') break;
    const size_t close = text.find('"', open + 1);
    if (close == std::string::npos) break;
    if (!attributeName.empty()) attributes->Add(attributeName + "=" + text.substr(open + 1, close - open - 1));
    i = close + 1;
  }
  return true;
}

std::string fillHtmlTemplate(const std::string &html, TValuesSampler *sampler, int32_t &xmlErrLine,
                             int32_t &varErrLine, std::string &badTag) {
  // An empty result means failure, and these outputs tell why: a line in xmlErrLine for broken
  // markup, a line in varErrLine plus badTag for an unresolved placeholder. If both lines are 0,
  // the sampler or the field definitions were missing, or the template was empty.
  xmlErrLine = varErrLine = 0;
  badTag.clear();
  if (!sampler || !TFields::loadFromCsv(fieldDefinitions, false)) return std::string();
  sampler->htmlOutput = true;
  std::string out;
  out.reserve(html.size() + html.size() / 4);
  int32_t line = 1;
  bool inTag = false, inQuote = false;
  // copied marks the end of the template text already dealt with, so everything between two
  // placeholders is appended in one piece.
  size_t tagStart = 0, copied = 0;
  TStringList attributes;
  for (size_t i = 0; i < html.size(); ++i) {
    const char c = html[i];
    // A line ends with CR LF, LF or CR alone (the editor stores LF).
    if (c == '\n' || (c == '\r' && (i + 1 == html.size() || html[i + 1] != '\n'))) ++line;
    if (!inTag) {
      if (c == '<') {
        inTag = true;
        inQuote = false;
        tagStart = i;
      } else if (c == '>') {
        // A closing bracket in plain text is refused, style blocks included, so a selector such as
        // "p > b" in a template stops the filling here.
        xmlErrLine = line;
        return std::string();
      }
      continue;
    }
    if (c == '"') {
      inQuote = !inQuote;
    } else if (c == '<' || (c == '>' && inQuote)) {
      // Either character here points to a tag or quote left open. Stopping at once reports a line
      // near the mistake instead of swallowing the rest of the page.
      xmlErrLine = line;
      return std::string();
    } else if (c == '>') {
      inTag = false;
      // Only tags that begin with an exclamation mark are looked at; ordinary ones stay in the
      // text and are copied later.
      if (tagStart + 1 >= html.size() || html[tagStart + 1] != '!') continue;
      const std::string content = html.substr(tagStart + 2, i - tagStart - 2);
      std::string name, value;
      if (!parsePlaceholderTag(content, name, &attributes)) continue;  // a doctype tag stays
      // One unknown placeholder stops the whole filling, so no half-filled document is printed.
      if (resolvePlaceholder(sampler, name, attributes.Count() ? &attributes : nullptr, value) != prFound) {
        badTag = content;
        varErrLine = line;
        return std::string();
      }
      out.append(html, copied, tagStart - copied);
      // The value goes to the output and not back into the template, so brackets inside it are not
      // read as tags.
      out += value;
      copied = i + 1;
    }
  }
  // Takes the rest after the last placeholder, or the whole template if it had none.
  out.append(html, copied, std::string::npos);
  return out;
}

// ---- Default templates ----

std::string defaultTemplatePath(int32_t transType, bool word, bool languageFallback) {
  std::string name;
  switch (transType) {
    case ttIssue: name = "IssueKey"; break;
    case ttReturn: name = "ReturnKey"; break;
    // Defect and loss share one template.
    case ttDefect:
    case ttLoss: name = "Lost"; break;
    case ttReturnOverview: name = "ReturnOverview"; break;
    case ttHandoverOverview: name = "HandoverOverview"; break;
    case ttList: name = "List"; break;
    default: return std::string();
  }
  name += word ? ".docx" : ".html";
  // Without a language environment German is the current language and English the fallback.
  const uint8_t current = lngEnvironment ? lngEnvironment->currentLanguage : lngGerman;
  const uint8_t fallback = lngEnvironment ? lngEnvironment->fallbackLanguage : lngEnglish;
  // A current language with no templates of its own takes the German ones if German is its
  // fallback, otherwise the English ones.
  std::string language = current == lngGerman                        ? "de"
                         : current == lngEnglish || current == 161 ? "en"
                         : fallback == lngGerman                     ? "de"
                                                                     : "en";
  auto pathFor = [&](const std::string &lang) {
    return getPgmSet().systemFolder + "System/Languages/" + lang + "/Templates/" + name;
  };
  std::string path = pathFor(language);
  // Without the fallback the path is returned whether or not a file is there; with it the result
  // is an existing file or empty.
  if (!languageFallback) return path;
  auto existing = [](const std::string &p) {
    if (fileExistsW(p)) return p;
    // Accepts a file whose name differs only in letter case, which matters on file systems that
    // tell cases apart.
    return findFileNameNoCase(p);
  };
  std::string found = existing(path);
  // English is the last resort for a German template that is absent.
  if (found.empty() && language != "en") found = existing(pathFor("en"));
  return found;
}

std::string defaultHtmlTemplate(int32_t transType) {
  std::string text;
  const std::string path = defaultTemplatePath(transType, false, true);
  if (!path.empty()) {
    BOMType bom{};
    loadTextFileAsUtf8(text, path, bom, 16 << 20);
  }
  // Only the list has a built-in template; the other kinds stay empty when no file could be read,
  // and solveTemplate then reports tsNoHtml.
  if (text.empty() && transType == ttList) {
    text = "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\" />\r\n<title><!doc.title /></title>\r\n"
           "<style type=\"text/css\">\r\n";
    text += defaultListCss;
    text += "\r\n</style>\r\n</head>\r\n<body>\r\n<!list class=\"ListStyle\" />\r\n</body>\r\n</html>";
  }
  return text;
}

// ---- Choosing the route ----

void solveTemplate(TTemplateSolutionRec &rec, bool wordAvailable, bool checkFiles, bool missingWordIsError,
                   bool htmlFallback) {
  // The Word file is tried in the order record, receipt, default, and HTML comes last. Each early
  // return leaves useWord, the chosen template and solution matching one another, since
  // printOrderDocument acts on useWord alone.
  prepareTemplateSolution(rec);
  auto receiptWordFile = [&] {
    std::string file;
    templateFileForClass(file, rec.ds.dsKind, rec.ds.transType);
    return file;
  };
  auto htmlStep = [&] {
    rec.useWord = false;
    // HTML already in the record is kept, and so is the solution set before. Otherwise the
    // solution is overwritten, so tsHtmlAfterWord can still become tsDefaultHtml or tsNoHtml.
    if (rec.html.empty()) {
      rec.html = defaultHtmlTemplate(rec.ds.transType);
      rec.solution = rec.html.empty() ? tsNoHtml : tsDefaultHtml;
    }
  };
  // A record with id 0 and no HTML of its own has no template chosen, so a Word file set for this
  // kind of receipt goes before the default HTML.
  if (!rec.useWord && wordAvailable && rec.ds.id == 0 && rec.html.empty()) {
    rec.wordFile = receiptWordFile();
    if (!rec.wordFile.empty()) {
      rec.useWord = true;
      rec.solution = tsReceiptWord;
      return;
    }
  }
  // Word was asked for but cannot be used here: either HTML takes over or the caller gets
  // tsWordUnavailable.
  if (rec.useWord && !wordAvailable) {
    rec.useWord = false;
    if (!htmlFallback) {
      rec.solution = tsWordUnavailable;
      return;
    }
    rec.solution = tsHtmlAfterWord;
    htmlStep();
    return;
  }
  if (rec.useWord) {
    rec.solution = tsRecordWord;
    if (rec.wordFile.empty()) {
      rec.wordFile = receiptWordFile();
      if (!rec.wordFile.empty()) {
        rec.solution = tsReceiptWord;
        // A receipt file is returned without the existence check below; printOrderViaWord reports
        // it if it is gone.
        return;
      }
      rec.wordFile = defaultTemplatePath(rec.ds.transType, true, true);
      if (!rec.wordFile.empty()) rec.solution = tsDefaultWord;
    }
    if (checkFiles && !rec.wordFile.empty() && !fileExistsW(rec.wordFile)) {
      if (missingWordIsError) {
        rec.solution = tsWordMissing;
        return;
      }
      // Emptying the name sends the record on to the HTML fallback, just as if no Word file had
      // been found.
      rec.wordFile.clear();
    }
    if (!rec.wordFile.empty()) return;
    rec.useWord = false;
    if (!htmlFallback) {
      rec.solution = tsWordMissing;
      return;
    }
    rec.solution = tsHtmlAfterWord;
  }
  htmlStep();
}

// ---- The routes ----

bool printOrderViaHtml(TPrintOrder *order) {
  TValuesSampler *sampler = order ? order->sampler() : nullptr;
  if (!sampler) {
    errorBox("Err #36");
    return false;
  }
  // Only ever switched on here, so a sampler already in preview stays so for other output kinds.
  if (order->outputKind == okPreview) sampler->preview = true;
  if (order->templ.html.empty()) {
    errorBox(phrase(1));
    return false;
  }
  // Converted in a copy: the order keeps its template as written, and the error box below shows
  // that text.
  std::string html = order->templ.html;
  convertLegacyPlaceholders(html);
  int32_t xmlErrLine = 0, varErrLine = 0;
  std::string badTag;
  const std::string filled = fillHtmlTemplate(html, sampler, xmlErrLine, varErrLine, badTag);
  if (filled.empty()) {
    errorBox("Err #37\rXmlErrInLine = " + std::to_string(xmlErrLine) + "\rVarErrInLine = " +
             std::to_string(varErrLine) + "\runknownVar = " + badTag + "\r\r" + order->templ.html);
    return false;
  }
  if (documentsShell().isTerminating()) return false;
  // The outside converter reads no local files: a picture needs the own engine.
  if (filled.find("<img src=\"") != std::string::npos) order->ownRenderer = true;
  TResultRec result;
  const TStandardResult code = renderPrintOrderToPdf(result, filled, order);
  // Results below rErr do not stop the order.
  if (code >= rErr) {
    errorBox("Err #38a\r" + getResultMessage(result));
    return false;
  }
  // A good result code is not enough; the file must really be there before the order counts as
  // printed.
  if (order->pdfFile.empty() || !fileExistsW(order->pdfFile)) {
    errorBox("Err #38b");
    return false;
  }
  if (order->createdAt == 0) order->createdAt = sysNow();
  return true;
}

namespace {

// Fills the open document's placeholders from the order's sampler.
void replaceWordPlaceholders(TWordOLE &word, TValuesSampler *sampler) {
  // Values go into the Word text as plain text, not as HTML.
  sampler->htmlOutput = false;
  // Null if the sampler's data is not a table; the list mark then stays in the document.
  auto *table = dynamic_cast<TTable *>(sampler->data);
  // The names are searched one after the other in the whole document, so a
  // value or list cell put in before would be searched too: a remark "Safe
  // #User#" would lose its "#User#" to the clerk's name. Their "#" goes in
  // as a control character, which no text of a document holds, and becomes
  // "#" again once every name is done.
  constexpr char hashStandIn = '\x01';
  for (const TPlaceholder &p : placeholderList()) {
    for (const std::string *legacy : {&p.germanName, &p.englishName}) {
      if (legacy->empty()) continue;
      const std::string search = "#" + *legacy + "#";
      if (p.key == "list") {
        if (table && word.find(search)) word.insertTable(table, hashStandIn);
        continue;
      }
      std::string value;
      // An unresolved name leaves its mark in the document and the others go on, unlike the HTML
      // route, which stops.
      if (resolvePlaceholder(sampler, p.key, nullptr, value) != prFound) continue;
      for (char &c : value)
        if (c == '#') c = hashStandIn;
      word.replaceAll(search, value);
    }
  }
  // Must come after the last name, or the restored "#" could form a mark again.
  word.replaceAll(std::string(1, hashStandIn), "#");
}

// Saves the filled document as the order's file (format 16 or 17); a PDF
// that LibreOffice cannot make leaves the .docx as the document.
bool saveWordResult(TWordOLE &word, TPrintOrder *order, bool pdf) {
  const std::string extension = pdf ? ".pdf" : ".docx";
  // A path already set is the caller's choice and is kept; only a file made here is marked
  // temporary and noted for later deletion.
  if (order->pdfFile.empty()) {
    order->pdfFile = newInstanceTempFileName(extension);
    if (order->pdfFile.empty()) {
      errorBox("Err #38 t2\rCannot create file in temp folder.");
      return false;
    }
    order->pdfIsTemporary = true;
    addFileToDeleteLater(order->pdfFile);
  }
  bool saved = word.saveAs(order->pdfFile, pdf ? wdFormatPDF : wdFormatDocumentDefault);
  if (!saved && pdf) {
    // Without LibreOffice the filled Word document is the result.
    uiHooks().showMessage(TMsgKind::Warning, "", word.lastError);
    const std::string pdfName = order->pdfFile;
    std::string docx = fs::path(pdfName).replace_extension(".docx").string();
    if (order->pdfIsTemporary) {
      deleteFileOrLater(pdfName);
      docx = newInstanceTempFileName(".docx");
      addFileToDeleteLater(docx);
    } else {
      docx = freeFileName(docx);
    }
    // The order now names the .docx, so callers must read the path from the order afterwards and
    // not rely on the one they set.
    order->pdfFile = docx;
    saved = !docx.empty() && word.saveAs(docx, wdFormatDocumentDefault);
  }
  if (!saved || !fileExistsW(order->pdfFile)) {
    errorBox("Err #38w\rCannot save file:\r" + order->pdfFile);
    return false;
  }
  // Records size and time of the temporary file as it was just saved.
  if (order->pdfIsTemporary) getFileSizeAndTime(order->pdfFile, order->pdfStamp);
  if (order->createdAt == 0) order->createdAt = sysNow();
  return true;
}

}  // namespace

bool printOrderViaWord(TPrintOrder *order) {
  TValuesSampler *sampler = order ? order->sampler() : nullptr;
  if (!sampler) {
    errorBox("Err #36w");
    return false;
  }
  if (order->outputKind == okPreview) sampler->preview = true;
  const std::string &template_ = order->templ.wordFile;
  if (template_.empty() || !fileExistsW(template_)) {
    errorBox(phrase(2) + "\r" + template_);
    return false;
  }
  TWordOLE word;
  if (!word.start()) {
    errorBox(getPhraseByIDCR(208));
    return false;
  }
  // The copy keeps the template's extension. All replacing happens in it, so the template itself
  // stays unchanged.
  const std::string copy = newInstanceTempFileName(fs::path(template_).extension().string());
  if (copy.empty()) {
    errorBox("Err #38 t1a\rCannot create temp file in temp folder.\r" + getInstanceTempFolder(false));
    return false;
  }
  bool ok = false;
  if (!copyFileBuffered(template_, copy, false, true, false)) {
    errorBox("Err #38 t1b\rCannot copy file to temp folder.\r" + template_ + "\r" + copy);
  } else if (!word.open(copy, false)) {
    // A refused template is named as the person chose it, not as its copy.
    if (word.lastFault != rfNone)
      errorBox(fileRefusalText(template_, word.lastFault, word.lastFaultLimit));
    else
      errorBox("Err #38 o\rCannot open file in Word.\r" + copy + (word.lastError.empty() ? "" : "\r\r" + word.lastError));
  } else if (!TFields::loadFromCsv(fieldDefinitions, false)) {
    ok = false;
  } else {
    replaceWordPlaceholders(word, sampler);
    // Every file type other than ftWord asks for a PDF. A shutdown during the replacing leaves ok
    // false and saves nothing.
    if (!documentsShell().isTerminating()) ok = saveWordResult(word, order, order->fileType != ftWord);
  }
  // Reached on success and on failure alike once the copy has its name. The document is closed
  // first, because an open file may refuse to be deleted.
  word.closeDocument();
  deleteFileOrLater(copy);
  return ok;
}

bool printOrderDocument(TPrintOrder *order) {
  // A null order goes to the HTML route, which reports it.
  if (order && order->templ.useWord) return printOrderViaWord(order);
  return printOrderViaHtml(order);
}

std::string makeDocumentBaseName(const TPrintOrder *order) {
  // The name grows from left to right: date, person, system and item, copy id, transfer kind.
  // Parts that cannot be found are left out, so even a null order gives a name made of the date.
  std::string name = packedDateToIsoStr(getTodayPacked());
  const TValuesSampler *sampler = order ? order->sampler() : nullptr;
  if (sampler && DB) {
    std::string person;
    if (sampler->itemsByClass[5] > 0) DB->getName(person, sampler->itemsByClass[5]);
    if (!person.empty()) {
      // Blanks separate the parts of the name, so those inside the person's name become
      // underscores.
      for (char &c : person)
        if (c == ' ') c = '_';
      name += " " + person;
    }
    std::string item;
    if (sampler->mainItem > 0) DB->getName(item, sampler->mainItem);
    if (!item.empty()) {
      std::string system;
      keysystemNameByCode(system, DB->getKeysystemCode(sampler->mainItem));
      name += " " + system + " " + item;
    }
    const std::string copyId = sampler->values.Values("item.copyid");
    // Asks whether the value exists at all, not whether it is empty.
    if (sampler->values.IndexOfName("item.copyid") >= 0) name += " " + copyId;
  }
  if (order) {
    const std::string kind = transferKindName(order->transType);
    // A "-" in the list of kinds marks one without a name to show.
    if (!kind.empty() && kind != "-") name += " " + kind;
  }
  std::string safe;
  // Comes last because person, item and system names may hold characters a file name cannot.
  makeFileNameSafe(safe, name, 255);
  return safe;
}
