/*
 * Loads, saves, lists and compares print templates kept as database records. loadTemplateChoice
 * reads a record into the plain template data and then derives from it the Word file path and the
 * HTML to fill. Saving holds a lock on the database file and one on the record, and quotes the
 * HTML in a way that reading undoes. Margins travel as texts, and a missing one is shown as an
 * empty text or as -1 until its default is filled in.
 */
#include "documents/PrintTemplatesUnit.h"

#include <algorithm>

#include "base/BasicsUnit.h"
#include "base/ItemListUnit.h"
#include "base/LngUnit.h"
#include "base/NumberTextUnit.h"
#include "base/PgmSetUnit.h"
#include "data/LockedChangeUnit.h"
#include "data/MiniDBUnit.h"
#include "data/RecordLookupUnit.h"
#include "data/UnitVT100.h"

namespace {

// A whole number of the text; false when it is none.
bool readInt(const std::string &text, int32_t &value) { return parseWholeNumber(trimStr(text), value, true); }

// The HTML stored as one comma-text item: quoted, inner quotes doubled.
std::string htmlFromStored(const std::string &stored) {
  // A text that does not start with a quote was not stored in quoted form and is returned
  // unchanged.
  if (stored.empty() || stored[0] != '"') return stored;
  std::string out;
  for (size_t i = 1; i < stored.size(); ++i) {
    // Two quotes stand for one and a single quote ends the text, so "say ""hi""" gives say "hi".
    // Anything behind the closing quote is ignored.
    if (stored[i] != '"') {
      out += stored[i];
    } else if (i + 1 < stored.size() && stored[i + 1] == '"') {
      out += '"';
      ++i;
    } else {
      break;
    }
  }
  return out;
}

// The counterpart of htmlFromStored: the leading quote makes the reader take its unquoting path,
// and doubling keeps inner quotes from ending the text.
std::string htmlToStored(const std::string &html) {
  std::string out = "\"";
  for (char c : html) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

void readTemplateRecord(TTemplateDsRec &rec) {
  // Without a store or a valid id the record keeps what it held, including margins that are still
  // empty.
  if (!DB || rec.id <= 0) return;
  DB->getName(rec.name, rec.id);
  int32_t number = 0;
  // A record without the field leaves the caller's value in place; a field that holds no number
  // gives 0.
  if (DB->hasValue(rec.id, "dskind")) {
    rec.dsKind = readInt(fieldOfRecord(rec.id, "dskind"), number) ? static_cast<uint8_t>(number) : 0;
  }
  if (DB->hasValue(rec.id, "transtype")) {
    rec.transType = readInt(fieldOfRecord(rec.id, "transtype"), number) ? number : 0;
  }
  rec.useWord = fieldOfRecord(rec.id, "useWord");
  rec.wordFileName = fieldOfRecord(rec.id, "WordFN");
  rec.html = htmlFromStored(fieldOfRecord(rec.id, "html"));
  rec.margins.left = fieldOfRecord(rec.id, "MarginLeft");
  rec.margins.right = fieldOfRecord(rec.id, "MarginRight");
  rec.margins.top = fieldOfRecord(rec.id, "MarginTop");
  rec.margins.bottom = fieldOfRecord(rec.id, "MarginBottom");
  for (std::string *m : {&rec.margins.left, &rec.margins.right, &rec.margins.top, &rec.margins.bottom})
    if (m->size() > 7) m->resize(7);
  fillDefaultMargins(rec.margins);
}

bool saveTemplateRecord(TTemplateDsRec &rec) {
  if (!DB) return false;
  int32_t token = 0;
  // The file lock comes before any change, so a failure here leaves both the store and rec
  // untouched.
  if (!lockForChange(*DB, token)) return false;
  DB->beginUpdate();
  bool ok = true;
  if (rec.id <= 0) {
    rec.id = DB->newRecord(templateRecordClass);
    if (rec.id <= 0) {
      rec.id = 0;
      ok = false;
    } else {
      // The kind and transfer type are written only when the record is created; saving an existing
      // template does not change them.
      DB->setIntValue(rec.id, "dskind", rec.dsKind);
      DB->setIntValue(rec.id, "transtype", rec.transType);
    }
  }
  // From here on a failure only skips the writing. endUpdate and the release of the file lock
  // below still run, which they must to match the calls above.
  if (ok && !DB->lockRecordForEdit(rec.id, true, token, false)) ok = false;
  if (ok) {
    DB->setValue(rec.id, "n", rec.name);
    const std::pair<const char *, const std::string *> margins[] = {{"MarginLeft", &rec.margins.left},
                                                                   {"MarginRight", &rec.margins.right},
                                                                   {"MarginTop", &rec.margins.top},
                                                                   {"MarginBottom", &rec.margins.bottom}};
    for (const auto &[key, text] : margins) {
      // "150" is stored as 100 and "0" as 0. An empty or unreadable text gives -1 and deletes the
      // field, so the next reading fills in the default.
      int32_t number = marginEditNumber(*text);
      number = std::min(number, 100);
      if (number < 0)
        DB->deleteValue(rec.id, key);
      else
        DB->setIntValue(rec.id, key, number);
    }
    // An empty HTML (a Word template) leaves a stored one in place, so that
    // switching back to HTML finds it again.
    if (!rec.html.empty()) DB->setValue(rec.id, "html", htmlToStored(rec.html));
    // The field's presence is what selects the Word route, so it is deleted rather than stored
    // empty.
    if (rec.useWord.empty())
      DB->deleteValue(rec.id, "useWord");
    else
      DB->setValue(rec.id, "useWord", rec.useWord);
    DB->setValue(rec.id, "WordFN", rec.wordFileName);
  }
  DB->endUpdate();
  // The record is saved while the file lock is still held; only then is the file released to
  // others.
  if (ok) DB->saveAndUnlockRecord(rec.id);
  DB->unlockDatabaseFile(token);
  if (ok) DB->refreshCachedDescription(rec.id);
  return ok;
}

// Margins and editStamp keep their values. With id 0 getPrintMargins gives the defaults unless
// marginsLoaded is set.
void clearTemplateChoice(TTemplateDsRec &ds, uint8_t dsKind, int32_t transType) {
  ds.id = 0;
  ds.name.clear();
  ds.useWord.clear();
  ds.wordFileName.clear();
  ds.html.clear();
  ds.dsKind = dsKind;
  ds.transType = transType;
}

void prepareTemplateSolution(TTemplateSolutionRec &solution) {
  solution.solution = 1;
  solution.useWord = !solution.ds.useWord.empty();
  expandDataPathPlaceholder(solution.wordFile, solution.ds.wordFileName, getPgmSet().dataFolder);
  solution.html = solution.ds.html;
}

void loadTemplateChoice(TTemplateSolutionRec &solution, int64_t id) {
  // The id has to be set first, because readTemplateRecord takes it from the record it fills.
  solution.ds.id = id;
  readTemplateRecord(solution.ds);
  prepareTemplateSolution(solution);
}

std::vector<TTemplateListItem> listTemplates(uint8_t dsKind, int32_t transType) {
  std::vector<TTemplateListItem> items;
  if (DB) {
    TItemList ids;
    DB->getActiveIdsOfClass(templateRecordClass, &ids);
    for (int32_t i = 0; i < ids.count(); ++i) {
      const int64_t id = ids.get(i);
      int32_t kind = 0, type = 0;
      // A missing or unreadable field counts as 0, so such a template is offered only where 0 is
      // asked for.
      if (!readInt(fieldOfRecord(id, "dskind"), kind)) kind = 0;
      if (!readInt(fieldOfRecord(id, "transtype"), type)) type = 0;
      if (kind != dsKind || type != transType) continue;
      std::string name;
      DB->getName(name, id);
      items.push_back({name, id});
    }
  }
  // The list is never empty: without a match, or without a store, it gets one entry with id 0,
  // which templateComboSelect treats as no template.
  if (items.empty()) items.push_back({getPhraseByID(214), 0});
  return items;
}

// Compares the texts and not the numbers, so "022" and "22" differ.
bool marginsEqual(const TPrintMargins &a, const TPrintMargins &b) { return a == b; }

bool templatesEqual(const TTemplateDsRec &a, const TTemplateDsRec &b) {
  // The HTML is represented by editStamp, so a change to the text alone goes unnoticed unless the
  // stamp changes too. Kind and transfer type are not compared.
  return marginsEqual(a.margins, b.margins) && a.id == b.id && a.name == b.name && a.useWord == b.useWord &&
         a.wordFileName == b.wordFileName && a.editStamp == b.editStamp;
}

void setMarginsFromNumbers(TPrintMargins &margins, int32_t top, int32_t right, int32_t bottom, int32_t left) {
  // For top -1, right 15, bottom 250 and left 0 the texts are "", "15", "100" and "0"; the empty
  // top then becomes "16".
  auto text = [](int32_t n) { return n < 0 ? std::string() : n >= 100 ? std::string("100") : std::to_string(n); };
  margins.top = text(top);
  margins.right = text(right);
  margins.bottom = text(bottom);
  margins.left = text(left);
  fillDefaultMargins(margins);
}

int32_t marginEditNumber(const std::string &text) {
  int32_t number = 0;
  // -1 keeps an empty or unreadable text apart from a real 0, which marginToInt does not do.
  return readInt(text, number) ? number : -1;
}
