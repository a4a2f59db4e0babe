#include "exchange/DBExportUnit.h"

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/Base32TimeUnit.h"
#include "base/BasicsUnit.h"
#include "base/FileCtrl2.h"
#include "base/ItemListUnit.h"
#include "base/LngUnit.h"
#include "base/MLStringListUnit.h"
#include "base/ProgressShareUnit.h"
#include "base/SLUnit.h"
#include "base/SysEnvUnit.h"
#include "base/UiHooks.h"
#include "data/ItemLockUnit.h"
#include "data/LinkQueries.h"
#include "data/MiniDBUnit.h"
#include "data/PasswordUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "exchange/ImportCommon.h"
#include "platform/Files.h"

namespace {

// No building has this id: only the list decides in isInBuildings.
constexpr int64_t kNoBuilding = -1;

// The export's wait panel shows a bar in thousandths of the work. A copy
// of 100,000 records is written in a moment; its reduction goes through
// every person and, for the marked buildings, every key, cylinder and door,
// which takes seconds.
constexpr long long kExportScale = 1000;
// The copy without reduction: writing it, then placing it.
constexpr long long kCopyWritten = 900;
// The reduced copy: writing it, the reduction, placing the result.
constexpr long long kReducedCopyWritten = 50, kReduced = 970;
// The reduction's own scale: opening the copy, deciding what each record
// gets, editing the records, saving the result.
constexpr long long kCopyOpened = 100, kPlanned = 500, kRecordsDone = 950;

// Moves the export's bar to the thousandth and keeps the window alive.
void showExportProgress(long long position) {
  uiHooks().progress(std::string(), std::clamp(position, 0LL, kExportScale), kExportScale);
  uiHooks().processMessages();
}

// The part of the bar a step of its own scale takes (the reading of the
// copy), keeping the window alive at each report.
class TExportStep : public TProgressShare {
 public:
  using TProgressShare::TProgressShare;
  void progress(const std::string &text, long long position, long long maximum) override {
    TProgressShare::progress(text, position, maximum);
    processMessages();
  }
};

// The bar over records gone through one by one: from..to of the scale for
// the count expected, told whenever it reaches the next thousandth.
class TRecordsProgress {
 public:
  TRecordsProgress(long long from, long long to, long long expected)
      : from_(from), to_(to), expected_(std::max(expected, 1LL)) {
    showExportProgress(from_);
  }
  void step() {
    const long long at = from_ + (to_ - from_) * std::min(++done_, expected_) / expected_;
    if (at > shown_) showExportProgress(shown_ = at);
  }
  // Where the bar stands.
  long long shown() const { return std::max(shown_, from_); }

 private:
  long long from_, to_, expected_, done_ = 0;
  long long shown_ = -1;
};

TMLStringList *exportPhrases() {
  static TMLStringList *table = nullptr;
  if (table) return table;
  table = createMLStringList(lngGerman);
  table->addPhrase("DBExport", 0);
  table->addPhrase("Bitte wählen Sie einen anderen Namen.", 2);
  table->addPhrase("Fotos, Grundrisse und das Protokoll sind in der exportierten Datenbank nicht enthalten.", 4);
  return table;
}

std::string fileNamePart(const std::string &path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Fields a record keeps whatever is removed: id, class, active flag,
// creation stamps, link lists and link values.
bool isStructureKey(std::string_view key) {
  if (key == "i" || key == "c" || key == "v" || key == "cd" || key == "cu") return true;
  if (key.size() >= 2 && (key[0] == 'l' || key[0] == 'o')) {
    for (size_t i = 1; i < key.size(); ++i)
      if (key[i] < '0' || key[i] > '9') return false;
    return true;
  }
  return false;
}

// The name of a field line, '' when it has no '='.
std::string_view fieldName(const std::string &line) {
  const size_t eq = line.find('=');
  return eq == std::string::npos ? std::string_view() : std::string_view(line).substr(0, eq);
}

// Removes every field but the structure and the kept keys from a record's
// field list; true when a field went.
bool keepOnlyFields(TQStringList &lines, const std::vector<std::string> &kept) {
  // One field deletion after the other finds each name's first line,
  // without case. Where no two names of the record are alike without case
  // and none removed is "v", "n" or "n2" in other letters (they touch the
  // active flag and the texts), that is the line itself: the lines go in one
  // pass over the record.
  // (Single-threaded: the room of the names is kept from record to record.)
  static std::vector<std::string> lowered;
  static std::vector<int32_t> drop;
  size_t names = 0;
  drop.clear();
  bool plain = true;
  for (int32_t i = 0; i < lines.Count() && plain; ++i) {
    const std::string_view name = fieldName(lines.items()[size_t(i)].text);
    if (name.empty()) continue;
    if (names == lowered.size()) lowered.emplace_back();
    std::string &lower = lowered[names];
    lower.assign(name);
    for (char &c : lower) {
      plain = plain && static_cast<unsigned char>(c) < 0x80;
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    if (std::find(lowered.begin(), lowered.begin() + ptrdiff_t(names), lower) != lowered.begin() + ptrdiff_t(names))
      plain = false;
    ++names;
    if (isStructureKey(name) || std::find(kept.begin(), kept.end(), name) != kept.end()) continue;
    if (lower == "v" || lower == "n" || lower == "n2") plain = false;
    drop.push_back(i);
  }
  if (plain) {
    for (auto i = drop.rbegin(); i != drop.rend(); ++i) lines.Delete(*i);
    return !drop.empty();
  }
  TStringList fields;
  fields.Assign(lines);
  bool changed = false;
  for (int32_t i = 0; i < fields.Count(); ++i) {
    const std::string key = fields.Names(i);
    if (key.empty() || isStructureKey(key)) continue;
    bool keep = false;
    for (const auto &k : kept) keep = keep || k == key;
    if (!keep && lines.deleteValue(key)) changed = true;
  }
  return changed;
}

// keepOnlyFields on a record of the store.
void keepOnly(TMiniDB &store, int64_t id, const std::vector<std::string> &kept) {
  if (store.selectRecord(id) && keepOnlyFields(*store.editRecord, kept)) store.editDirty = true;
}

// Removes every line of the field, also one named in other letters.
void removeField(TMiniDB &store, int64_t id, const std::string &key) {
  if (!store.selectRecord(id)) return;
  while (store.editRecord->deleteValue(key)) store.editDirty = true;
}

// What the reduction does, decided on the copy as it was opened: the
// persons with the options that apply to each (in the order of their ids),
// and the keys, cylinders, doors and buildings outside the marked buildings
// with their classes, in the order they are taken out. The questions behind
// it follow buildings, doors, cylinders, groups and keys, never the lists of
// the records changed before them, so they answer alike before and during
// the changes.
struct TReductionPlan {
  std::vector<std::pair<int64_t, int32_t>> persons;
  std::vector<std::pair<int64_t, uint8_t>> removed;
};

TReductionPlan planReduction(TMiniDB &store, int32_t mask, const TItemList &buildings,
                             const std::unordered_set<int64_t> &buildingSet) {
  TReductionPlan plan;
  TItemList persons;
  store.getIdsOfClass(kClassPerson, &persons);
  TItemList items[4];
  const uint8_t classes[4] = {kClassKey, kClassCylinder, kClassDoor, kClassBuilding};
  if (mask & dbxOnlyMarked)
    for (size_t c = 0; c < 4; ++c) store.getActiveIdsOfClass(classes[c], &items[c]);
  long long records = persons.count();
  for (const TItemList &list : items) records += list.count();
  TRecordsProgress progress(kCopyOpened, kPlanned, records);
  plan.persons.reserve(size_t(persons.count()));
  for (int64_t person : persons) {
    progress.step();
    int32_t own = mask;
    // Bits 0 to 4 already set: the person's buildings change nothing.
    if ((mask & dbxOtherPersons) && (mask & 31) != 31 && !isFirstBuildingInList(&store, person, &buildings) &&
        !holderKeysReachBuildings(&store, person, &buildings))
      own |= 31;
    plan.persons.emplace_back(person, own);
  }
  for (size_t c = 0; c < 3; ++c)
    for (int64_t item : items[c]) {
      progress.step();
      if (!exportItemInBuildings(store, item, buildingSet)) plan.removed.emplace_back(item, classes[c]);
    }
  for (int64_t building : items[3]) {
    progress.step();
    if (buildings.indexOf(building) < 0) plan.removed.emplace_back(building, kClassBuilding);
  }
  return plan;
}

// The plan carried out through the store, record by record: each person
// and each record taken out is edited with the store's own routines, the
// records they were linked with once each through the batch.
void reduceRecordByRecord(TMiniDB &store, const TReductionPlan &plan, long long from) {
  TRecordsProgress progress(from, kRecordsDone, static_cast<long long>(plan.persons.size() + plan.removed.size()));
  TLinkRemovalBatch links(store);
  int32_t renamed = 0;
  for (const auto &[person, own] : plan.persons) {
    progress.step();
    links.settle(person);
    if ((own & 31) == 0) continue;
    // A person left out of the copy keeps only its structure and names; a
    // person who stays loses just the fields the options name.
    if (own & dbxDeactivate) keepOnly(store, person, {"n", "n2"});
    else {
      if (own & dbxDepartment) removeField(store, person, "Abt");
      if (own & dbxNumber) removeField(store, person, "Nr");
      if (own & dbxRemark) removeField(store, person, "r");
    }
    if (own & dbxNames) {
      store.setValue(person, "n", "Person" + std::to_string(++renamed));
      store.deleteValue(person, "n2");
    }
    if (own & dbxDeactivate) links.deactivateRecord(person);
  }
  for (const auto &[item, recordClass] : plan.removed) {
    progress.step();
    // Settled by deleteRecord, or at the end when it stays.
    if (recordClass == kClassKey) store.deleteValue(item, "own");
    links.deleteRecord(item);
  }
  links.settleAll();
}

// The plan carried out on the copy's record lines in one pass: the copy is
// a private file nobody else has open, so the records get the very edits of
// the record-by-record way in the same order (the store's edit routines and
// the link-removal batch) on one field list of their own, without the
// store's selecting, looking at the file, parking and journalling for each
// record; a changed record's line is kept here and put into the store once
// at the end. A record that the store's own routine would have to take out
// of its links (a list element that is no plain id, a link to itself, a
// group) stops the pass before anything reached the store: the reduction is
// then left to the store.
class TOnePassReduction {
 public:
  explicit TOnePassReduction(TMiniDB &store) : store_(store) {}
  // False when the store has to do it; nothing is changed then.
  bool run(const TReductionPlan &plan, TRecordsProgress &progress);
  // Puts the changed lines into the store as its flushes would have.
  void writeBack();

 private:
  struct TRecord {
    int32_t changed = -1;  // its line in lines_; -1 while unchanged
    bool inactive = false;
    bool tombstone = false;
  };
  struct TEdit {
    int64_t removed;  // the record taken out
    uint8_t list;     // the link list it stands in
  };
  // Makes the record the current one (its fields in fields_), writing the
  // one before back into its line when it changed; false when it has no line.
  bool select(int64_t id);
  void flush();
  TRecord &recordAt(int64_t id);
  // The record's changed line, made empty when it had none.
  std::string &lineOf(int64_t id);
  void addPending(int64_t id, const TEdit &edit);
  // Takes the edits left for the record into settled_; false when none.
  bool takePending(int64_t id);
  void settle(int64_t id);
  void settleAll();
  bool takeOwnSide(int64_t id, bool includeClass66);
  // The linked ids of the current record in takeOwnSide's order (own_);
  // false when takeOwnSide would leave the record to the store. plain: each
  // link list is named once, in lower case, and holds nothing but ids in
  // plain decimal, so that taking them out leaves every list empty.
  bool collectOwnSide(int64_t id, bool includeClass66, int64_t &cls, bool &plain);
  void applyRemovals(int64_t id, const std::vector<TEdit> &edits);
  // What removeAllLinks would find left to take out of the current record
  // after the own side: true when nothing (the plain case), so that only
  // its flag or tombstone remains to be written.
  bool nothingLeftToUnlink(bool includeClass66) const;
  bool deactivate(int64_t id);
  bool remove(int64_t id);

  TMiniDB &store_;
  std::vector<TRecord> records_;  // by id
  // The changed lines and their records' ids.
  std::vector<std::string> lines_;
  std::vector<int64_t> lineIds_;
  // What the removals of other records left for a record: by id the place
  // of its list in pendingLists_ (-1 none), for ids beyond the store's (a
  // list naming a record that is not there) in a map.
  std::vector<int32_t> pendingAt_;
  std::vector<std::vector<TEdit>> pendingLists_;
  std::unordered_map<int64_t, std::vector<TEdit>> pendingBeyond_;
  std::vector<int64_t> pendingIds_;  // ids whose list was empty when an edit came
  std::vector<TEdit> settled_;
  // The records taken out, each with the moment of its removal.
  struct TTombstone {
    int64_t id;
    double utc;
  };
  std::vector<TTombstone> tombstones_;
  std::vector<std::pair<int64_t, uint8_t>> gone_;
  TQStringList fields_;
  int64_t current_ = 0;
  bool dirty_ = false;
  // Room kept from record to record.
  std::vector<TEdit> own_;
  std::string list_, kept_, value_, key_;
  std::vector<uint8_t> lists_;
  std::vector<std::string_view> elements_;
  std::vector<int64_t> elementIds_, present_, removed_;
};

TOnePassReduction::TRecord &TOnePassReduction::recordAt(int64_t id) {
  const size_t at = static_cast<size_t>(id);
  if (at >= records_.size()) records_.resize(std::max(at + 1, records_.size() * 2));
  return records_[at];
}

std::string &TOnePassReduction::lineOf(int64_t id) {
  TRecord &record = recordAt(id);
  if (record.changed < 0) {
    record.changed = static_cast<int32_t>(lines_.size());
    lines_.emplace_back();
    lineIds_.push_back(id);
  }
  return lines_[static_cast<size_t>(record.changed)];
}

void TOnePassReduction::flush() {
  if (!dirty_) return;
  dirty_ = false;
  lineOf(current_) = fieldsToRecordLine(&fields_);
}

void TOnePassReduction::addPending(int64_t id, const TEdit &edit) {
  std::vector<TEdit> *list = nullptr;
  if (id > 0 && static_cast<size_t>(id) < pendingAt_.size()) {
    int32_t &at = pendingAt_[static_cast<size_t>(id)];
    if (at < 0) {
      at = static_cast<int32_t>(pendingLists_.size());
      pendingLists_.emplace_back();
    }
    list = &pendingLists_[static_cast<size_t>(at)];
  } else {
    list = &pendingBeyond_[id];
  }
  if (list->empty()) pendingIds_.push_back(id);
  list->push_back(edit);
}

bool TOnePassReduction::takePending(int64_t id) {
  std::vector<TEdit> *list = nullptr;
  if (id > 0 && static_cast<size_t>(id) < pendingAt_.size()) {
    const int32_t at = pendingAt_[static_cast<size_t>(id)];
    if (at >= 0) list = &pendingLists_[static_cast<size_t>(at)];
  } else if (auto found = pendingBeyond_.find(id); found != pendingBeyond_.end()) {
    list = &found->second;
  }
  if (!list || list->empty()) return false;
  settled_.swap(*list);
  list->clear();
  return true;
}

bool TOnePassReduction::select(int64_t id) {
  if (id == current_ && id > 0) return true;
  flush();
  current_ = 0;
  if (id <= 0) return false;
  // (A record taken out is not edited again: the pass leaves such a case
  // to the store.)
  if (static_cast<size_t>(id) < records_.size() && records_[static_cast<size_t>(id)].tombstone) return false;
  const int32_t line = store_.lineOfId(id);
  if (line < 0 || line >= store_.lines->Count()) return false;
  const TRecord &record = recordAt(id);
  recordLineToFieldsReusing(record.changed >= 0 ? lines_[static_cast<size_t>(record.changed)]
                                                : store_.lines->items()[static_cast<size_t>(line)].text,
                            fields_);
  current_ = id;
  return true;
}

void TOnePassReduction::settle(int64_t id) {
  if (takePending(id)) applyRemovals(id, settled_);
}

void TOnePassReduction::settleAll() {
  std::sort(pendingIds_.begin(), pendingIds_.end());
  pendingIds_.erase(std::unique(pendingIds_.begin(), pendingIds_.end()), pendingIds_.end());
  for (int64_t id : pendingIds_) settle(id);
}

bool TOnePassReduction::collectOwnSide(int64_t id, bool includeClass66, int64_t &cls, bool &plain) {
  // The class as the store's routine reads it: the first "c=" field.
  std::string classText;
  fields_.getValue(classText, 'c');
  if (!plainDigits(classText, cls) || cls > 255 || cls == kClassGroup) return false;
  // The linked ids in the routine's order, each with the list it stands in:
  // link lists from the last field to the first.
  own_.clear();
  plain = true;
  std::bitset<256> named;
  for (int32_t i = fields_.Count() - 1; i >= 0; --i) {
    const std::string &f = fields_.items()[size_t(i)].text;
    const size_t eq = f.find('=');
    if (eq == std::string::npos || eq < 2) continue;
    if (f[0] != 'L' && f[0] != 'l') continue;
    if (!isdigit(static_cast<unsigned char>(f[1])) || !isdigit(static_cast<unsigned char>(f[eq - 1]))) continue;
    int64_t n = 0;
    const bool number = plainDigits(std::string_view(f).substr(1, eq - 1), n);
    if (number && n <= 255) {
      plain = plain && !named[size_t(n)];
      named[size_t(n)] = true;
    }
    if (eq + 1 >= f.size()) continue;
    if (!number) return false;
    if (n > 255 || (n == 66 && !includeClass66)) continue;
    plain = plain && f[0] == 'l' && f.compare(1, eq - 1, std::to_string(n)) == 0;
    const std::string_view list = std::string_view(f).substr(eq + 1);
    size_t start = 0;
    for (;;) {
      const size_t end = list.find(';', start);
      const std::string_view element = list.substr(start, end == std::string_view::npos ? end : end - start);
      int64_t other = 0;
      if (!element.empty()) {
        if (!plainDigits(element, other) || other == id) return false;
        if (other > 0) own_.push_back({other, uint8_t(n)});
      }
      plain = plain && !element.empty() && element[0] != '0';
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
  }
  return true;
}

bool TOnePassReduction::takeOwnSide(int64_t id, bool includeClass66) {
  int64_t cls = 0;
  bool plain = false;
  if (!select(id) || !collectOwnSide(id, includeClass66, cls, plain)) return false;
  applyRemovals(id, own_);
  for (const TEdit &edit : own_) addPending(edit.removed, {id, reverseLinkList(edit.list, uint8_t(cls))});
  return true;
}

void TOnePassReduction::applyRemovals(int64_t id, const std::vector<TEdit> &edits) {
  if (edits.empty()) return;
  // A tombstone holds no link list and no link value: nothing to take out.
  if (static_cast<size_t>(id) < records_.size() && records_[static_cast<size_t>(id)].tombstone) return;
  if (!select(id)) return;
  // Each list is rebuilt once without every id an edit takes out of it
  // (the first edit of each id takes effect); elements are compared as
  // numbers where their text is the id's own (digits without a leading
  // zero), any other element is never removed.
  lists_.clear();
  for (const TEdit &edit : edits)
    if (std::find(lists_.begin(), lists_.end(), edit.list) == lists_.end()) lists_.push_back(edit.list);
  for (uint8_t n : lists_) {
    key_ = "l" + std::to_string(n);
    fields_.getValue(list_, key_);
    splitLinkList(list_, elements_, elementIds_);
    present_ = elementIds_;
    std::sort(present_.begin(), present_.end());
    removed_.clear();
    for (const TEdit &edit : edits)
      if (edit.list == n && std::binary_search(present_.begin(), present_.end(), edit.removed))
        removed_.push_back(edit.removed);
    if (removed_.empty()) continue;
    std::sort(removed_.begin(), removed_.end());
    kept_.clear();
    bool first = true;
    for (size_t e = 0; e < elements_.size(); ++e) {
      if (elementIds_[e] > 0 && std::binary_search(removed_.begin(), removed_.end(), elementIds_[e])) continue;
      if (!first) kept_.push_back(';');
      kept_.append(elements_[e]);
      first = false;
    }
    if (fields_.setValueX(key_, toValidUtf8(kept_))) dirty_ = true;
  }
  // Each edit takes the link value away (one line of it, as removeLinkValues does).
  for (const TEdit &edit : edits) {
    key_ = "o" + std::to_string(edit.removed);
    fields_.getValue(value_, key_);
    if (!value_.empty() && fields_.deleteValue(key_)) dirty_ = true;
  }
}

bool TOnePassReduction::nothingLeftToUnlink(bool includeClass66) const {
  for (const auto &item : fields_.items()) {
    const std::string &f = item.text;
    const size_t eq = f.find('=');
    if (eq == std::string::npos || eq < 2 || eq + 1 >= f.size()) continue;
    if (f[0] != 'L' && f[0] != 'l') continue;
    if (!isdigit(static_cast<unsigned char>(f[1])) || !isdigit(static_cast<unsigned char>(f[eq - 1]))) continue;
    int64_t n = 0;
    if (!plainDigits(std::string_view(f).substr(1, eq - 1), n) || n > 255) continue;
    if (n == 66 && !includeClass66) continue;
    return false;
  }
  return true;
}

bool TOnePassReduction::deactivate(int64_t id) {
  settle(id);
  if (!takeOwnSide(id, false) || !select(id) || !nothingLeftToUnlink(false)) return false;
  fields_.setValueX("v", "0");
  dirty_ = true;
  recordAt(id).inactive = true;
  return true;
}

bool TOnePassReduction::remove(int64_t id) {
  // The edits left for the record take ids out of its lists; its fields go
  // for the tombstone anyway. Where its lists are plain, the ids they leave
  // are taken as the rest of its own side at once; otherwise the edits are
  // applied first, as they stand.
  const bool waiting = takePending(id);
  if (!select(id)) return false;
  int64_t cls = 0;
  bool plain = false;
  if (!collectOwnSide(id, true, cls, plain)) return false;
  if (plain) {
    // Taking the ids out would leave every list empty, and the tombstone
    // replaces the fields anyway: only the other side is collected.
    gone_.clear();
    if (waiting)
      for (const TEdit &edit : settled_) gone_.emplace_back(edit.removed, edit.list);
    std::sort(gone_.begin(), gone_.end());
    for (const TEdit &edit : own_)
      if (!std::binary_search(gone_.begin(), gone_.end(), std::make_pair(edit.removed, edit.list)))
        addPending(edit.removed, {id, reverseLinkList(edit.list, uint8_t(cls))});
  } else {
    if (waiting) applyRemovals(id, settled_);
    if (!takeOwnSide(id, true) || !select(id) || !nothingLeftToUnlink(true)) return false;
  }
  // The tombstone the store leaves: its line is written with the others.
  dirty_ = false;
  current_ = 0;
  tombstones_.push_back({id, sysNowUTC()});
  TRecord &record = recordAt(id);
  record.inactive = true;
  record.tombstone = true;
  return true;
}

bool TOnePassReduction::run(const TReductionPlan &plan, TRecordsProgress &progress) {
  records_.resize(static_cast<size_t>(std::max(store_.lastId, 0)) + 1);
  pendingAt_.assign(records_.size(), -1);
  lines_.reserve(plan.persons.size() + 64);
  lineIds_.reserve(lines_.capacity());
  tombstones_.reserve(plan.removed.size());
  int32_t renamed = 0;
  for (const auto &[person, own] : plan.persons) {
    progress.step();
    settle(person);
    if ((own & 31) == 0) continue;
    if (!select(person)) return false;
    if (own & dbxDeactivate) {
      if (keepOnlyFields(fields_, {"n", "n2"})) dirty_ = true;
    } else {
      for (const char *key : {"Abt", "Nr", "r"}) {
        const int32_t bit = key[0] == 'A' ? dbxDepartment : key[0] == 'N' ? dbxNumber : dbxRemark;
        if (own & bit)
          while (fields_.deleteValue(key)) dirty_ = true;
      }
    }
    if (own & dbxNames) {
      // As the value setter writes the name.
      const std::string coded = codeStoredTextOutside("Person" + std::to_string(++renamed));
      const int32_t i = fields_.IndexOfName("n");
      bool same = coded.empty();
      if (i >= 0) {
        const std::string &field = fields_.items()[size_t(i)].text;
        same = field.compare(field.find('=') + 1, std::string::npos, coded) == 0;
      }
      if (!same) {
        if (i >= 0) fields_.Put(i, "n=" + coded);
        else fields_.Add("n=" + coded);
        dirty_ = true;
      }
      if (fields_.deleteValue("n2")) dirty_ = true;
    }
    if ((own & dbxDeactivate) && !deactivate(person)) return false;
  }
  for (const auto &[item, recordClass] : plan.removed) {
    progress.step();
    if (recordClass == kClassKey && select(item) && fields_.deleteValue("own")) dirty_ = true;
    if (!remove(item)) return false;
  }
  settleAll();
  flush();
  return true;
}

void TOnePassReduction::writeBack() {
  for (size_t i = 0; i < lines_.size(); ++i) {
    const int64_t id = lineIds_[i];
    if (records_[static_cast<size_t>(id)].tombstone) continue;
    store_.writeRecordLineOutside(id, lines_[i], false, false);
    if (records_[static_cast<size_t>(id)].inactive) store_.setActiveOfId(id, false);
  }
  // Each tombstone as the store writes its fields: none of them needs
  // quotes (digits, the letters of the moment's base 32, "=" and "-"). The
  // room of each line given back is used for the next.
  std::string line;
  for (const TTombstone &tombstone : tombstones_) {
    line.assign("i=");
    line += std::to_string(tombstone.id);
    line += ",c=99,v=0,co=";
    line += std::to_string(store_.classOfId(tombstone.id));
    line += ",utc=";
    line += doubleToBase32Str(tombstone.utc);
    line += ",ui=";
    line += std::to_string(currentUserId);
    store_.writeRecordLineOutside(tombstone.id, line, false, false);
    // (The tombstone's class in the index is left: nothing after the
    // reduction asks for the classes of the records taken out.)
    store_.setActiveOfId(tombstone.id, false);
  }
}

// A private folder (0700) beside the target; '' when it cannot be made.
std::string makePrivateFolder(const std::string &target, std::string &error) {
  std::string folder = fsFolderOf(target);
  if (folder.empty() || folder.back() != '/') folder += '/';
  std::string pattern = folder + ".vaultra-export-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) {
    error = std::string("mkdtemp(") + folder + "): " + std::strerror(errno);
    return std::string();
  }
  return std::string(buffer.data()) + "/";
}

// Places the finished file under the target name without ever replacing a
// file of that name: a hard link where the file system has them, else a
// new file created exclusively and filled.
bool placeExclusively(const std::string &finished, const std::string &target, bool &clash, std::string &error) {
  TFsError err;
  if (fsLink(finished, target, &err)) {
    fsSyncFolder(fsFolderOf(target), nullptr);
    return true;
  }
  if (err.err == EEXIST) {
    clash = true;
    return false;
  }
  std::string bytes;
  if (loadFileToString(bytes, finished) > rOk) {
    error = "read(" + finished + ")";
    return false;
  }
  err.clear();
  const int fd = fsCreateExclusive(target, 0644, &err);
  if (fd < 0) {
    clash = err.err == EEXIST;
    error = err.text();
    return false;
  }
  bool ok = fsWriteAll(fd, bytes.data(), bytes.size(), target, &err) && fsFsync(fd, target, &err);
  fsClose(fd, target, nullptr);
  if (!ok) {
    error = err.text();
    fsRemove(target, nullptr);
    return false;
  }
  fsSyncFolder(fsFolderOf(target), nullptr);
  return true;
}

}  // namespace

TDBExportReduction dbExportReduction = dbxrOnePass;
TDBExportReduction dbExportLastReduction = dbxrOnePass;

bool exportItemInBuildings(TMiniDB &store, int64_t item, const std::unordered_set<int64_t> &buildings) {
  static const std::string keys[5] = {"c", "kt", "l3", "l6", "l7"};
  std::string values[5];
  store.peekPlainFields(item, keys, values, 5);
  const uint8_t recordClass = store.classOfId(item);
  std::vector<int64_t> doors;
  bool plain = values[0] == std::to_string(recordClass);
  if (plain && recordClass == kClassDoor) {
    doors.push_back(item);
  } else if (plain && recordClass == kClassCylinder) {
    TMiniDB::appendIdsOfList(values[2], doors);
  } else if (plain && recordClass == kClassKey && values[4].empty() && decodeStoredValue(values[1]) != "5") {
    TMiniDB::appendIdsOfList(values[2], doors);
    std::vector<int64_t> cylinders;
    TMiniDB::appendIdsOfList(values[3], cylinders);
    std::string cylinderDoors;
    for (int64_t cylinder : cylinders) {
      store.peekPlain(cylinderDoors, cylinder, "l3");
      TMiniDB::appendIdsOfList(cylinderDoors, doors);
    }
  } else {
    plain = false;
  }
  if (!plain) {
    TItemList list;
    for (int64_t building : buildings) list.add(building);
    return isInBuildings(&store, item, kNoBuilding, &list);
  }
  std::string building;
  for (int64_t door : doors) {
    store.peekPlain(building, door, "l2");
    if (buildings.count(TMiniDB::firstIdOfList(building))) return true;
  }
  return false;
}

std::string dbExportPhrase(int32_t number) { return exportPhrases()->getLngStr(number).text; }

bool dbExportUsersForced() { return !holdsImportRight(rightManageUsers); }

TDBExportChoice defaultDBExportChoice(const TItemList *markedBuildings) {
  TDBExportChoice choice;
  choice.onlyMarkedHouses = markedBuildings && markedBuildings->count() > 0;
  return choice;
}

int32_t dbExportMask(const TDBExportChoice &choice) {
  int32_t mask = 0;
  if (choice.anonymise) {
    if (choice.anoNames) mask += dbxNames;
    if (choice.anoDept) mask += dbxDepartment;
    if (choice.anoNr) mask += dbxNumber;
    if (choice.anoRem) mask += dbxRemark;
    if (mask == 0) return -1;
  }
  if (choice.persons == dbxWithoutPersons) mask = 31;
  else if (choice.persons == dbxOnlyHousePersons) mask += dbxOtherPersons;
  if (choice.onlyMarkedHouses) mask += dbxOnlyMarked;
  if (choice.delUsers) mask += dbxUsers;
  if (choice.newUser) mask += dbxNewUser;
  return mask;
}

std::string dbExportTargetName(const std::string &chosen, int32_t mask) {
  std::string name = toSystemPath(chosen);
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.erase(dot);
  return name + (mask == 0 ? ".qda" : ".qdaX");
}

bool rewriteExportedDatabase(const std::string &fileName, int32_t mask, const std::string &userName,
                             const std::string &password, const TItemList *markedBuildings) {
  auto store = std::make_unique<TMiniDB>();
  {
    // A large copy takes a while to be read in again.
    TExportStep share(0, kCopyOpened, kExportScale);
    store->loadShowsProgress = true;
    const bool opened = store->openFile(fileName, "") && store->isOpen;
    store->loadShowsProgress = false;
    if (!opened) return false;
  }
  // Nothing of the copy goes into any journal.
  store->journalSuppressedId = journalSuppressAll;
  int32_t token = 0;
  if (!store->lockDatabaseFile(nullptr, token)) return false;
  std::string blocker;
  if (store->itemsLock) store->itemsLock->lockAll(blocker);
  store->reloadDB();
  store->beginUpdate();

  // The marked buildings with their copies.
  TItemList buildings;
  if (markedBuildings)
    for (int64_t building : *markedBuildings) buildings.addList(getDaughterItems(store.get(), building, true).get());
  buildings.removeDuplicates();

  const std::unordered_set<int64_t> buildingSet(buildings.begin(), buildings.end());
  // The bar goes over the persons and the keys, cylinders, doors and
  // buildings the marked buildings are checked for, then over the records
  // edited.
  const TReductionPlan plan = planReduction(*store, mask, buildings, buildingSet);
  store->flushCache();
  dbExportLastReduction = dbxrRecordByRecord;
  long long from = kPlanned;
  if (dbExportReduction == dbxrOnePass) {
    TRecordsProgress progress(kPlanned, kRecordsDone,
                              static_cast<long long>(plan.persons.size() + plan.removed.size()));
    TOnePassReduction onePass(*store);
    if (onePass.run(plan, progress)) {
      onePass.writeBack();
      dbExportLastReduction = dbxrOnePass;
    }
    from = progress.shown();
  }
  if (dbExportLastReduction == dbxrRecordByRecord) reduceRecordByRecord(*store, plan, from);
  showExportProgress(kRecordsDone);

  if (mask & dbxUsers) {
    TItemList users;
    store->getIdsOfClass(kClassUser, &users);
    for (int64_t user : users) {
      keepOnly(*store, user, {});
      store->setValue(user, "n", "User");
      store->deactivateRecord(user);
    }
  }

  bool ok = true;
  if ((mask & dbxNewUser) && !userName.empty()) {
    const int64_t user = store->newNamedRecord(kClassUser, userName, "");
    ok = user != 0 && storeUserPassword(store.get(), user, password);
  }
  store->flushCache();
  store->endUpdate();
  ok = ok && !store->modified;
  if (store->itemsLock && blocker.empty()) store->itemsLock->unlockAll();
  store->unlockDatabaseFile(token);
  store->closeDatabase();
  if (ok) showExportProgress(kExportScale);
  return ok;
}

bool exportDatabaseCopy(const std::string &target, int32_t mask, const std::string &userName,
                        const std::string &password, const TItemList *markedBuildings, bool &clash,
                        std::string &error) {
  clash = false;
  error.clear();
  if (!DB || !DB->isOpen) {
    error = UnitVT100::phraseText(152);
    return false;
  }
  const std::string folder = makePrivateFolder(target, error);
  if (folder.empty()) return false;
  const std::string copy = folder + fileNamePart(target);
  showExportProgress(0);
  bool ok = DB->saveCopyAs(copy);
  if (!ok) error = "saveCopyAs(" + copy + ")";
  if (ok) showExportProgress(mask == 0 ? kCopyWritten : kReducedCopyWritten);
  if (ok && mask != 0) {
    TProgressShare share(kReducedCopyWritten, kReduced, kExportScale);
    ok = rewriteExportedDatabase(copy, mask, trimStr(userName), trimStr(password), markedBuildings);
    if (!ok) error = "rewriteExportedDatabase(" + copy + ")";
  }
  if (ok) ok = placeExclusively(copy, target, clash, error);
  if (ok) showExportProgress(kExportScale);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return ok;
}

bool runDatabaseExport(TDBExportChoice &choice, const std::string &chosenFile, const TItemList *markedBuildings) {
  if (!userAuth || userAuth->isForbidden(rightPrintAndExport)) return false;
  // The copy holds every record: a user who may not see some locking
  // systems or buildings may not take it.
  if ((userAuth->restrictedKeysystems && userAuth->restrictedKeysystems->count() > 0) ||
      (userAuth->restrictedBuildings && userAuth->restrictedBuildings->count() > 0)) {
    uiHooks().showMessage(TMsgKind::Error, "", UnitVT100::phraseText(145));
    return false;
  }
  if (dbExportUsersForced()) choice.delUsers = true;
  const int32_t mask = dbExportMask(choice);
  if (mask < 0 || chosenFile.empty()) return false;
  uiHooks().processMessages();
  const std::string target = dbExportTargetName(chosenFile, mask);
  const std::string clashText =
      getPhraseByID1(111, fileNamePart(target)) + "\r" + dbExportPhrase(2);
  if (fileExistsW(target)) {
    uiHooks().showMessage(TMsgKind::Error, "", clashText);
    return false;
  }
  uiHooks().beginWait(UnitVT100::phraseText(154), false);
  bool clash = false;
  std::string error;
  const bool ok = exportDatabaseCopy(target, mask, choice.userName, choice.password, markedBuildings, clash, error);
  uiHooks().endWait();
  if (ok) return true;
  if (clash) {
    uiHooks().showMessage(TMsgKind::Error, "", clashText);
    return false;
  }
  uiHooks().showMessage(TMsgKind::Error, "", UnitVT100::phraseText(74) + (error.empty() ? "" : "\r" + error));
  return false;
}
