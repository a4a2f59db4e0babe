/*
 * Holds a key's cabinet rows between the record store and the editor. showKeyCabinets sets keyId
 * and fills one row per linked cabinet through fillRow; after editing, checkAndSave validates the
 * rows and writes links and link values back for the same keyId. showKeyCabinets, startEditRows
 * and addRow report added or removed rows through onRowsChanged. The store is reached through the
 * global DB, which is tested for null before it is used.
 */
#include "pages/CabInFrameUnit.h"

#include "base/BasicsUnit.h"
#include "data/LinkClosureUnit.h"
#include "data/MiniDBUnit.h"
#include "data/StockCountUnit.h"
#include "data/UnitVT100.h"
#include "pages/FrameCabinetUnit.h"
#include "pages/PagePhrasesUnit.h"

namespace {

constexpr uint8_t kCabinetClass = 8;

TMLStringList *phrases = nullptr;

TMLStringList &phraseTable() {
  return pagePhraseTable(phrases, "CabInFrame",
                         {{1, "Bei Bedarf können Sie Schlüsselschränke anlegen,#13#indem Sie auf die Beschriftung "
                              "\"Schrank\" klicken."},
                          {2, "In einer Zeile ist kein Schrank gewählt, obwohl dafür Inhalte eingegeben wurden."},
                          {3, "Bei einem Schrank ist die eingegebene Stückzahl kein gültiger Zahlenwert."},
                          {4, "aktuelle Anzahl im Schrank"},
                          {5, "Gesamt/maximal im Schrank vorgesehen (nur dieser Schlüssel)"},
                          {6, "Haken-Nr. (mehrere möglich)"},
                          {7, "Ein Schrank ist mehrfach ausgewählt worden."},
                          {8, "neue Zeile / weiterer Schrank"}});
}

}  // namespace

std::string cabInPhrase(int32_t number) { return phraseOf(phraseTable(), number); }

bool isWholeNumberText(const std::string &text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  // An empty text or a lone sign holds no digit. Without this test the loop would not run and "+"
  // would pass as a number.
  if (i == text.size()) return false;
  for (; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

TCabInCore::TCabInCore() { rows.resize(1); }

void TCabInCore::resetRows(bool notifyOwner) {
  keyId = 0;
  currentRow = -1;
  // Compared before the assignment. A single filled row that is merely emptied leaves the count at
  // 1, so the owner is not told.
  const bool changed = rows.size() != 1;
  rows.assign(1, TCabInRow{});
  if (notifyOwner && changed) notify();
}

bool TCabInCore::showKeyCabinets(int64_t key) {
  const size_t before = rows.size();
  keyId = 0;
  currentRow = -1;
  rows.assign(1, TCabInRow{});
  // Must be set before the loop: fillRow reads link values only while keyId is not 0.
  keyId = key;
  if (DB && key != 0) {
    auto cabinets = makeCabinetList(key);
    for (int32_t i = 0; i < cabinets->Count(); ++i)
      fillRow(i, static_cast<int64_t>(reinterpret_cast<intptr_t>(cabinets->Objects(i))));
  }
  // Only the count is compared. Going from a key with two cabinets to another with two returns
  // false and sends no notification, although the contents differ, so the caller has to redraw the
  // texts itself.
  const bool changed = rows.size() != before;
  if (changed) notify();
  return changed;
}

void TCabInCore::fillRow(int32_t row, int64_t cabinet) {
  if (row < 0) return;
  if (static_cast<size_t>(row) >= rows.size()) rows.resize(static_cast<size_t>(row) + 1);
  TCabInRow &r = rows[static_cast<size_t>(row)];
  // The old texts go first, so a row whose link values cannot be read ends up blank and does not
  // keep those of the cabinet it held before.
  r = TCabInRow{};
  r.cabinetId = cabinet;
  if (cabinet == 0 || !DB || keyId == 0) return;
  DB->getLinkValue(r.count, keyId, cabinet, "ct");
  DB->getLinkValue(r.total, keyId, cabinet, "tl");
  hookNumbersInCabinet(r.hooks, keyId, cabinet);
}

void TCabInCore::startEditRows() {
  // Set before the loop, because a row that is still free ends the method early, without a new row
  // and without a notification.
  isEditing = true;
  for (const TCabInRow &r : rows)
    if (r.cabinetId == 0) return;
  rows.emplace_back();
  notify();
}

void TCabInCore::addRow() {
  rows.emplace_back();
  notify();
}

std::unique_ptr<TItemList> TCabInCore::getSelectedCabinets() const {
  auto list = std::make_unique<TItemList>();
  for (const TCabInRow &r : rows)
    if (r.cabinetId != 0) list->add(r.cabinetId);
  return list;
}

void TCabInCore::preselectCabinet(int64_t cabinet) {
  if (cabinet == 0) return;
  for (const TCabInRow &r : rows)
    if (r.cabinetId != 0) return;
  // Relies on row 0 always existing. The number of rows stays the same, so nothing is notified.
  rows[0].cabinetId = cabinet;
}

int64_t TCabInCore::getMainCabinet() const {
  // currentRow is -1 while no row is current and can be set from outside, so both bounds are
  // tested before it is used as an index.
  if (currentRow >= 0 && static_cast<size_t>(currentRow) < rows.size() &&
      rows[static_cast<size_t>(currentRow)].cabinetId != 0)
    return rows[static_cast<size_t>(currentRow)].cabinetId;
  if (!DB || keyId == 0) return 0;
  return DB->getOnlyLinkedId(keyId, kCabinetClass);
}

bool TCabInCore::checkAndSave(std::string &message, bool checkOnly, uint8_t recordClass) {
  message.clear();
  lockRefused = false;
  TItemList chosen;
  std::vector<TCabInRow> filled;
  for (const TCabInRow &raw : rows) {
    // The checks work on trimmed copies, so rows keeps the texts as typed when a check fails and
    // the editor stays open.
    TCabInRow r{raw.cabinetId, trimStr(raw.hooks), trimStr(raw.count), trimStr(raw.total)};
    if (r.cabinetId == 0) {
      // A blank row without a cabinet is skipped, but one with texts is refused: its contents
      // would otherwise be lost without a word.
      if (!r.count.empty() || !r.total.empty() || !r.hooks.empty()) {
        message = cabInPhrase(2);
        return false;
      }
      continue;
    }
    if ((!r.count.empty() && !isWholeNumberText(r.count)) || (!r.total.empty() && !isWholeNumberText(r.total))) {
      message = cabInPhrase(3);
      return false;
    }
    if (chosen.indexOf(r.cabinetId) >= 0) {
      message = cabInPhrase(7);
      return false;
    }
    chosen.add(r.cabinetId);
    filled.push_back(r);
  }
  if (checkOnly) return true;
  // Without a store or a key there is nowhere to write; the result is false and the message stays
  // empty.
  if (!DB || keyId == 0) return false;
  // A cabinet deleted at another workstation since the rows were filled
  // takes no key: deleting a cabinet that holds keys is refused.
  for (int64_t cabinet : chosen)
    if (!DB->isActive(cabinet) && !DB->isLinked(keyId, kCabinetClass, cabinet)) {
      // Refused only when the cabinet is both inactive and not yet linked to this key; a link that
      // already exists may stay.
      message = frameCabinetPhrase(1);
      return false;
    }
  std::string refusal;
  DB->setLinks(refusal, keyId, recordClass, kCabinetClass, &chosen, false);
  if (!refusal.empty()) {
    message = refusal;
    lockRefused = true;
    return false;
  }
  for (const TCabInRow &r : filled) {
    DB->setLinkValue(keyId, r.cabinetId, "ct", r.count);
    DB->setLinkValue(keyId, r.cabinetId, "tl", r.total);
    DB->setLinkValue(keyId, r.cabinetId, "po", r.hooks);
  }
  DB->deleteValue(keyId, "cabpos");
  return true;
}
