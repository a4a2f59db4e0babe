#pragma once
// Who can open what: for every active key, each door it opens (with that
// door's first cylinder) combined with each person holding the key. The
// relations are listed grouped by a leading kind (keys, persons, cylinders
// or doors) with chosen fields as columns, sorted inside each group only.
//
// A master key over thousands of doors held by hundreds of persons makes a
// million relations, so the list is a model over the relations, not a grid
// of strings: a row is a relation's index, and each column keeps one text
// per record (values repeat per record, not per row). Duplicate rows inside
// a run of equal first cells are found through a set of the rows' texts per
// run instead of comparing with every earlier row of the run.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class TField;
class TTable;

struct TRelation {
  int64_t key = 0;
  int64_t cylinder = 0;
  int64_t door = 0;
  int64_t person = 0;
  bool placed = false;
  int64_t idOfClass(uint8_t recordClass) const;
};

// One field list of the window (keys 4, persons 5, cylinders 6, doors 3):
// the class's fields in order, which are ticked, and whether the list is
// shown (its check box ticked).
struct TRelationFieldList {
  uint8_t recordClass = 0;
  std::vector<const TField *> fields;
  std::vector<bool> ticked;
  bool visible = false;
};

// The four lists filled from the field dictionary, first field ticked.
std::vector<TRelationFieldList> makeRelationFieldLists();

class TRelationsList {
 public:
  std::vector<TRelation> relations;
  uint8_t leadingClass = 0;
  int32_t sortColumn = -1;
  // The rows as listed: indexes into relations.
  std::vector<int32_t> rows;

  struct TColumn {
    const TField *field = nullptr;
    uint8_t recordClass = 0;
    std::string title;
    // One text per record id, interned: texts[id index] and the upper-cased
    // text for sorting.
    std::unordered_map<int64_t, int32_t> textOfRecord;
    std::unordered_map<std::string, int32_t> indexOfText;
    std::vector<std::string> texts;
    std::vector<std::string> sortTexts;
  };
  std::vector<TColumn> columns;

  // Collects the relations from the global store (every active key, in
  // ascending id order).
  void collect();
  void clear();
  // Builds the columns from the lists (ticking the leading list and, when
  // none of its fields is ticked, its first field), lists the rows and
  // sorts by the sort column. Nothing listed without relations or leading
  // kind.
  void fill(uint8_t leading, std::vector<TRelationFieldList> &lists);
  // Orders the rows of each group by the column's text (case ignored); the
  // first column never sorts.
  void sortByColumn(int32_t column);

  const std::string &cellText(int32_t column, int32_t row) const;
  int64_t groupKeyOfRow(int32_t row) const;
  // The list as a table (title row and rows) for the export.
  std::unique_ptr<TTable> toTable() const;

 private:
  int32_t textIndex(TColumn &column, int64_t record);
};
