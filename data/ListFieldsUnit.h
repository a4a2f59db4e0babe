#pragma once
// The field dictionary "System/Fields.csv": which record values lists,
// prints, imports, the relations window and the change log may show, under
// which caption, and how to reach a value of a linked record by a field path
// ("door.lock.lockid" seen from a door).
//
// File: UTF-8 with a byte-order mark, TAB-separated cells, a header line
// that begins with "Class ClassName RefClass Field DB Field Check DocVar
// Status ID"; each further line one field (see ListFieldsUnit.cpp). The
// shipped file and its id map are resources/System/Fields.csv and
// resources/System/Fields.md.
//
// A data line whose Class, RefClass or ID cell holds something that is not a
// number in range, or whose ID repeats an earlier one, is bad: it is left
// out and reported (a message, or the error log when quiet), and the sound
// lines are loaded. Empty lines are kept as empty entries.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/ListUnit.h"
#include "base/OwnedObjectUnit.h"

class TStrings;
class TTableCol;
class TTableCols;

class TField : public TObject {
 public:
  uint16_t id = 0;
  uint8_t classId = 0;
  uint8_t refClass = 0;
  bool isObsolete = false;
  bool isReadOnly = false;
  bool isWriteOnly = false;
  bool isVirtual = false;
  std::string fieldName;
  std::string caption;
  std::string dbField;
  std::string check;
  std::string docVar;
  std::string tableName;
  std::string columnName;
  std::string key;

  // The names the import and the relations window use: the caption as a
  // column title (getFieldCaption, singular) and the value for the record of
  // the field's class in an array of ids by class (getFieldValueOfObjects).
  void columnTitle(std::string &out) const;
  void valueForIds(std::string &out, const std::array<int64_t, 256> &objectsByClass) const;
};

// An array of record ids indexed by record class.
using TObjectsByClass = std::array<int64_t, 256>;

class TFields : public TObjectOwnerList {
 public:
  TField *field(int32_t index) const { return static_cast<TField *>(get(index)); }

  static bool loadFromCsv(TFields *fields, bool quiet);
  // Loads from a text (UTF-8); fileName only names it in reports. The same
  // rules as loadFromCsv after the text was found.
  static bool loadFromText(TFields *fields, const std::string &text, const std::string &fileName, bool quiet);
  static TField *findById(const TFields *fields, int32_t id);
  static TField *findByKey(const TFields *fields, const std::string &key);
  static TField *findByColumn(const TFields *fields, uint8_t classId, const std::string &column);
  static TField *findByDbField(const TFields *fields, uint8_t classId, const std::string &name);
  // The field of a class by its record key (findByDbField).
  static TField *findField(const TFields *fields, uint8_t classId, const std::string &key);
  // The value of a field path (getPathValue).
  static void getPlaceholderValue(std::string &out, const std::string &path, int64_t record,
                                  const std::array<int64_t, 256> *objectsByClass);
  static int32_t listFieldsOfClass(const TFields *fields, uint8_t classId, bool withObsolete, bool withWriteOnly,
                                   bool withVirtual, bool withReadOnly, TStrings *strings);

  // Data lines left out at the last load, as "line n: reason".
  std::vector<std::string> badLines;
};

// The one dictionary (created empty at start).
extern TFields *fieldDefinitions;

// Where the program file's own copy of a system file comes from: the setup
// layer installs its section reader (section name, path such as
// "System\Fields.csv"); none means there is no such copy.
using TSysFileSectionReader = void (*)(std::string &out, const std::string &sectionName, const std::string &path);
extern TSysFileSectionReader sysFileSectionReader;

void getFieldCaption(const TField *field, std::string &text, bool plural);
void getFieldValue(const TField *field, std::string &text, int64_t record);
void getFieldValueOfObjects(const TField *field, std::string &text, const TObjectsByClass *objectsByClass);
void getDbFieldValue(std::string &text, int64_t record, const std::string &dbField, uint8_t refClass);
void getColumnValue(std::string &text, const TTableCol *column, int64_t record);
void getPathValue(std::string &text, const std::string &path, int64_t record, const TObjectsByClass *objectsByClass);
void resolveFieldPath(std::string &text, int64_t record, const std::string &path,
                      const TObjectsByClass *objectsByClass);
uint8_t classOfTableName(const std::string &text);

// TTableCols.addField: the column for the path (made from its field
// definition when the dictionary knows the path, else a plain column);
// nullptr without list or path. A caption given becomes the column's
// caption; a column without caption is hidden when visible is false.
TTableCol *addField(TTableCols *columns, const std::string &path, const std::string &caption, bool visible);

TTableCols *getPersonColumns();
TTableCols *getKeyColumns();
TTableCols *getDoorColumns();
TTableCols *getCylinderColumns();

// Frees the dictionary's entries and the column sets (tests, program end).
void resetFieldDefinitions();
