#pragma once
// The common base of the program's database objects, so that import and
// export code can treat the record store and the XML database file alike: a
// database has a file, tables, data sets within tables, settings, a title and
// a global identifier. Every operation has an empty default here; the XML
// database overrides them all, the record store none (it is used through its
// own operations).

#include <cstdint>
#include <memory>
#include <string>

#include "base/ListUnit.h"

class TDatasetBasis;
class TWStringList;

class TQuelmDatabaseBasis : public TObject {
 public:
  TQuelmDatabaseBasis() = default;
  TQuelmDatabaseBasis(const TQuelmDatabaseBasis &) = delete;
  TQuelmDatabaseBasis &operator=(const TQuelmDatabaseBasis &) = delete;
  ~TQuelmDatabaseBasis() override;

  // Free for the descendant (not owned here).
  TObject *firstReference = nullptr;
  // Full path of the database file.
  std::string fileName;
  // Free for the descendant (not owned here).
  TObject *secondReference = nullptr;
  // The table list, created on first use by getTables.
  std::unique_ptr<TObjectOwnerList> tables;

  virtual void getFileGuid(std::string &text);
  virtual bool isOwnGuid(const std::string &text);
  virtual void getTitle(std::string &text);
  // A new data set of the database (the caller owns it).
  virtual TDatasetBasis *createDataset(int32_t index);
  virtual TObjectOwnerList *getTables();
  // Creates the list when none is given (the caller owns it then).
  virtual void listRecords(int32_t table, bool filtered, TWStringList *&list, bool &status);
  virtual void readRecords(int32_t table, int64_t recordId, bool sample, TWStringList *&list);
  // Settings are wide texts, as the XML database keeps them.
  virtual void getSetting(std::u16string &text, const std::u16string &name);
  virtual void setSetting(const std::u16string &name, const std::u16string &value);
  virtual int32_t getItemCount();
  virtual bool save();
};

// One data set (table) of a database.
class TDatasetBasis : public TObject {
 public:
  TDatasetBasis() = default;
  TDatasetBasis(TQuelmDatabaseBasis *database, int32_t index) : database(database), tableIndex(index) {}

  TQuelmDatabaseBasis *database = nullptr;  // not owned
  std::u16string tableId;                   // filled by the XML database
  std::u16string datasetId;
  int32_t tableIndex = 0;

  virtual void getValue(std::string &text, const std::string &name);
  virtual void setValue(const std::string &name, const std::string &value);
  virtual bool isPresent();
};

// One entry of a database's table list.
class TEnumDB : public TObject {
 public:
  std::u16string name;
  std::u16string identifier;
  std::u16string globalIdentifier;
  std::u16string further;
  void *node = nullptr;  // the table's node in the database file (not owned)
};
