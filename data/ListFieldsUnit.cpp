/*
 * Reads field definitions from a TAB-separated table and turns fields and dotted paths into texts
 * of a record. The load functions fill a TFields, normally the global fieldDefinitions, which the
 * find functions search. getPathValue and resolveFieldPath follow a path link by link until a
 * field or a display text is left, and getDbFieldValue fetches field values from the global DB.
 * Four cached column sets are built on first use, load the definitions when needed and can point
 * into them, so resetFieldDefinitions drops both together. Until a load has run, the searches find
 * nothing.
 */
#include "data/ListFieldsUnit.h"

#include <unordered_set>

#include "base/BasicsUnit.h"
#include "base/DebugFlagUnit.h"
#include "base/FileCtrl2.h"
#include "base/LngUnit.h"
#include "base/PgmSetUnit.h"
#include "base/SLUnit.h"
#include "base/TableUnit.h"
#include "base/UiHooks.h"
#include "data/DocumentsFolderUnit.h"
#include "data/DsRepresentativesUnit.h"
#include "data/KeysystemUnit.h"
#include "data/LinkClosureUnit.h"
#include "data/MiniDBUnit.h"
#include "data/RecordLookupUnit.h"
#include "data/StockCountUnit.h"
#include "data/UnitVT100.h"

// Cells of a data line (1-based):
//   1 Class (0-255)  2 ClassName (for readers only)  3 RefClass (0-255)
//   4 Field (name in German, also the caption)  5 DB Field (record key, or a
//   computed value in parentheses)  6 Check  7 DocVar  8 Status (any of
//   obsolete, readonly, writeonly, virtual found anywhere, without case)
//   9 ID (0-65535)  10 table word (empty: the one of the line above; "-":
//   none)  11 column word (key = table word "." column word).

namespace {

const std::string kFieldsFile = "System/Fields.csv";
// The name under which the section reader is asked for the table; the path on disk is built from
// kFieldsFile.
const std::string kFieldsSectionPath = "System\\Fields.csv";
// Ends with a TAB so that the ID title must match as a whole. The two word columns behind it are
// not compared, so their titles are free.
const std::string kHeader = "Class\tClassName\tRefClass\tField\tDB Field\tCheck\tDocVar\tStatus\tID\t";

// The sets are owned here. buildColumns replaces a set after a change of language and
// resetFieldDefinitions deletes it, so a pointer kept from a getter can go stale.
TTableCols *personColumns = nullptr;
TTableCols *keyColumns = nullptr;
TTableCols *doorColumns = nullptr;
TTableCols *cylinderColumns = nullptr;
// The language each column set's captions were made in.
uint8_t personColumnsLanguage = 0, keyColumnsLanguage = 0, doorColumnsLanguage = 0, cylinderColumnsLanguage = 0;

// Taken as unsigned, so that the bytes of UTF-8 letters, 128 and up, do not pass for control
// characters.
bool isTrimmed(unsigned char c) { return c <= 32; }

std::string trimCell(const std::string &s) {
  size_t a = 0, b = s.size();
  while (a < b && isTrimmed(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && isTrimmed(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// The cells of one line: TAB-separated; a cell that begins with a double or
// single quote runs to the closing quote (TABs inside included) and is
// unquoted; every cell trimmed of blanks and control characters.
std::vector<std::string> splitCells(const std::string &line) {
  std::vector<std::string> cells;
  size_t i = 0;
  const size_t n = line.size();
  while (true) {
    // Looks past blanks for an opening quote but stops at a TAB; otherwise an empty cell would
    // swallow the quoted cell after it.
    size_t j = i;
    while (j < n && line[j] != '\t' && isTrimmed(static_cast<unsigned char>(line[j]))) ++j;
    std::string cell;
    if (j < n && (line[j] == '"' || line[j] == '\'')) {
      const char quote = line[j];
      const size_t close = line.find(quote, j + 1);
      // Without a closing quote the rest of the line, TABs included, becomes one cell.
      if (close == std::string::npos) {
        cell = line.substr(j + 1);
        i = n;
      } else {
        cell = line.substr(j + 1, close - j - 1);
        // Text between the closing quote and the next TAB is dropped, so that the next cell starts
        // in its own column.
        i = close + 1;
        while (i < n && line[i] != '\t') ++i;
      }
    } else {
      const size_t tab = line.find('\t', i);
      cell = line.substr(i, tab == std::string::npos ? std::string::npos : tab - i);
      i = tab == std::string::npos ? n : tab;
    }
    cells.push_back(trimCell(cell));
    if (i >= n) break;
    ++i;  // behind the TAB
    // A TAB at the very end opens no further cell: "a<TAB>" gives one cell, "<TAB>a" gives two,
    // the first empty. Lines may therefore be short, which cellAt makes up for.
    if (i == n) break;
  }
  return cells;
}

std::vector<std::string> splitLines(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // CR, LF and CR LF each end one line, and empty lines are kept so that line numbers in
    // messages stay right: "a", CR LF, LF, "b" gives "a", "" and "b". Quotes are not looked at, so
    // a quoted cell cannot run over a line end.
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// A number cell: empty gives 0; otherwise decimal digits within 0..max.
bool readNumberCell(const std::string &cell, int64_t max, int64_t &value) {
  value = 0;
  if (cell.empty()) return true;
  // Nine digits cannot overflow the sum below. After a false result the value may be partial or
  // too large ("256" with a maximum of 255 leaves 256) and must not be used.
  if (cell.size() > 9) return false;
  for (char c : cell) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= max;
}

// A line that ends early reads as if its remaining cells were empty.
std::string cellAt(const std::vector<std::string> &cells, size_t index) {
  return index < cells.size() ? cells[index] : std::string();
}

void reportLoadProblem(bool quiet, const std::string &logText, const std::string &fileName,
                       const std::string &message) {
  if (quiet) writeErrorLogLine(logText, fileName);
  else uiHooks().showMessage(TMsgKind::Error, "", message);
}

std::string tr(const std::string &german) { return translateText(german, lngGerman).text; }

// Gives 0 without a map, and the value functions answer record 0 with an empty text, so callers
// need no test of their own.
int64_t objectOf(const TObjectsByClass *objects, uint8_t recordClass) {
  return objects ? (*objects)[recordClass] : 0;
}

}  // namespace

TFields *fieldDefinitions = new TFields();
TSysFileSectionReader sysFileSectionReader = nullptr;

// ---- Loading ----

bool TFields::loadFromCsv(TFields *fields, bool quiet) {
  if (!fields) return false;
  // The entry at index 0 is only a placeholder, so more than one entry means that the definitions
  // are loaded. A reload needs fields->clear() first, as resetFieldDefinitions does.
  if (fields->count() > 1) return true;
  std::string text;
  std::string fileName;
  bool fromFile = false;
  // The reader is optional and comes first; when it is not set or yields nothing, the file in the
  // system folder is read instead.
  if (sysFileSectionReader) {
    sysFileSectionReader(text, "MiscSysFiles", kFieldsSectionPath);
    if (!text.empty()) convertToUtf8ByBOM(text);
  }
  BOMType bom = bomNotTested;
  if (text.empty()) {
    fileName = getPgmSet().systemFolder + kFieldsFile;
    // On a file system that tells letter case apart the exact name may be missing, so a spelling
    // in other case is accepted.
    if (!fileExistsW(fileName)) {
      const std::string found = findFileNameNoCase(fileName);
      if (!found.empty()) fileName = found;
    }
    loadTextFileAsUtf8(text, fileName, bom, 0);  // the whole file: a cut one would lose its last lines unseen
    if (text.empty()) {
      if (quiet) writeErrorLogLine("File not found:", fileName);
      else uiHooks().showMessage(TMsgKind::Error, "", tr("Datei nicht gefunden:") + "\n" + fileName);
      return false;
    }
    fromFile = true;
  }
  // Text from the section reader leaves bom at bomNotTested, hence the test of fromFile. This is a
  // notice only; loading goes on.
  if (fromFile && !quiet && bom != bomUTF8 && bom != bomUTF16LE && bom != bomUTF16BE)
    uiHooks().showMessage(TMsgKind::Information, "", "Fields.csv without BOM");
  return loadFromText(fields, text, fileName, quiet);
}

bool TFields::loadFromText(TFields *fields, const std::string &text, const std::string &fileName, bool quiet) {
  if (!fields) return false;
  const std::vector<std::string> lines = splitLines(text);
  // A text without at least one line below the header is refused without a message, and the fields
  // stay as they were.
  if (lines.size() < 2) return false;
  std::string header;
  // The header is put together again from its trimmed and unquoted cells, so quotes or blanks
  // around the titles do not make it a wrong version.
  for (const std::string &cell : splitCells(lines[0])) header += cell + "\t";
  if (header.compare(0, kHeader.size(), kHeader) != 0) {
    reportLoadProblem(quiet, "Invalid file format:", fileName, "Wrong file version\r" + fileName);
    return false;
  }
  // A text refused above leaves the earlier definitions in place. From here on they are gone, and
  // pointers to the old fields must no longer be used.
  fields->clear();
  fields->badLines.clear();
  // Takes index 0, which is why the searches start at 1. Its flags mark it as nothing to show or
  // to write.
  auto placeholder = std::make_unique<TField>();
  placeholder->isObsolete = true;
  placeholder->isReadOnly = true;
  placeholder->isVirtual = true;
  fields->add(std::move(placeholder));
  std::string tableWord;
  std::unordered_set<int64_t> ids;
  for (size_t l = 1; l < lines.size(); ++l) {
    const std::vector<std::string> cells = splitCells(lines[l]);
    int64_t classId = 0, refClass = 0, id = 0;
    std::string reason;
    // The chain stops at the first problem, so an ID is entered into ids only when both class
    // cells are valid: a line left out for its class does not block its ID for a later line. ID 0
    // means none and may repeat.
    if (!readNumberCell(cellAt(cells, 0), 255, classId)) reason = "Class is not a number from 0 to 255";
    else if (!readNumberCell(cellAt(cells, 2), 255, refClass)) reason = "RefClass is not a number from 0 to 255";
    else if (!readNumberCell(cellAt(cells, 8), 65535, id)) reason = "ID is not a number from 0 to 65535";
    else if (id != 0 && !ids.insert(id).second) reason = "ID " + std::to_string(id) + " used twice";
    if (!reason.empty()) {
      fields->badLines.push_back("line " + std::to_string(l + 1) + ": " + reason);
      continue;
    }
    auto f = std::make_unique<TField>();
    f->classId = static_cast<uint8_t>(classId);
    f->refClass = static_cast<uint8_t>(refClass);
    f->id = static_cast<uint16_t>(id);
    f->fieldName = cellAt(cells, 3);
    f->caption = f->fieldName;
    f->dbField = cellAt(cells, 4);
    f->check = cellAt(cells, 5);
    f->docVar = cellAt(cells, 6);
    const std::string status = lowerStr(cellAt(cells, 7));
    // Each word is searched on its own, so one cell may set several flags: "ReadOnly, virtual"
    // sets two.
    f->isObsolete = status.find("obsolete") != std::string::npos;
    f->isReadOnly = status.find("readonly") != std::string::npos;
    f->isWriteOnly = status.find("writeonly") != std::string::npos;
    f->isVirtual = status.find("virtual") != std::string::npos;
    const std::string table = cellAt(cells, 9);
    // The table word carries over from line to line. After "door" with column "name" (key
    // "door.name"), a line with an empty table cell and column "floor" gets "door.floor"; "-" ends
    // the carrying over.
    if (table == "-") tableWord.clear();
    else if (!table.empty()) tableWord = lowerStr(table);
    f->tableName = tableWord;
    const std::string column = cellAt(cells, 10);
    // Without a table word in force the column word is not stored at all, so neither findByKey nor
    // findByColumn finds such a field.
    if (!column.empty() && !tableWord.empty()) {
      f->columnName = lowerStr(column);
      f->key = tableWord + "." + f->columnName;
    }
    fields->add(std::move(f));
  }
  // Bad lines do not make the load fail: they are reported, the good lines stay and the result is
  // true. Each goes to the status list, and then to the log when quiet or else into one common
  // message.
  if (!fields->badLines.empty()) {
    std::string list;
    for (const std::string &b : fields->badLines) {
      TStatusMsgList::addStatus(globalStatusList, 3, rDataError, "TFields.loadFromCsv()", b, fileName);
      list += "\r" + b;
    }
    if (quiet) {
      for (const std::string &b : fields->badLines) writeErrorLogLine("Invalid line left out: " + b, fileName);
    } else {
      uiHooks().showMessage(TMsgKind::Warning, "", "Fields.csv: invalid lines left out" + list);
    }
  }
  return true;
}

// ---- Searching and listing ----

TField *TFields::findById(const TFields *fields, int32_t id) {
  if (!fields) return nullptr;
  for (int32_t i = 1; i < fields->count(); ++i)
    if (fields->field(i)->id == id) return fields->field(i);
  return nullptr;
}

// Keys are stored in lower case and compared exactly, so the caller has to lower the key first, as
// addField does. The same holds for the column word in findByColumn.
TField *TFields::findByKey(const TFields *fields, const std::string &key) {
  if (!fields || key.empty()) return nullptr;
  for (int32_t i = 1; i < fields->count(); ++i)
    if (fields->field(i)->key == key) return fields->field(i);
  return nullptr;
}

TField *TFields::findByColumn(const TFields *fields, uint8_t classId, const std::string &column) {
  if (!fields || column.empty()) return nullptr;
  for (int32_t i = 1; i < fields->count(); ++i) {
    TField *f = fields->field(i);
    if (f->classId == classId && f->columnName == column) return f;
  }
  return nullptr;
}

TField *TFields::findByDbField(const TFields *fields, uint8_t classId, const std::string &name) {
  if (!fields || name.empty()) return nullptr;
  const std::string plain = lowerStr(name);
  // A computed field is found by its bare name as well: "cnt" matches both "cnt" and "(cnt)". The
  // first match in table order wins.
  const std::string inParentheses = "(" + plain + ")";
  for (int32_t i = 1; i < fields->count(); ++i) {
    TField *f = fields->field(i);
    if (f->classId != classId) continue;
    const std::string db = lowerStr(f->dbField);
    if (db == plain || db == inParentheses) return f;
  }
  return nullptr;
}

int32_t TFields::listFieldsOfClass(const TFields *fields, uint8_t classId, bool withObsolete, bool withWriteOnly,
                                   bool withVirtual, bool withReadOnly, TStrings *strings) {
  if (!fields || !strings) return 0;
  int32_t added = 0;
  for (int32_t i = 1; i < fields->count(); ++i) {
    TField *f = fields->field(i);
    // Class 0 takes the fields of all classes.
    if (classId != 0 && f->classId != classId) continue;
    // Each flag a field carries must be allowed: one that is both virtual and read-only is listed
    // only with withVirtual and withReadOnly.
    if ((f->isObsolete && !withObsolete) || (f->isWriteOnly && !withWriteOnly) || (f->isVirtual && !withVirtual) ||
        (f->isReadOnly && !withReadOnly))
      continue;
    // The object is the field itself, not a copy, so the list must not be used after the
    // definitions are cleared or reloaded.
    strings->AddObject(tr(f->caption), f);
    ++added;
  }
  return added;
}

TField *TFields::findField(const TFields *fields, uint8_t classId, const std::string &key) {
  return findByDbField(fields, classId, key);
}

void TFields::getPlaceholderValue(std::string &out, const std::string &path, int64_t record,
                                  const TObjectsByClass *objectsByClass) {
  getPathValue(out, path, record, objectsByClass);
}

void TField::columnTitle(std::string &out) const { getFieldCaption(this, out, false); }

void TField::valueForIds(std::string &out, const TObjectsByClass &objectsByClass) const {
  getFieldValueOfObjects(this, out, &objectsByClass);
}

// ---- Values ----

void getFieldCaption(const TField *field, std::string &text, bool plural) {
  text.clear();
  if (!field) return;
  // These two database fields hold the name of the record itself, so the column is titled with the
  // name of its class. Only here does plural matter; other captions are just translated.
  if (!field->isObsolete && (field->dbField == "n" || field->dbField == "(n12)"))
    text = className(field->classId, plural).text;
  else
    text = tr(field->caption);
}

void getFieldValue(const TField *field, std::string &text, int64_t record) {
  text.clear();
  if (!field) return;
  getDbFieldValue(text, record, field->dbField, field->refClass);
}

void getFieldValueOfObjects(const TField *field, std::string &text, const TObjectsByClass *objectsByClass) {
  text.clear();
  if (!field) return;
  getFieldValue(field, text, objectOf(objectsByClass, field->classId));
}

void getDbFieldValue(std::string &text, int64_t record, const std::string &dbField, uint8_t refClass) {
  text.clear();
  if (record == 0 || dbField.empty() || !DB) return;
  // A name without parentheses is a key stored in the record and is cut to 31 characters; one in
  // parentheses is computed below.
  if (dbField[0] != '(') {
    DB->getValue(text, record, dbField.substr(0, 31));
    return;
  }
  // "()" and shorter hold no name. Otherwise the outer characters are taken off: "(cnt)" has five,
  // and the three from index 1 give "cnt".
  if (dbField.size() < 3) return;
  const std::string name = dbField.substr(1, dbField.size() - 2);
  if (name == "r") getRemarkText(text, record);
  else if (name == "ks") keysystemNameOfItem(text, record);
  else if (name == "kt") keyTypeNameOfItem(text, record);
  else if (name == "n12") DB->getDisplayText(text, record);
  else if (name == "cnt") stockCountText(text, record, 0);
  else if (name == "DbID") text = std::to_string(record);
  else if (name == "total") totalTextForClass(text, record);
  else if (name == "LonelyRef") {
    // The only computed value that uses refClass: it shows the first linked record of that class,
    // and nothing when there is no link.
    const int64_t other = DB->getFirstLinkedId(record, refClass);
    if (other > 0) DB->getDisplayText(text, other);
  } else if (lowerStr(name) == "ownsitems") keysOfItemText(text, record, true, true);
}

void getColumnValue(std::string &text, const TTableCol *column, int64_t record) {
  text.clear();
  if (!column || record == 0) return;
  // A column tied to a field definition reads that field directly. The others carry a path as
  // their name, such as "door.lock.lockid", which is resolved for each record.
  if (const auto *field = dynamic_cast<const TField *>(column->linkedObject)) {
    getFieldValue(field, text, record);
    return;
  }
  getPathValue(text, column->name, record, nullptr);
}

uint8_t classOfTableName(const std::string &text) {
  // Only the word before the first dot counts, in any letter case and with one plural "s" removed:
  // "Doors.name" becomes "door" and gives 3. The result 0 tells the path functions that the word
  // names a field, not a class.
  const size_t dot = text.find('.');
  std::string word = lowerStr(trimStr(dot == std::string::npos ? text : text.substr(0, dot)));
  if (word.empty()) return 0;
  if (word.back() == 's') {
    word.pop_back();
    if (word.empty()) return 0;
  }
  switch (word[0]) {
    case 'c':
      // A prefix is enough here, so "cyl" and "cylinder" both give 6. For a word of one letter,
      // position 1 is its end, which compare accepts.
      return word.compare(1, 2, "yl") == 0 ? 6 : 0;
    case 'd':
      return word == "door" ? 3 : word == "depot" ? 8 : 0;
    case 'h':
      return word == "house" ? 2 : word == "handover" ? 15 : 0;
    case 'i':
      return word.compare(1, 3, "ssu") == 0 ? 15 : 0;
    case 'k':
      return word == "key" ? 4 : word == "keysystem" ? 9 : 0;
    case 'l':
      return word == "lock" ? 6 : word == "lockgroup" ? 7 : 0;
    case 'p':
      return word == "person" ? 5 : 0;
    case 't':
      return word == "transfer" ? 15 : 0;
    case 'u':
      return word == "user" ? 1 : 0;
    default:
      return 0;
  }
}

void getPathValue(std::string &text, const std::string &path, int64_t record, const TObjectsByClass *objectsByClass) {
  // The output is cleared before the path is read, so text and path must not be the same string.
  text.clear();
  const std::string p = lowerStr(trimStr(path));
  if (p.empty()) return;
  // A leading dot or the word "item" ties the path to the record itself. For a key and no map,
  // ".door.name" leads to its first door, while "door.name" stays empty, because a leading class
  // name below follows no links.
  if (p[0] == '.') {
    resolveFieldPath(text, record, p.substr(1), objectsByClass);
    return;
  }
  const size_t dot = p.find('.');
  const std::string head = trimStr(p.substr(0, dot));
  const std::string rest = dot == std::string::npos ? std::string() : p.substr(dot + 1);
  if (head == "item") {
    resolveFieldPath(text, record, rest, objectsByClass);
    return;
  }
  // Three cases follow: a word that names no class is a path on the record itself; the record's
  // own class is dropped ("door.floor" on a door becomes "floor"); another class takes its record
  // from the map and leaves the text empty without one.
  const uint8_t headClass = classOfTableName(head);
  if (headClass == 0) {
    resolveFieldPath(text, record, path, objectsByClass);
  } else if (DB && headClass == DB->getRecordClass(record)) {
    resolveFieldPath(text, record, rest, objectsByClass);
  } else if (objectsByClass) {
    resolveFieldPath(text, (*objectsByClass)[headClass], rest, objectsByClass);
  }
}

void resolveFieldPath(std::string &text, int64_t record, const std::string &path,
                      const TObjectsByClass *objectsByClass) {
  text.clear();
  if (record == 0 || !DB) return;
  const size_t dot = path.find('.');
  std::string head = trimStr(path.substr(0, dot));
  std::string tail = dot == std::string::npos ? std::string() : trimStr(path.substr(dot + 1));
  // An empty step, as in "..name", is skipped and the same record is kept.
  if (head.empty() && !tail.empty()) {
    resolveFieldPath(text, record, tail, objectsByClass);
    return;
  }
  // The path is used up, so the record reached shows itself: "house" on a door ends here with the
  // display text of the building.
  if (head.empty()) {
    DB->getDisplayText(text, record);
    return;
  }
  const uint8_t recordClass = DB->getRecordClass(record);
  const uint8_t headClass = classOfTableName(head);
  // A key or bunch can open many doors, also through cylinders and groups, so its direct links are
  // not used for doors and buildings. The map decides; failing that, the representative gives the
  // first door or its building, with the person of the map as reference.
  const bool isKey = recordClass == 4 || recordClass == 14;
  if (isKey && (headClass == 2 || headClass == 3)) {
    int64_t target = objectOf(objectsByClass, headClass);
    if (target == 0) {
      TDsRepresentative *r = getDsRepresentative(allDsRepresentatives, DB, record);
      const int64_t reference = objectOf(objectsByClass, 5);
      target = headClass == 2 ? TDsRepresentative::getFirstDoorBuilding(r, reference)
                              : TDsRepresentative::getFirstDoor(r, reference);
    }
    // The target may still be 0; the call then returns an empty text.
    resolveFieldPath(text, target, tail, objectsByClass);
  } else if (headClass != 0 && headClass == recordClass) {
    resolveFieldPath(text, record, tail, objectsByClass);
  } else if (headClass == 9) {
    // The key system is worked out from the item rather than reached over a link, so anything
    // behind it in the path is ignored.
    keysystemNameOfItem(text, record);
  } else if (headClass != 0) {
    // A record given in the map goes before the first linked one. For "lock.lockid" on a door
    // without a map, the first linked cylinder is taken and "lockid" is resolved on it; as that
    // names no class, it ends in the column search below.
    int64_t other = objectOf(objectsByClass, headClass);
    if (other == 0) other = DB->getFirstLinkedId(record, headClass);
    if (other != 0) resolveFieldPath(text, other, tail, objectsByClass);
  } else {
    // The last step is a column word of the record's class. An unknown word gives a null field and
    // so an empty text, without a message.
    getFieldValue(TFields::findByColumn(fieldDefinitions, recordClass, lowerStr(head)), text, record);
  }
}

// ---- Columns ----

TTableCol *addField(TTableCols *columns, const std::string &path, const std::string &caption, bool visible) {
  if (!columns) return nullptr;
  // Lowered because the keys of the definitions are in lower case and findByKey compares exactly.
  const std::string name = lowerStr(trimStr(path));
  TTableCol *column = nullptr;
  if (TField *field = TFields::findByKey(fieldDefinitions, name)) {
    column = columns->colForObject(field);
    // A column found through its field gets the path as its name only when it has none, so an
    // existing name is not overwritten.
    if (column && column->name.empty()) column->name = name;
  } else {
    column = columns->colForName(name);
  }
  if (!column) {
    showDebugMessage("TTableCols.addField()\rField not added: " + path);
    return nullptr;
  }
  // Has to come before the caption is set: only a column still without a caption is hidden, while
  // one that already had a caption keeps its state when it is added again.
  if (column->caption.empty() && !visible) column->hidden = true;
  if (!caption.empty()) column->caption = caption;
  return column;
}

namespace {

struct TColumnSpec {
  const char *path;
  std::string caption;
  bool visible;
  bool numeric;
};

// A set made in another language is made again with the captions of the
// language in force; which columns are hidden stays as it was.
TTableCols *buildColumns(TTableCols *&set, uint8_t &madeIn, const std::vector<TColumnSpec> &specs) {
  if (set && madeIn == getCurrentLanguage()) return set;
  // When the definitions cannot be loaded, the old set is left untouched and null is returned, so
  // callers of the getters must expect null.
  if (!TFields::loadFromCsv(fieldDefinitions, false)) return nullptr;
  std::vector<bool> hidden;
  if (set) {
    for (int32_t i = 0; i < set->count(); ++i) hidden.push_back(set->col(i)->hidden);
    // set refers to the file's own pointer, so replacing it here also replaces what the getter
    // returns next time. The hidden flags were copied out just before, since they go with the old
    // columns.
    delete set;
  }
  set = new TTableCols();
  madeIn = getCurrentLanguage();
  for (const TColumnSpec &s : specs)
    if (TTableCol *c = addField(set, s.path, s.caption, s.visible)) c->rightAlign = s.numeric;
  // The flags are carried over by position, which is right only while both sets have the same
  // columns. If a column could not be added this time, the counts differ and the defaults of the
  // specs apply.
  if (hidden.size() == size_t(set->count()))
    for (int32_t i = 0; i < set->count(); ++i) set->col(i)->hidden = hidden[size_t(i)];
  return set;
}

std::string phrase(int32_t n) { return UnitVT100::phraseText(n); }

}  // namespace

TTableCols *getPersonColumns() {
  // buildColumns makes the same test, but its argument list would first look up and translate
  // every caption; this keeps repeated calls cheap.
  if (personColumns && personColumnsLanguage == getCurrentLanguage()) return personColumns;
  return buildColumns(personColumns, personColumnsLanguage, {
                                         {"person.name", phrase(2), true, false},
                                         {"person.dept", departmentTerm.text, true, false},
                                         {"person.number", phrase(61), true, false},
                                         {"person.address", phrase(139), false, false},
                                         {"person.phone", phrase(140), false, false},
                                         {"person.email", phrase(142), false, false},
                                         {"person.remark", phrase(10), true, false},
                                         {"person.extid", "extID", false, false},
                                         {"person.ownsitems", termKeys().text, true, false},
                                     });
}

TTableCols *getKeyColumns() {
  if (keyColumns && keyColumnsLanguage == getCurrentLanguage()) return keyColumns;
  return buildColumns(keyColumns, keyColumnsLanguage, {
                                      {"key.name", termKey().text, true, false},
                                      {"key.lockid", phrase(120), true, false},
                                      {"key.area", tr("Bereich"), false, false},
                                      {"key.keysystem", phrase(1), true, false},
                                      {"key.level", phrase(8), false, false},
                                      {"key.instock", phrase(101), true, true},
                                      {"key.total", tr("Gesamtanzahl"), true, true},
                                      {"key.remark", phrase(10), false, false},
                                  });
}

TTableCols *getDoorColumns() {
  if (doorColumns && doorColumnsLanguage == getCurrentLanguage()) return doorColumns;
  // Paths of three steps lead from the door to its first cylinder and read a column there, so a
  // door without a cylinder shows these cells empty.
  return buildColumns(doorColumns, doorColumnsLanguage, {
                                       {"door.name", phrase(3), true, false},
                                       {"door.house", termBuilding().text, true, false},
                                       {"door.floor", phrase(88), false, false},
                                       {"door.roomno", phrase(121), true, false},
                                       {"door.room", phrase(87), false, false},
                                       {"door.lock", termCylinder().text, false, false},
                                       {"door.lock.lockid", phrase(120), false, false},
                                       {"door.lock.keysystem", phrase(1), false, false},
                                       {"door.lock.pos", phrase(35), false, false},
                                       {"door.lock.length", phrase(36), false, false},
                                       {"door.remark", phrase(10), false, false},
                                   });
}

TTableCols *getCylinderColumns() {
  if (cylinderColumns && cylinderColumnsLanguage == getCurrentLanguage()) return cylinderColumns;
  return buildColumns(cylinderColumns, cylinderColumnsLanguage, {
                                           {"lock.name", termCylinder().text, true, false},
                                           {"lock.keysystem", phrase(1), true, false},
                                           {"lock.lockid", phrase(120), true, false},
                                           {"lock.type", tr("Zylinder-Typ"), false, false},
                                           {"lock.pos", phrase(35), false, false},
                                           {"lock.length", phrase(36), false, false},
                                           {"lock.total", phrase(101), true, true},
                                           {"lock.remark", phrase(10), false, false},
                                       });
}

void resetFieldDefinitions() {
  // The column sets go first because their columns may point to field definitions, which would
  // dangle once these are cleared. With null pointers and an empty TFields, the next getter loads
  // the table and builds its set anew.
  for (TTableCols **set : {&personColumns, &keyColumns, &doorColumns, &cylinderColumns}) {
    delete *set;
    *set = nullptr;
  }
  fieldDefinitions->clear();
  fieldDefinitions->badLines.clear();
}
