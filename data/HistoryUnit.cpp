/*
 * Keeps an action journal as one text file per year: events become lines of name=value items,
 * appended through a TLogFilesList and later searched, emptied, anonymized or copied. Record keys
 * inside a line have a fixed text shape, so a byte search can reject a line before it is split. A
 * tag made of year and line position leads from a listed line back to its file, which is why lines
 * are emptied in place and not removed. PDF lines are also indexed per year in the file object's
 * cache. The folder must be set before reading; the free functions at the end share one journal.
 */
#include "data/HistoryUnit.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "base/BasicsUnit.h"
#include "base/DateUnit.h"
#include "base/EncodingUnit.h"
#include "base/FileCtrl2.h"
#include "base/MLStringListUnit.h"
#include "base/SLUnit.h"
#include "base/SysEnvUnit.h"
#include "base/UiHooks.h"
#include "base/ValueCodingUnit.h"
#include "data/AccessProtectUnit.h"
#include "data/DocumentsFolderUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"

// Stands in for a journal whose own userRef is empty. When both are empty, the log methods leave
// the "u" item out of the line.
std::string journalUserRef;

namespace {

// A tag holds the line index in its low 19 bits and the year above them. Years up to 4095 need 12
// bits, so 31 bits are used and the tag never turns negative. The index limit is 524288 lines per
// year.
constexpr int32_t kTagIndexBits = 19;
constexpr int32_t kTagIndexLimit = 1 << kTagIndexBits;
// The first year whose receipts the PDF index looks at.
constexpr int32_t kFirstPdfYear = 2021;

// Four digits with leading zeros, so that yearOfKey, which reads exactly four characters, gets the
// same year back.
std::string yearText(int32_t year) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d", year);
  return buf;
}

// Reads only the first four characters, so a key may be longer than the year. A shorter key, or
// one with a non-digit among the four, gives the fallback.
int32_t yearOfKey(const std::string &key, int32_t fallback) {
  if (key.size() < 4) return fallback;
  int32_t y = 0;
  for (int i = 0; i < 4; ++i) {
    if (key[i] < '0' || key[i] > '9') return fallback;
    y = y * 10 + (key[i] - '0');
  }
  return y;
}

// A plain byte search (the scans run over whole year files).
bool containsText(const std::string &text, const std::string &part) {
  // An empty part counts as found, so that the empty search key of class 0 and id 0 lets every
  // line pass.
  return part.empty() || ::memmem(text.data(), text.size(), part.data(), part.size()) != nullptr;
}

// The loop variable must be unsigned: as signed chars, the bytes of UTF-8 letters would be
// negative, fall under the test for blanks and control characters, and force quotes without need.
bool needsQuotes(const std::string &item) {
  for (unsigned char c : item)
    if (c <= ' ' || c == '"' || c == ',') return true;
  return false;
}

// The quotes go around the whole name=value pair and inner quotes are doubled: r=a "b", c becomes
// "r=a ""b"", c". splitJournalLine undoes exactly this form.
std::string quoteItem(const std::string &item) {
  if (!needsQuotes(item)) return item;
  std::string out = "\"";
  for (char c : item) {
    if (c == '"') out += "\"\"";
    else out += c;
  }
  return out + "\"";
}

// The reference item value of the user for the lines of this journal.
const std::string &userRefOf(const TActionJournal &journal) {
  return journal.userRef.empty() ? journalUserRef : journal.userRef;
}

// Local time "yyyy-mm-dd" no-break space "hh:nn:ss".
std::string timeStampNow() { return journalTimeStamp(); }

// With onlyIfSet an empty value leaves no trace in the line; without it the item is written as
// "name=" with nothing after it.
void addItem(std::vector<std::pair<std::string, std::string>> &items, const char *name, const std::string &value,
             bool onlyIfSet = false) {
  if (onlyIfSet && value.empty()) return;
  items.emplace_back(name, value);
}

// Made on the first call and kept until the process ends. Phrase 1 is the heading for files that
// could not be edited; the callers append the file names to it.
TMLStringList *historyPhrases() {
  static TMLStringList *phrases = nullptr;
  if (!phrases) {
    phrases = createMLStringList(lngGerman);
    phrases->addPhrase("HistoryUnit", 0);
    phrases->addPhrase("Diese Journal-Dateien konnten nicht bearbeitet werden:", 1);
  }
  return phrases;
}

// Keys store names in scrambled form, so the replacement is scrambled once and can then be
// compared with and pasted into a key directly.
std::string scrambledDeleted() {
  static const std::string text = shiftScramble("(deleted)");
  return text;
}

}  // namespace

void clearJournalItemRef(TJournalItemRef &ref) {
  ref.id = 0;
  ref.recordClass = 0;
  ref.name.clear();
}

void clearJournalLineRec(TJournalLineRec &rec) {
  rec.date.clear();
  rec.action.clear();
  rec.engraving.clear();
  clearJournalItemRef(rec.item);
  clearJournalItemRef(rec.partner);
  clearJournalItemRef(rec.user);
}

// ---- Line format -------------------------------------------------------------

void splitJournalLine(const std::string &line, std::vector<std::pair<std::string, std::string>> &items) {
  // The inverse of joinJournalItems. The previous content of items is dropped, order and
  // duplicates are kept, and an opening quote without a closing one takes the rest of the line.
  items.clear();
  size_t pos = 0, n = line.size();
  while (pos < n) {
    std::string item;
    if (line[pos] == '"') {
      ++pos;
      while (pos < n) {
        if (line[pos] == '"') {
          // A doubled quote stands for one quote character and the item goes on; a single one ends
          // it.
          if (pos + 1 < n && line[pos + 1] == '"') {
            item += '"';
            pos += 2;
            continue;
          }
          ++pos;
          break;
        }
        item += line[pos++];
      }
      // Anything between the closing quote and the next comma belongs to no item.
      size_t comma = line.find(',', pos);
      pos = comma == std::string::npos ? n : comma + 1;
    } else {
      size_t comma = line.find(',', pos);
      item = line.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
      pos = comma == std::string::npos ? n : comma + 1;
    }
    // Only the first equals sign separates name from value, because values contain more of them:
    // "o=c=5;i=12;n=x" gives the name "o" and the value "c=5;i=12;n=x". Pieces without a sign, or
    // with nothing before it, are dropped.
    size_t eq = item.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    items.emplace_back(item.substr(0, eq), item.substr(eq + 1));
  }
}

std::string joinJournalItems(const std::vector<std::pair<std::string, std::string>> &items) {
  std::string out;
  for (const auto &[name, value] : items) {
    if (!out.empty()) out += ',';
    out += quoteItem(name + "=" + value);
  }
  return out;
}

// The first item of that name wins. A missing item and an empty one both give an empty text, so
// the caller cannot tell them apart.
std::string journalLineValue(const std::string &line, const std::string &name) {
  std::vector<std::pair<std::string, std::string>> items;
  splitJournalLine(line, items);
  for (const auto &[n, v] : items)
    if (n == name) return v;
  return "";
}

// Class 5 and id 12 give "c=5;i=12;n=" and the scrambled name. Class and id must stay adjacent and
// in this order, since journalItemSearchKey looks for them as one piece of text. Semicolons
// separate the parts, so those in the name become commas before scrambling.
void journalItemKey(std::string &out, uint8_t recordClass, int64_t id, const std::string &name) {
  std::string clean = name;
  std::replace(clean.begin(), clean.end(), ';', ',');
  out = "c=" + std::to_string(recordClass) + ";i=" + std::to_string(id) + ";n=" + shiftScramble(clean);
}

// Without an open store the key still carries the id, with class 0 and an empty name.
void journalItemKeyOfId(std::string &out, int64_t id) {
  uint8_t cls = 0;
  std::string name;
  if (DB) {
    cls = DB->getRecordClass(id);
    DB->getDisplayText(name, id);
  }
  journalItemKey(out, cls, id, name);
}

// A user key has no class part, so it parses to class 0 and is not hit by a search key that names
// a class.
void journalUserKey(std::string &out, int64_t userId, const std::string &userName) {
  std::string clean = userName;
  std::replace(clean.begin(), clean.end(), ';', ',');
  out = "i=" + std::to_string(userId) + ";n=" + shiftScramble(clean);
}

// Takes the parts in any order and skips unknown letters. Whatever is missing keeps its cleared
// value, so a damaged key gives zeros and an empty name, not an error.
void parseJournalItemKey(const std::string &text, TJournalItemRef &ref) {
  clearJournalItemRef(ref);
  if (text.empty()) return;
  std::string rest = text;
  while (!rest.empty()) {
    std::string part = nextSemicolonItem(rest);
    if (part.size() < 2 || part[1] != '=') continue;
    std::string value = part.substr(2);
    switch (part[0]) {
      case 'c': {
        int64_t v = strToInt64OrMinus1(value);
        // The range is checked before narrowing; otherwise 261 would wrap round to class 5.
        ref.recordClass = (v >= 0 && v <= 255) ? static_cast<uint8_t>(v) : 0;
        break;
      }
      case 'i': {
        int64_t v = strToInt64OrMinus1(value);
        ref.id = v > 0 ? v : 0;
        break;
      }
      case 'n': ref.name = shiftUnscramble(value); break;
      default: break;
    }
  }
}

// The kind is the code of the character after "Trans" minus 48, the code of '0': "Trans3" gives 3.
// Other actions, and "Trans" alone, give 0.
int32_t journalTransferKind(const std::string &action) {
  if (action.size() > 5 && action.compare(0, 5, "Trans") == 0) return static_cast<unsigned char>(action[5]) - 48;
  return 0;
}

// Class 5 and id 12 give "=c=5;i=12;". The leading equals sign ties the match to the start of an
// item's value, and the closing semicolon keeps id 12 from matching id 123. A zero class or id is
// left out and so does not restrict the search.
void journalItemSearchKey(std::string &out, uint8_t recordClass, int64_t id) {
  out.clear();
  if (recordClass != 0) out = "=c=" + std::to_string(recordClass) + ";";
  if (id != 0) out += "i=" + std::to_string(id) + ";";
}

// Year 2024 and index 7 give 2024 * 524288 + 7 = 1061158919. Values out of range give 0, which
// callers treat as no tag.
int32_t journalLineTag(int32_t year, int32_t index) {
  if (index < 0 || index >= kTagIndexLimit || year < 0 || year > 4095) return 0;
  return static_cast<int32_t>((static_cast<uint32_t>(year) << kTagIndexBits) | static_cast<uint32_t>(index));
}
// Taking the tag apart is plain bit work without checks: tag 0 gives year 0 and index 0, so the
// callers test the year themselves.
int32_t journalTagYear(int32_t tag) { return static_cast<int32_t>(static_cast<uint32_t>(tag) >> kTagIndexBits); }
int32_t journalTagIndex(int32_t tag) { return tag & (kTagIndexLimit - 1); }

// ---- PDF index -----------------------------------------------------------------

TPdfGuidAndLineGuid *TPdfGuidStore::add(TPdfGuidStore *store, const std::string &lineGuidText,
                                        const std::string &pdfGuidText, const std::string &pdfDate, int32_t kind) {
  // Returns null when there is no store or when either GUID is empty or reads as null; such an
  // entry could never be looked up. A returned record belongs to the store.
  if (!store || lineGuidText.empty() || pdfGuidText.empty()) return nullptr;
  TGUID line = textToGuid(lineGuidText), pdf = textToGuid(pdfGuidText);
  if (isNullGuid(line) || isNullGuid(pdf)) return nullptr;
  auto *record = new TPdfGuidAndLineGuid();
  record->lineGuid = line;
  record->pdfGuid = pdf;
  record->pdfDate = pdfDate;
  record->pdfKind = kind;
  // When the list does not take the record, nobody else owns it and it has to be freed here.
  if (store->TObjectList::add(record) < 0) {
    delete record;
    return nullptr;
  }
  return record;
}

static bool sameGuid(const TGUID &a, const TGUID &b) {
  return a.D1 == b.D1 && a.D2 == b.D2 && a.D3 == b.D3 && std::equal(a.D4, a.D4 + 8, b.D4);
}

// One handover line can have several receipts, so all matches are gathered in store order. No
// match gives null, not an empty list. A returned list is new and the caller must free it.
TFoundPdfGuidsList *TPdfGuidStore::findByLineGuid(const TPdfGuidStore *store, const TGUID &guid) {
  if (!store || isNullGuid(guid)) return nullptr;
  TFoundPdfGuidsList *found = nullptr;
  for (int32_t i = 0; i < store->count(); ++i) {
    TPdfGuidAndLineGuid *r = store->record(i);
    if (!r || !sameGuid(r->lineGuid, guid)) continue;
    if (!found) found = new TFoundPdfGuidsList();
    found->add(r);
  }
  return found;
}

TPdfGuidAndLineGuid *findPdfOfKind(const TFoundPdfGuidsList *list, int32_t kind) {
  if (!list) return nullptr;
  for (int32_t i = 0; i < list->count(); ++i) {
    TPdfGuidAndLineGuid *r = list->record(i);
    if (!r) continue;
    // Kind 8 also answers a request for 3, and kind 9 one for 2, but not the other way round:
    // asking for 8 does not return a 3. The first hit in list order wins, even if an exact one
    // follows.
    if (r->pdfKind == kind || (kind == 3 && r->pdfKind == 8) || (kind == 2 && r->pdfKind == 9)) return r;
  }
  return nullptr;
}

// ---- TActionJournal ------------------------------------------------------------

TActionJournal::TActionJournal() : files_(std::make_unique<TLogFilesList>()) {}
TActionJournal::~TActionJournal() = default;

// Dropping the years makes the next refreshYears rebuild them for the new folder. The folder must
// be stored before the lines below, which compare it with the store's folder and hand it to the
// file list.
void TActionJournal::setFolder(const std::string &newFolder) {
  years.clear();
  earliestYear = 0;
  std::string f;
  if (!newFolder.empty()) withTrailingBackslash(f, toSystemPath(newFolder));
  folder = f;
  // The journal is written under the lock of the database open on the same
  // folder; without one, under the process's default data-folder lock.
  files_->setAccessProtection(DB && DB->accessProtection && DB->folder == folder ? DB->accessProtection : nullptr);
  files_->setup(folder, baseName, ".alg", false);
}

// The file list takes folder and base name together, so a change of either one sets it up again
// with both.
void TActionJournal::setBaseName(const std::string &name) {
  baseName = name;
  files_->setup(folder, baseName, ".alg", false);
}

// Lists the current year, even without a file, and those of the 30 years before it that have one.
// With 2024 as the current year and files for 2022 and 2020, the list is 2020, 2022, 2024 and
// earliestYear is 2020.
void TActionJournal::rebuildYears() {
  currentYear = getCurrentYearChecked();
  earliestYear = currentYear;
  years.assign(1, yearText(currentYear));
  if (folder.empty()) return;
  for (int32_t y = currentYear - 1; y >= currentYear - 30; --y) {
    std::string name;
    files_->fileNameOf(name, yearText(y));
    // A gap does not end the search, since older files may lie behind a year without one. Going
    // backwards and inserting in front keeps the list ascending.
    if (name.empty() || !fileExistsW(name)) continue;
    earliestYear = y;
    years.insert(years.begin(), yearText(y));
  }
  if (nextYearFileExists()) years.push_back(yearText(currentYear + 1));
}

// Needs currentYear, which rebuildYears sets; before that it answers false.
bool TActionJournal::nextYearFileExists() const {
  if (folder.empty() || currentYear <= 0) return false;
  std::string name;
  files_->fileNameOf(name, yearText(currentYear + 1));
  return !name.empty() && fileExistsW(name);
}

void TActionJournal::refreshYears() {
  // Rebuilds in three cases: no list yet, a new calendar year, or a file for next year that is not
  // listed. The test for an empty list must come first because back() needs an element, and
  // comparing the last entry saves the disk check once next year is listed.
  if (years.empty() || currentYear != getCurrentYearSilent() ||
      (years.back() != yearText(currentYear + 1) && nextYearFileExists()))
    rebuildYears();
}

TLogFile *TActionJournal::yearFile(const std::string &yearKey) { return files_->getLogFile(yearKey, true); }

// Tags number the lines as they stand in the file, whose first line is the
// header character 1; the journal file object keeps that line in memory too.
TQStringList *TActionJournal::linesOf(TLogFile *file) { return file ? file->getLines() : nullptr; }

// After writing, keeps the list of years complete when the line belongs to a year before the
// earliest known one.
void TActionJournal::appendLine(const std::string &yearKey, const std::string &line, bool scrambled) {
  files_->beginDefer();
  files_->addLine(yearKey, line, scrambled);
  files_->endDefer();
  // A key that does not start with a year counts as the current year and so cannot move
  // earliestYear. While earliestYear is 0 no list exists yet, and there is nothing to correct.
  int32_t year = yearOfKey(yearKey, getCurrentYearChecked());
  if (earliestYear > 0 && year < earliestYear) {
    rebuildYears();
    // Within an outer deferral the file is not written yet, so the rebuild
    // cannot find it; it will be there.
    if (year < earliestYear) {
      // This also covers a year more than 30 years back, which rebuildYears does not look for.
      years.insert(years.begin(), yearText(year));
      earliestYear = year;
    }
  }
}

void TActionJournal::logNew(uint8_t recordClass, int64_t id, const std::string &name, const std::string &stock) {
  std::vector<std::pair<std::string, std::string>> items;
  // The time is read once, and both the "d" item and the year key come from it, so a line written
  // at New Year cannot land in another year's file than its date says.
  std::string d = timeStampNow(), o;
  journalItemKey(o, recordClass, id, name);
  addItem(items, "a", "New");
  addItem(items, "d", d);
  addItem(items, "o", o);
  addItem(items, "u", userRefOf(*this), true);
  addItem(items, "stock", stock, true);
  addItem(items, "utc", utcTimeCode());
  appendLine(d.substr(0, 4), joinJournalItems(items), true);
}

// The name comes from the caller and nothing is looked up in the store, so this works after the
// record is gone.
void TActionJournal::logDelete(uint8_t recordClass, int64_t id, const std::string &name) {
  std::vector<std::pair<std::string, std::string>> items;
  std::string d = timeStampNow(), o;
  journalItemKey(o, recordClass, id, name);
  addItem(items, "a", "Del");
  addItem(items, "d", d);
  addItem(items, "o", o);
  addItem(items, "u", userRefOf(*this), true);
  addItem(items, "utc", utcTimeCode());
  appendLine(d.substr(0, 4), joinJournalItems(items), true);
}

void TActionJournal::logTotal(uint8_t recordClass, int64_t id, const std::string &name, int32_t count,
                              const std::string &stock) {
  // Unlike in logNew, an empty stock is written here as "stock=".
  std::vector<std::pair<std::string, std::string>> items;
  std::string d = timeStampNow(), o;
  journalItemKey(o, recordClass, id, name);
  addItem(items, "a", "Total");
  addItem(items, "d", d);
  addItem(items, "o", o);
  addItem(items, "u", userRefOf(*this), true);
  addItem(items, "cnt", std::to_string(count));
  addItem(items, "stock", stock);
  addItem(items, "utc", utcTimeCode());
  appendLine(d.substr(0, 4), joinJournalItems(items), true);
}

void TActionJournal::logInventory(uint8_t recordClass, int64_t id, const std::string &name,
                                  const std::string &stock, const std::string &remark) {
  std::vector<std::pair<std::string, std::string>> items;
  std::string d = timeStampNow(), o;
  journalItemKey(o, recordClass, id, name);
  addItem(items, "a", "Inv");
  addItem(items, "d", d);
  addItem(items, "utc", utcTimeCode());
  addItem(items, "o", o);
  addItem(items, "u", userRefOf(*this), true);
  addItem(items, "stock", stock);
  // The remark is free text; joinJournalItems quotes it when it holds blanks, commas or quotes, so
  // it cannot break up the line.
  addItem(items, "r", remark, true);
  appendLine(d.substr(0, 4), joinJournalItems(items), true);
}

void TActionJournal::logRename(uint8_t recordClass, int64_t id, const std::string &oldName,
                               const std::string &newName) {
  // The key carries the new name, scrambled, while oldName goes in as it is. That is why
  // anonymizePerson has to clear oldName separately.
  std::vector<std::pair<std::string, std::string>> items;
  std::string d = timeStampNow(), o;
  journalItemKey(o, recordClass, id, newName);
  addItem(items, "a", "Ren");
  addItem(items, "d", d);
  addItem(items, "o", o);
  addItem(items, "oldName", oldName);
  addItem(items, "u", userRefOf(*this), true);
  addItem(items, "utc", utcTimeCode());
  appendLine(d.substr(0, 4), joinJournalItems(items), true);
}

void TActionJournal::logLogin(uint8_t recordClass, int64_t id, const std::string &name) {
  std::vector<std::pair<std::string, std::string>> items;
  std::string d = timeStampNow(), o;
  journalItemKey(o, recordClass, id, name);
  addItem(items, "a", "Login");
  addItem(items, "d", d);
  addItem(items, "o", o);
  addItem(items, "u", userRefOf(*this), true);
  addItem(items, "utc", utcTimeCode());
  appendLine(d.substr(0, 4), joinJournalItems(items), true);
}

void TActionJournal::logPdf(const std::string &lineGuid, const std::string &pdfGuid, const std::string &pdfDate,
                            const std::string &sqnr, int32_t kind) {
  // A receipt without both GUIDs could not be found again, so no line is written.
  if (lineGuid.empty() || pdfGuid.empty()) return;
  std::vector<std::pair<std::string, std::string>> items;
  // This item must stay first: pdfStoreOfYear recognizes receipt lines by the text "a=Pdf," at
  // their start.
  addItem(items, "a", "Pdf");
  addItem(items, "tt", "Trans" + std::to_string(kind));
  addItem(items, "utc", utcTimeCode());
  addItem(items, "lig", lineGuid);
  addItem(items, "pdfg", pdfGuid);
  addItem(items, "pdfdate", pdfDate);
  addItem(items, "sqnr", sqnr, true);
  // The file is chosen by today's year, not by pdfDate, so a receipt for an older handover stands
  // in the year it was journalled.
  int y, m, d;
  decodeDate(sysNow(), y, m, d);
  std::string key = yearText(y);
  appendLine(key, joinJournalItems(items), true);
  // If this year's PDF index is already built, the new receipt is added so that lookups find it at
  // once. Otherwise the cast gives null, and the index will be built from the lines on first use.
  if (TLogFile *file = files_->getLogFile(key, false)) {
    if (auto *store = dynamic_cast<TPdfGuidStore *>(file->cache.get()))
      TPdfGuidStore::add(store, lineGuid, pdfGuid, pdfDate, kind);
  }
}

// Appends to the target without clearing it, which readAllYears relies on to collect several
// years. A year without a file object or lines adds nothing.
void TActionJournal::readYear(uint8_t recordClass, int64_t id, const std::string &yearKey, TStrings *target) {
  if (!target || yearKey.empty()) return;
  TLogFile *file = yearFile(yearKey);
  if (!file) return;
  TQStringList *lines = linesOf(file);
  if (!lines || lines->Count() == 0) return;
  std::string key;
  journalItemSearchKey(key, recordClass, id);
  int32_t year = yearOfKey(yearKey, 0);
  target->BeginUpdate();
  const auto &items = lines->items();
  for (size_t i = 0; i < items.size(); ++i) {
    const std::string &line = items[i].text;
    if (!key.empty() && !containsText(line, key)) continue;
    target->AddObject(line, journalTagToObject(journalLineTag(year, static_cast<int32_t>(i))));
  }
  target->EndUpdate();
}

void TActionJournal::readAllYears(uint8_t recordClass, int64_t id, TStrings *target) {
  if (!target) return;
  // A program that runs into a new year finds that year's file too.
  refreshYears();
  target->BeginUpdate();
  // Runs over a copy, so a rebuild of the years during the loop cannot invalidate the iterator.
  // The order of the list puts older years first.
  for (const std::string &y : std::vector<std::string>(years)) readYear(recordClass, id, y, target);
  target->EndUpdate();
}

void TActionJournal::getLine(std::string &line, int32_t tag) {
  line.clear();
  int32_t year = journalTagYear(tag);
  // Rejects tag 0 and other numbers that do not hold a plausible year; the line then stays empty,
  // as it does for an index past the end.
  if (year < 1900) return;
  TLogFile *file = yearFile(yearText(year));
  if (!file) return;
  TQStringList *lines = linesOf(file);
  int32_t index = journalTagIndex(tag);
  if (lines && index < lines->Count()) line = lines->Strings(index);
}

// Returns the number of lines emptied, 0 when there was nothing to do, and -1 when the file could
// not be locked or rewritten. The lines stay as empty ones, so the tags of later lines remain
// valid.
int32_t TActionJournal::deleteLines(const std::string &yearKey, const std::vector<int32_t> &tags) {
  if (files_->writeDisabled || yearKey.empty() || tags.empty()) return 0;
  TLogFile *file = yearFile(yearKey);
  if (!file) return 0;
  TAccessProtection *lock = files_->accessProtection();
  int32_t token = 0;
  // A file that cannot be rewritten keeps its lines: said, and -1.
  const auto notEdited = [&] {
    uiHooks().showMessage(TMsgKind::Error, "", historyPhrases()->getLngStr(1).text + "\r" + file->fileName);
    return -1;
  };
  // The lock is taken before the lines are fetched, so that indexes are checked and the file
  // rewritten on content no other holder of the lock is changing.
  if (!TAccessProtection::Start(lock, nullptr, token)) return notEdited();
  int32_t year = yearOfKey(yearKey, 0);
  TQStringList *lines = linesOf(file);
  int32_t emptied = 0;
  bool written = true;
  if (lines) {
    for (int32_t tag : tags) {
      // Tags of other years are passed over: their index would hit an unrelated line of this file.
      if (tag == 0 || journalTagYear(tag) != year) continue;
      int32_t index = journalTagIndex(tag);
      // A line already empty is not counted, so a tag given twice counts once.
      if (index >= lines->Count() || lines->Strings(index).empty()) continue;
      lines->Put(index, "");
      ++emptied;
    }
    if (emptied > 0) written = file->rewrite(true);
  }
  // The lock is released before the result is reported, so other workstations do not wait while
  // the error message is open.
  TAccessProtection::Stop(lock, token);
  return written ? emptied : notEdited();
}

void TActionJournal::collectItemNames(uint8_t recordClass, const std::string &search, TStrings *target) {
  if (!target) return;
  // Null when the target is another kind of list; only a TStringList has its own sorting to switch
  // off below.
  TStringList *sorted = dynamic_cast<TStringList *>(target);
  target->BeginUpdate();
  target->Clear();
  // Distinct name + id pairs, first occurrence kept, in name order.
  std::vector<std::pair<std::string, int64_t>> found;
  std::unordered_set<std::string> seen;
  std::string upperSearch = upperStr(search);
  rebuildYears();
  int32_t n = 0;
  // Loops over a copy because processMessages can run other program code that rebuilds the years.
  // It is called on every fourth year, starting with the fourth.
  for (const std::string &y : std::vector<std::string>(years)) {
    if (n++ % 4 == 3) uiHooks().processMessages();
    TLogFile *file = yearFile(y);
    TQStringList *lines = linesOf(file);
    if (!lines) continue;
    std::vector<std::pair<std::string, std::string>> items;
    for (int32_t i = 0; i < lines->Count(); ++i) {
      splitJournalLine(toUtf8Str(lines->Strings(i)), items);
      // A line gives at most one name: the first of these items, in this order, that passes the
      // class and text filters. If "o" is of another class, "src" is tried next, and so on.
      for (const char *name : {"o", "src", "dest", "u", "u2"}) {
        const std::string *value = nullptr;
        for (const auto &item : items)
          if (item.first == name) {
            value = &item.second;
            break;
          }
        if (!value) continue;
        TJournalItemRef ref;
        parseJournalItemKey(*value, ref);
        if (recordClass != 0 && ref.recordClass != recordClass) continue;
        if (!upperSearch.empty() && upperStr(ref.name).find(upperSearch) == std::string::npos) continue;
        // Ids of 100000000 and above are not collected, nor is id 0. The line is finished in that
        // case too, and its other items are not tried.
        if (ref.id != 0 && ref.id < 100000000) {
          // The separator keeps name and id apart: without it "A1" with id 2 and "A" with id 12
          // would both be "A12". Upper case makes spellings that differ only in case one entry,
          // shown as first found.
          std::string k = upperStr(ref.name) + '\x01' + std::to_string(ref.id);
          if (seen.insert(k).second) found.emplace_back(ref.name, ref.id);
        }
        break;
      }
    }
  }
  // Uses the target's own comparison, so the order fits that list. Being stable, the sort leaves
  // equal names in the order they were found.
  std::stable_sort(found.begin(), found.end(), [target](const auto &a, const auto &b) {
    return target->CompareStrings(a.first, b.first) < 0;
  });
  // Automatic sorting is switched off before adding, so that the order made above is kept.
  if (sorted) sorted->setSorted(false);
  // The object slot carries the id as a number, not an object; it must be cast back and never
  // dereferenced or freed.
  for (const auto &[name, id] : found) target->AddObject(name, reinterpret_cast<TObject *>(static_cast<intptr_t>(id)));
  target->EndUpdate();
}

// Builds the receipt index of a year on first use and leaves it in the file object's cache for
// later calls. A year without a file gives null.
TPdfGuidStore *TActionJournal::pdfStoreOfYear(int32_t year) {
  std::string key = yearText(year);
  std::string name;
  files_->fileNameOf(name, key);
  if (name.empty() || !fileExistsW(name)) return nullptr;
  TLogFile *file = yearFile(key);
  if (!file) return nullptr;
  TQStringList *lines = linesOf(file);  // a changed file is read again, which drops the old index
  if (auto *store = dynamic_cast<TPdfGuidStore *>(file->cache.get())) return store;
  auto store = std::make_unique<TPdfGuidStore>();
  if (lines) {
    for (int32_t i = 0; i < lines->Count(); ++i) {
      const std::string line = lines->Strings(i);
      // A test of the first characters spares splitting the other lines of the year.
      if (line.rfind("a=Pdf,", 0) != 0) continue;
      std::vector<std::pair<std::string, std::string>> items;
      splitJournalLine(line, items);
      std::string lig, pdfg, pdfdate, tt;
      for (const auto &[n, v] : items) {
        if (n == "lig") lig = v;
        else if (n == "pdfg") pdfg = v;
        else if (n == "pdfdate") pdfdate = v;
        else if (n == "tt") tt = v;
      }
      TPdfGuidStore::add(store.get(), lig, pdfg, pdfdate, journalTransferKind(tt));
    }
  }
  // The plain pointer must be taken before the move empties the unique_ptr. The cache owns the
  // index, so callers must not free it, and it is only good until the cache is replaced.
  TPdfGuidStore *result = store.get();
  file->cache = std::move(store);
  return result;
}

// The receipts may stand in a later year than the handover, so every year from 2021 to the current
// one is asked. The result is null without a hit; otherwise the caller frees the list.
TFoundPdfGuidsList *TActionJournal::findPdfsOfLineGuid(const TGUID &guid) {
  if (isNullGuid(guid)) return nullptr;
  TFoundPdfGuidsList *all = nullptr;
  int32_t last = getCurrentYearChecked();
  for (int32_t y = kFirstPdfYear; y <= last; ++y) {
    TPdfGuidStore *store = pdfStoreOfYear(y);
    std::unique_ptr<TFoundPdfGuidsList> found(TPdfGuidStore::findByLineGuid(store, guid));
    if (!found) continue;
    if (!all) all = new TFoundPdfGuidsList();
    all->addList(found.get());
  }
  return all;
}

void TActionJournal::collectPersonPdfFiles(int64_t personId, TStrings *target) {
  if (!target) return;
  int32_t last = getCurrentYearChecked();
  // Class 5 is the person's class here and in anonymizePerson. Person 12 is searched as
  // "=c=5;i=12;".
  std::string personKey;
  journalItemSearchKey(personKey, 5, personId);
  // The handover GUIDs of the person's lines, of every year. A receipt is
  // journalled in the year it is kept, which may be a later one than its
  // handover's (a receipt made later for an older holding, or kept just
  // after New Year): every GUID is looked up in every year's receipts.
  std::vector<TGUID> handovers;
  for (int32_t y = kFirstPdfYear; y <= last; ++y) {
    uiHooks().processMessages();
    // Cancelling empties the target, so that a partial result is not taken for the full one.
    if (uiHooks().cancelRequested()) {
      target->Clear();
      return;
    }
    std::string name;
    files_->fileNameOf(name, yearText(y));
    if (name.empty() || !fileExistsW(name)) continue;
    TLogFile *file = yearFile(yearText(y));
    TQStringList *lines = linesOf(file);
    if (!lines) continue;
    for (int32_t i = 0; i < lines->Count(); ++i) {
      const std::string &line = lines->items()[static_cast<size_t>(i)].text;
      // The byte search only picks candidates, since the key can also stand in another item such
      // as "o". After splitting, a line counts only if the person is its "src" or "dest".
      if (!containsText(line, personKey)) continue;
      std::vector<std::pair<std::string, std::string>> items;
      splitJournalLine(line, items);
      bool concerns = false;
      std::vector<std::string> guids;
      for (const auto &[n, v] : items) {
        if (n == "src" || n == "dest") {
          TJournalItemRef ref;
          parseJournalItemKey(v, ref);
          if (ref.recordClass == 5 && ref.id == personId) concerns = true;
        } else if ((n == "lig" || n == "prelig") && !v.empty()) {
          guids.push_back(v);
        }
      }
      if (!concerns) continue;
      for (const std::string &g : guids) {
        const TGUID guid = textToGuid(g);
        if (!isNullGuid(guid)) handovers.push_back(guid);
      }
    }
  }
  if (handovers.empty()) return;
  std::vector<TPdfGuidStore *> stores;
  // The indexes are fetched once, before the loop over the GUIDs, and years without receipts drop
  // out.
  for (int32_t y = kFirstPdfYear; y <= last; ++y) {
    TPdfGuidStore *store = pdfStoreOfYear(y);
    if (store && store->count() > 0) stores.push_back(store);
  }
  for (const TGUID &guid : handovers) {
    for (TPdfGuidStore *store : stores) {
      std::unique_ptr<TFoundPdfGuidsList> found(TPdfGuidStore::findByLineGuid(store, guid));
      if (!found) continue;
      for (int32_t k = 0; k < found->count(); ++k) {
        TPdfGuidAndLineGuid *r = found->record(k);
        std::string path;
        findDocumentFile(path, guidToText(r->pdfGuid), r->pdfDate.substr(0, 4), "", false);
        // The same GUID can stand in several of the person's lines, so a path already listed is
        // not added again.
        if (!path.empty() && target->IndexOf(path) < 0) target->Add(path);
      }
    }
  }
}

// Returns false when cancelled or when a file could not be handled. Files done before that stay
// changed, and a later run continues the work, since keys already replaced are skipped.
bool TActionJournal::anonymizePerson(int64_t personId, std::vector<std::string> *unreachable) {
  // Every year file on disk is visited, not only the ones open: a person's
  // name must not survive in a file nobody happened to read this session.
  const std::string deleted = scrambledDeleted();
  std::string key;
  journalItemSearchKey(key, 5, personId);
  bool ok = true;
  int32_t now = getCurrentYearChecked();
  // Goes through the calendar from 30 years back to 10 ahead and does not use the list of years,
  // which ends at next year.
  for (int32_t y = now - 30; y <= now + 10; ++y) {
    uiHooks().processMessages();
    if (uiHooks().cancelRequested()) return false;
    std::string yk = yearText(y), name;
    files_->fileNameOf(name, yk);
    if (name.empty()) continue;
    // A file object already held is used even if nothing is on disk yet. Otherwise the disk is
    // checked first, so that yearFile is not called for years that have no file.
    TLogFile *file = files_->getLogFile(yk, false);
    if (!file) {
      if (!fileExistsW(name)) continue;
      file = yearFile(yk);
    }
    if (!file) continue;
    // The lines are read and rewritten under the data-folder lock, so that a
    // line another workstation appends meanwhile is not written over.
    TAccessProtection *lock = files_->accessProtection();
    int32_t token = 0;
    if (!TAccessProtection::Start(lock, nullptr, token)) {
      ok = false;
      if (unreachable) unreachable->push_back(name);
      continue;
    }
    TQStringList *lines = linesOf(file);
    // The lock is already held here, so this way out has to release it before going on to the next
    // year.
    if (!lines || file->broken) {
      TAccessProtection::Stop(lock, token);
      ok = false;
      if (unreachable) unreachable->push_back(name);
      continue;
    }
    bool fileChanged = false;
    for (int32_t i = 0; i < lines->Count(); ++i) {
      const std::string &line = lines->items()[static_cast<size_t>(i)].text;
      if (!containsText(line, key)) continue;
      std::vector<std::pair<std::string, std::string>> items;
      splitJournalLine(line, items);
      bool changed = false;
      for (auto &[n, v] : items) {
        // Only these three items are rewritten. Within them the id and the class must both match,
        // because the same line can name other records.
        if (n != "o" && n != "src" && n != "dest") continue;
        TJournalItemRef ref;
        parseJournalItemKey(v, ref);
        if (ref.id != personId || ref.recordClass != 5) continue;
        // In "c=5;i=12;n=x" the mark is found at 8 and the name starts at 11. The first 8
        // characters are kept and the scrambled replacement follows; a key without a name part
        // gets one appended.
        size_t np = v.find(";n=");
        std::string current = np == std::string::npos ? std::string() : v.substr(np + 3);
        // A name replaced earlier leaves the line unchanged, so a second run does not rewrite the
        // file for it.
        if (current == deleted) continue;
        v = (np == std::string::npos ? v : v.substr(0, np)) + ";n=" + deleted;
        changed = true;
      }
      if (!changed) continue;
      // A rename line also holds the former name as an item of its own, which the key replacement
      // does not reach.
      for (auto &[n, v] : items)
        if (n == "oldName") v.clear();
      // Put replaces the line at its old index, so tags stay valid. The reference named line
      // points into this list and must not be used for the old text afterwards.
      lines->Put(i, joinJournalItems(items));
      fileChanged = true;
    }
    // A file without changes counts as written and is not touched.
    bool written = !fileChanged || file->rewrite(true);
    TAccessProtection::Stop(lock, token);
    if (!written) {
      ok = false;
      if (unreachable) unreachable->push_back(name);
    }
  }
  return ok;
}

// Copies the listed years' files while holding the lock. One failed copy makes the result false
// but does not stop the others.
bool TActionJournal::copyFiles(const std::string &targetFolder) {
  std::string target;
  withTrailingBackslash(target, toSystemPath(targetFolder));
  std::error_code ec;
  // With an error code the call does not throw; if the folder is missing, it shows when the
  // copying fails.
  std::filesystem::create_directories(target, ec);
  TAccessProtection *lock = files_->accessProtection();
  int32_t token = 0;
  if (!TAccessProtection::Start(lock, nullptr, token)) return false;
  // Lines still waiting in memory have to reach the disk first, or the copies would lack them. The
  // years are refreshed afterwards, so a file just written is listed too.
  files_->flushAll(true, false);
  refreshYears();
  bool ok = true;
  for (const std::string &y : years) {
    std::string name;
    files_->fileNameOf(name, y);
    if (name.empty()) {
      ok = false;
      continue;
    }
    // The current year is listed before its file exists (a new database
    // has no journal yet): nothing to copy is no failure.
    if (!fileExistsW(name)) continue;
    // Without a slash find_last_of gives npos, and adding 1 wraps it to 0, so the whole name is
    // taken.
    std::string base = name.substr(name.find_last_of('/') + 1);
    if (!copyFileBuffered(name, target + base, true, true, true)) ok = false;
  }
  TAccessProtection::Stop(lock, token);
  return ok;
}

// ---- The program's journal -------------------------------------------------------

TActionJournal &actionJournal() {
  // Created on the first call and never deleted, so it can still be used while other static
  // objects are destroyed at program end.
  static TActionJournal *journal = new TActionJournal();
  return *journal;
}

void setJournalFolder(const std::string &folder) { actionJournal().setFolder(folder); }
void setJournalBaseName(const std::string &name) { actionJournal().setBaseName(name); }
void rebuildJournalYears() { actionJournal().rebuildYears(); }

void (*actionJournalReloadedHook)() = nullptr;

// The order matters: pending lines are flushed before the files are closed, and the years are
// rebuilt before the hook runs, so that its receiver already sees the new list.
void reloadActionJournal() {
  TLogFilesList *files = actionJournal().files();
  files->flushAll(true, false);
  files->closeAll();
  actionJournal().rebuildYears();
  if (actionJournalReloadedHook) actionJournalReloadedHook();
}
// Returns a reference to the journal's own list, which a later rebuild changes; copy it if it has
// to last.
const std::vector<std::string> &journalYears() {
  TActionJournal &journal = actionJournal();
  journal.refreshYears();
  return journal.years;
}
// These two give the values as last built, without a refresh; earliestYear is 0 until a list of
// years exists.
int32_t journalEarliestYear() { return actionJournal().earliestYear; }
int32_t journalCurrentYear() { return actionJournal().currentYear; }
void journalAppendLine(const std::string &yearKey, const std::string &line, bool scrambled) {
  actionJournal().appendLine(yearKey, line, scrambled);
}
void journalLogNew(uint8_t c, int64_t id, const std::string &name, const std::string &stock) {
  actionJournal().logNew(c, id, name, stock);
}
void journalLogDelete(uint8_t c, int64_t id, const std::string &name) { actionJournal().logDelete(c, id, name); }
void journalLogTotal(uint8_t c, int64_t id, const std::string &name, int32_t count, const std::string &stock) {
  actionJournal().logTotal(c, id, name, count, stock);
}
void journalLogInventory(uint8_t c, int64_t id, const std::string &name, const std::string &stock,
                         const std::string &remark) {
  actionJournal().logInventory(c, id, name, stock, remark);
}
void journalLogRename(uint8_t c, int64_t id, const std::string &oldName, const std::string &newName) {
  actionJournal().logRename(c, id, oldName, newName);
}
void journalLogLogin(uint8_t c, int64_t id, const std::string &name) { actionJournal().logLogin(c, id, name); }
void journalLogPdf(const std::string &lineGuid, const std::string &pdfGuid, const std::string &pdfDate,
                   const std::string &sqnr, int32_t kind) {
  actionJournal().logPdf(lineGuid, pdfGuid, pdfDate, sqnr, kind);
}
void readActionJournalYear(uint8_t c, int64_t id, const std::string &yearKey, TStrings *target) {
  actionJournal().readYear(c, id, yearKey, target);
}
void readActionJournalAllYears(uint8_t c, int64_t id, TStrings *target) { actionJournal().readAllYears(c, id, target); }
void getActionJournalLine(std::string &line, int32_t tag) { actionJournal().getLine(line, tag); }
int32_t deleteActionJournalLines(const std::string &yearKey, const std::vector<int32_t> &tags) {
  return actionJournal().deleteLines(yearKey, tags);
}
void collectJournalItemNames(uint8_t c, const std::string &search, TStrings *target) {
  actionJournal().collectItemNames(c, search, target);
}
TFoundPdfGuidsList *findPdfsOfLineGuid(const TGUID &guid) { return actionJournal().findPdfsOfLineGuid(guid); }
void collectPersonPdfFiles(int64_t personId, TStrings *target) {
  actionJournal().collectPersonPdfFiles(personId, target);
}
bool anonymizePersonInJournal(int64_t personId) {
  // Files that could not be handled are collected and shown in one message after the run. A
  // cancelled run also gives false, but by itself shows no message.
  std::vector<std::string> unreachable;
  bool ok = actionJournal().anonymizePerson(personId, &unreachable);
  if (!unreachable.empty()) {
    std::string text;
    for (const std::string &f : unreachable) text += f + "\r";
    uiHooks().showMessage(TMsgKind::Error, "", historyPhrases()->getLngStr(1).text + "\r" + text);
  }
  return ok;
}
bool copyActionJournalFiles(const std::string &folder) { return actionJournal().copyFiles(folder); }
