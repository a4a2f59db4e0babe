/*
 * Moves links between the database and a pane that shows them either as a plain list or as a check
 * list. showLinks reads the owner's links and sorts them for viewing; beginEditLinks reads them
 * afresh, switches to the check list and fills it. linkedItems is the working copy in between:
 * saveLinks first takes the ticks on screen into it, then writes it to each target record.
 * checkListShown_ decides whether a save writes anything, and the targets from prepareLinkTargets
 * serve one save only.
 */
#include "pages/LinkingFrameUnit.h"

#include <algorithm>

#include "base/BasicsUnit.h"
#include "base/UiHooks.h"
#include "data/KeysystemUnit.h"
#include "data/LinkQueries.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "pages/ListingFrameUnit.h"
#include "pages/PagePhrasesUnit.h"
#include "shell/UnitVT100Win.h"

namespace {

TMLStringList *phrases = nullptr;

TMLStringList &table() {
  return pagePhraseTable(
      phrases, "LinkingFrame",
      {{1, "Sollen die Verknüpfungen zu: %1#13#auf alle Mutter-/Tochter-Datensätze übertragen werden?"},
       {2, "in"},
       {3, "nach Gebäude einschränken: Gebäude auswählbar"},
       {4, "Doppelklick zeigt die markierte Tür"},
       {5, "zur Tür wechseln"},
       {6, "bearbeiten"},
       {7, "Auswahl nach Schließungsnummern (aus Zwischenablage)"},
       {8, "alle auswählen"},
       {9, "keinen auswählen"}});
}

const std::string kBullet = "\xE2\x80\xA2";  // U+2022

// Restores the description routine of a class on every way out.
class TDescriptionSwap {
 public:
  // Takes effect only when active is set and a database is open; otherwise the destructor has
  // nothing to put back.
  TDescriptionSwap(uint8_t recordClass, bool active) : class_(recordClass), active_(active && DB) {
    if (active_) old_ = DB->swapDescriptionFunction(class_, nullptr);
  }
  ~TDescriptionSwap() {
    if (active_) DB->setDescriptionFunction(class_, old_);
  }
  TDescriptionSwap(const TDescriptionSwap &) = delete;
  TDescriptionSwap &operator=(const TDescriptionSwap &) = delete;

 private:
  uint8_t class_;
  bool active_;
  TDescriptionFunction old_ = nullptr;
};

}  // namespace

std::string linkingPhrase(int32_t number) { return phraseOf(table(), number); }

std::string captionWithBullet(const std::string &caption, bool hasLinks) {
  std::string plain = caption;
  // A bullet at the end, after at least one character: cut it with the
  // character before it (the blank the bullet was appended with).
  if (plain.size() >= kBullet.size() + 1 && plain.compare(plain.size() - kBullet.size(), kBullet.size(), kBullet) == 0) {
    plain.erase(plain.size() - kBullet.size());
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the first byte of the last character,
    // so a multi-byte character before the bullet goes as a whole. "Doors •" loses three bytes for
    // the bullet, then the blank, and leaves "Doors".
    size_t cut = plain.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(plain[cut]) & 0xC0) == 0x80) --cut;
    plain.erase(cut);
  }
  return hasLinks ? plain + " " + kBullet : plain;
}

int32_t tickByLockNumbers(TListEntries &entries, const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Either line-end character closes a line, so CR LF yields an empty line in between, which is
  // dropped: "12\r\n14" gives "12" and "14".
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string line = trimStr(text.substr(start, end - start));
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  int32_t ticked = 0;
  for (TListEntry &entry : entries) {
    std::string lockNumber;
    DB->getValue(lockNumber, entry.id, "k603");
    if (lockNumber.empty()) continue;
    if (std::find(lines.begin(), lines.end(), lockNumber) == lines.end()) continue;
    if (!entry.checked) ++ticked;
    entry.checked = true;
  }
  return ticked;
}

TLinkingCore::TLinkingCore() : linkedItems(std::make_unique<TItemList>()) {}

void TLinkingCore::showLinks() {
  linkedItems->clear();
  TListEntries entries;
  const int64_t masterSystem = DB && linkOwner ? getMasterKeySystemId(DB, linkOwner) : 0;
  // An owner with a master key system gets one line naming that system, with id 0, in place of its
  // single links; linkedItems stays empty and the bullet goes off.
  if (masterSystem != 0) {
    std::string name;
    keysystemNameByCode(name, masterSystem);
    entries.push_back({UnitVT100::phraseText(19) + " " + name, 0, false});
    setTabBullet(false);
    showLinkedEntries(std::move(entries));
    return;
  }
  if (DB && linkOwner) DB->getLinkedIds(linkOwner, linkClass, linkedItems.get());
  if (DB) {
    // Sort keys made once per entry, not per comparison, in one buffer kept
    // between calls (a string per entry cost an allocation per link); the
    // entries are put in order through their indexes.
    const size_t n = static_cast<size_t>(linkedItems->count());
    TListEntries unsorted;
    unsorted.reserve(n);
    keys_.clear();
    keyStarts_.clear();
    for (int64_t id : *linkedItems) {
      std::string text;
      if (describe)
        text = describe(id);
      else
        DB->getCachedDescription(text, id, false);
      if (text.empty()) DB->getDisplayText(text, id);
      upperScratch_.clear();
      appendUpperStr(upperScratch_, text);
      // Offsets, not pointers, because keys_ may move while it grows. With keys of 5 and 3 bytes
      // the starts are 0, 5 and 8, and key(1) is bytes 5 to 7; the closing offset is pushed after
      // the loop.
      keyStarts_.push_back(keys_.size());
      appendPaddedDigitRuns(keys_, upperScratch_);
      unsorted.push_back(TListEntry{std::move(text), id, false});
    }
    keyStarts_.push_back(keys_.size());
    const auto key = [&](uint32_t i) {
      return std::string_view(keys_.data() + keyStarts_[i], keyStarts_[i + 1] - keyStarts_[i]);
    };
    order_.resize(n);
    for (size_t i = 0; i < n; ++i) order_[i] = static_cast<uint32_t>(i);
    // Sorting indexes leaves keys and entries in place until the final move; links with equal keys
    // keep the order they had in linkedItems.
    std::stable_sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) { return key(a) < key(b); });
    entries.reserve(n);
    for (const uint32_t i : order_) entries.push_back(std::move(unsorted[i]));
  }
  showLinkedEntries(std::move(entries));
  if (withTabBullet) setTabBullet(linkedItems->count() > 0);
}

void TLinkingCore::beginEditLinks(int64_t extraId) {
  linkedItems->clear();
  if (DB && linkOwner) DB->getLinkedIds(linkOwner, linkClass, linkedItems.get());
  if (extraId != 0 && linkedItems->indexOf(extraId) < 0) linkedItems->add(extraId);
  markCheckListShown(true);
  fillCandidates();
}

void TLinkingCore::fillCandidates() {
  if (!DB) return;
  const int64_t building = chosenBuilding();
  // With a building chosen, the class has no description routine while the candidates are built
  // and shown; the destructor restores it on return.
  TDescriptionSwap plainNames(linkClass, building != 0);
  TListEntries entries = buildLinkCheckList(linkClass, linkedItems.get(), searchText(), true, linkOwner,
                                            linkFilter, building, nullptr);
  showCandidateEntries(entries);
}

void TLinkingCore::takeOverTicks() { syncItemListFromEntries(candidateEntries(), linkedItems.get()); }

// The record itself is a target even when the database does not list it among its relatives. Any
// answer but Yes leaves it as the sole target.
void TLinkingCore::collectTargets(int64_t recordId, bool ask) {
  targets_.clear();
  TItemList family;
  if (DB) DB->getParentAndCopies(recordId, &family);
  if (family.indexOf(recordId) < 0) family.add(recordId);
  if (family.count() > 1 && ask) {
    const std::string text = phraseOf1(table(), 1, className(linkClass, true).text);
    if (uiHooks().askQuestion(TMsgKind::Confirmation, "", text, {mrYes, mrNo}, mrNo) != mrYes) {
      targets_.push_back(recordId);
      return;
    }
  }
  targets_.assign(family.begin(), family.end());
}

void TLinkingCore::prepareLinkTargets(int64_t recordId) {
  // Cleared before the early return, so targets prepared for an earlier record cannot steer the
  // next save.
  targetsPrepared_ = false;
  if (recordId == 0 || !checkListShown_) return;
  collectTargets(recordId, true);
  targetsPrepared_ = true;
  preparedFor_ = recordId;
}

bool TLinkingCore::saveLinks(int64_t recordId, uint8_t recordClass) {
  if (recordId == 0) return false;
  if (!checkListShown_) return true;
  takeOverTicks();
  // A new record gets its id only now: its targets are itself.
  if (!targetsPrepared_ || (preparedFor_ != recordId && preparedFor_ != 0)) collectTargets(recordId, true);
  targetsPrepared_ = false;
  bool allWritten = true;
  for (int64_t target : targets_) {
    std::string refusal;
    DB->setLinks(refusal, target, recordClass, linkClass, linkedItems.get(), oneWay);
    if (!refusal.empty()) {
      allWritten = false;
      refusals_.push_back(refusal);
    }
  }
  // Without the lock a message may appear at once; under it the texts wait in refusals_ until the
  // page calls reportRefusals.
  if (!DB->hasWriteLock()) reportRefusals();
  return allWritten;
}

void TLinkingCore::reportRefusals() {
  std::vector<std::string> pending;
  // Emptied before the first message, so a call made while one is showing does not repeat them.
  pending.swap(refusals_);
  for (const std::string &holder : pending) showEditRefusedMsg(holder, true);
}

void TLinkingCore::clearLists() {
  linkedItems->clear();
  targetsPrepared_ = false;
  showCandidateEntries({});
  showLinkedEntries({});
  markCheckListShown(false);
}

void TLinkingCore::setTabBullet(bool hasLinks) {
  std::string caption;
  if (!tabCaption(caption)) return;
  // An old bullet is stripped first, so repeated calls do not pile up bullets, and an unchanged
  // caption is not set again.
  const std::string wanted = captionWithBullet(caption, hasLinks);
  if (wanted != caption) setTabCaption(wanted);
}
