#include "tools/SeekUnit.h"

#include "base/BasicsUnit.h"
#include "base/ItemListUnit.h"
#include "base/LngUnit.h"
#include "base/SLUnit.h"
#include "base/UiHooks.h"
#include "data/HolderUnit.h"
#include "data/KeysystemUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"

bool seekIgnoreBlanks = false;
bool seekIgnoreSeparators = false;

bool isSeekSeparator(char c) {
  switch (c) {
    case '\'':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/':
    case ':':
    case ';':
    case '\\':
    case '|':
    case '~': return true;
    default: return false;
  }
}

std::string stripSeekText(const std::string &text, bool blanks, bool separators) {
  if (!blanks && !separators) return text;
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (blanks && c == ' ') continue;
    if (separators && isSeekSeparator(c)) continue;
    out += c;
  }
  return out;
}

std::string prepareSeekText(const std::string &text, bool blanks, bool separators) {
  return upperStr(stripSeekText(text, blanks, separators));
}

namespace {

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

size_t charCount(const std::string &s, size_t bytes) {
  size_t n = 0;
  for (size_t i = 0; i < bytes && i < s.size(); ++i)
    if (!isContinuation(s[i])) ++n;
  return n;
}

// The byte offset of the character with the index (the size when beyond).
size_t byteOfChar(const std::string &s, size_t index) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (isContinuation(s[i])) continue;
    if (n == index) return i;
    ++n;
  }
  return s.size();
}

void makePassage(std::string &passage, const std::string &text, const std::string &upper, size_t hitByte,
                 const std::string &prepared) {
  const size_t hitChar = charCount(upper, hitByte);
  const size_t first = hitChar > 15 ? hitChar - 15 : 0;
  const size_t length = charCount(prepared, prepared.size()) + 30;
  const size_t from = byteOfChar(text, first);
  const size_t to = byteOfChar(text, first + length);
  passage = text.substr(from, to - from);
  for (char &c : passage)
    if (c == '\x1e') c = ' ';
}

}  // namespace

bool seekHit(const std::string &recordText, const std::string &prepared, std::string &passage) {
  passage.clear();
  if (prepared.empty() || recordText.empty()) return false;
  std::string upper = upperStr(recordText);
  size_t at = upper.find(prepared);
  if (at != std::string::npos) {
    makePassage(passage, recordText, upper, at, prepared);
    return true;
  }
  if (!seekIgnoreBlanks && !seekIgnoreSeparators) return false;
  const std::string stripped = stripSeekText(recordText, seekIgnoreBlanks, seekIgnoreSeparators);
  upper = upperStr(stripped);
  at = upper.find(prepared);
  if (at == std::string::npos) return false;
  makePassage(passage, stripped, upper, at, prepared);
  return true;
}

namespace {

class TSeekRun {
 public:
  TSeekRun(const std::string &prepared, std::vector<TSeekRow> &rows) : prepared_(prepared), rows_(rows) {}

  void searchClass(uint8_t recordClass, const std::string &kind) {
    TItemList ids;
    DB->getActiveIdsOfClass(recordClass, &ids);
    std::string text, name, passage, value;
    for (const int64_t id : ids) {
      poll();
      text.clear();
      switch (recordClass) {
        case 2:
          DB->getDescription(name, id, false, 0);
          if (name.empty()) continue;
          add(text, name);
          addFields(text, id, {"Adr"});
          keyTypeNameOfItem(value, id);
          add(text, value);
          addRemark(text, id);
          break;
        case 3:
          DB->getName(name, id);
          add(text, name);
          addFields(text, id, {"flr", "romn", "rom", "cyl", "len", "pos"});
          addRemark(text, id);
          break;
        case 6:
          DB->getName(name, id);
          DB->getValue(value, id, "n2");
          if (!value.empty()) name += " " + value;
          add(text, name);
          addFields(text, id, {"pos", "len", "k603"});
          addRemark(text, id);
          break;
        case 4:
        case 14:
          DB->getDescription(name, id, false, 0);
          add(text, name);
          keyTypeNameOfItem(value, id);
          add(text, value);
          addRemark(text, id);
          break;
        case 5:
          DB->getName(name, id);
          add(text, name);
          addFields(text, id, {"Abt", "Nr", "Firm", "Room", "Adr", "Tel", "eMail"});
          addRemark(text, id);
          break;
        default: return;
      }
      if (seekHit(text, prepared_, passage)) append(kind, name, passage, TSeekResultRec{id, 0, {}});
    }
  }

  // Document numbers (equal match, the stored number prepared alike) and
  // handover remarks and copy ids of every active key.
  void searchHandovers(const std::string &kind) {
    TItemList keys;
    DB->getActiveIdsOfClass(4, &keys);
    std::vector<std::unique_ptr<TOwnersInfoList>> lists;
    lists.reserve(size_t(keys.count()));
    std::string name, passage, text;
    for (const int64_t key : keys) {
      poll();
      auto list = std::make_unique<TOwnersInfoList>();
      if (!DB->hasValue(key, "own") || !TOwnersInfoList::loadAllFromItem(list.get(), key)) list->clear();
      for (int32_t i = 0; i < list->count(); ++i) {
        const TOwnerInfo *entry = list->entry(i);
        if (entry->documentNumber.empty() ||
            prepareSeekText(entry->documentNumber, seekIgnoreBlanks, seekIgnoreSeparators) != prepared_)
          continue;
        DB->getDescription(name, entry->holderId, false, 0);
        append(kind, name, entry->documentNumber, TSeekResultRec{entry->holderId, 0, {}});
        break;
      }
      lists.push_back(std::move(list));
    }
    for (int32_t k = 0; k < keys.count(); ++k) {
      poll();
      const TOwnersInfoList *list = lists[size_t(k)].get();
      for (int32_t i = 0; i < list->count(); ++i) {
        const TOwnerInfo *entry = list->entry(i);
        text.clear();
        add(text, entry->remark);
        add(text, entry->copyId);
        if (!seekHit(text, prepared_, passage)) continue;
        DB->getDescription(name, keys.get(k), false, 0);
        append(kind, name, passage, TSeekResultRec{keys.get(k), entry->holderId, entry->documentNumber});
        break;
      }
    }
  }

 private:
  static void add(std::string &text, const std::string &value) {
    if (value.empty()) return;
    text += value;
    text += "\x1e\x1e";
  }
  static void addFields(std::string &text, int64_t id, std::initializer_list<const char *> keys) {
    std::string value;
    for (const char *key : keys) {
      DB->getValue(value, id, key);
      add(text, value);
    }
  }
  static void addRemark(std::string &text, int64_t id) {
    std::string remark;
    DB->getRemark(remark, id);
    if (remark.empty()) return;
    TQStringList lines;
    lines.SetCommaText(remark);
    std::string multiLine = lines.Text();
    while (!multiLine.empty() && (multiLine.back() == '\n' || multiLine.back() == '\r')) multiLine.pop_back();
    add(text, multiLine);
  }
  void append(const std::string &kind, const std::string &name, const std::string &passage, TSeekResultRec result) {
    TSeekRow row;
    row.kind = kind;
    row.name = " " + name;
    row.passage = " " + passage;
    row.result = std::move(result);
    rows_.push_back(std::move(row));
  }
  void poll() {
    if (++polls_ % 512 == 0) uiHooks().processMessages();
  }

  const std::string &prepared_;
  std::vector<TSeekRow> &rows_;
  int32_t polls_ = 0;
};

}  // namespace

int32_t runSeek(const std::string &text, bool ignoreBlanks, bool ignoreSeparators, std::vector<TSeekRow> &rows) {
  rows.clear();
  if (!DB || !DB->isOpen) {
    uiHooks().showMessage(TMsgKind::Error, "", UnitVT100::phraseText(152));
    return -1;
  }
  bool printable = false;
  for (const char c : text)
    if (static_cast<unsigned char>(c) > 32) printable = true;
  if (!printable) return 0;
  seekIgnoreBlanks = ignoreBlanks;
  seekIgnoreSeparators = ignoreSeparators;
  // A text of separators alone with the option set leaves nothing to look
  // for; it would otherwise be found in every record.
  const std::string prepared = prepareSeekText(text, ignoreBlanks, ignoreSeparators);
  if (prepared.empty()) return 0;
  uiHooks().processMessages();
  DB->reloadDB();
  TSeekRun run(prepared, rows);
  run.searchClass(2, " " + termBuilding().text);
  run.searchClass(3, " " + UnitVT100::phraseText(3));
  run.searchClass(6, " " + termCylinder().text);
  const std::string keyKind = " " + termKey().text;
  run.searchClass(4, keyKind);
  run.searchClass(14, keyKind);
  run.searchClass(5, " " + personsTerm.text);
  const std::string handoverKind = " " + getPhraseByID(6);
  run.searchHandovers(handoverKind);
  return 1;
}
