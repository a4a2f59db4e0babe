/*
 * Collects who holds which key and which doors it opens as flat tuples of key, cylinder, door and
 * person, then arranges them as a table grouped by one leading record class. Collecting reads the
 * store once per key; filling takes those tuples, turns the ticked fields into columns and keeps
 * in rows only indexes into the tuples. Cell texts are computed during filling and cached per
 * column, so sorting, cell lookup and the table export work from the cache. Filling therefore has
 * to come after collecting and before anything that reads rows.
 */
#include "tools/RelationsUnit.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "base/BasicsUnit.h"
#include "base/ItemListUnit.h"
#include "base/SLUnit.h"
#include "base/TableUnit.h"
#include "base/UiHooks.h"
#include "data/HolderUnit.h"
#include "data/LinkClosureUnit.h"
#include "data/LinkQueries.h"
#include "data/ListFieldsUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"

// A relation holds 0 for a part it lacks, and an unknown class gives 0 too. Grouping and text
// lookup both accept this 0 as an ordinary id.
int64_t TRelation::idOfClass(uint8_t recordClass) const {
  switch (recordClass) {
    case 4: return key;
    case 6: return cylinder;
    case 3: return door;
    case 5: return person;
    default: return 0;
  }
}

std::vector<TRelationFieldList> makeRelationFieldLists() {
  std::vector<TRelationFieldList> lists;
  if (fieldDefinitions && fieldDefinitions->count() == 0) TFields::loadFromCsv(fieldDefinitions, true);
  for (const uint8_t cls : {uint8_t(4), uint8_t(5), uint8_t(6), uint8_t(3)}) {
    TRelationFieldList list;
    list.recordClass = cls;
    TQStringList names;
    TFields::listFieldsOfClass(fieldDefinitions, cls, false, false, false, true, &names);
    for (int32_t i = 0; i < names.Count(); ++i) list.fields.push_back(static_cast<const TField *>(names.Objects(i)));
    // The ticks run parallel to the fields, index by index. The first field starts ticked, so a
    // class that is made visible shows something at once.
    list.ticked.assign(list.fields.size(), false);
    if (!list.ticked.empty()) list.ticked[0] = true;
    list.visible = cls == 4;
    lists.push_back(std::move(list));
  }
  return lists;
}

// Rows are indexes into relations and the columns cache texts by record id, so all three go
// together.
void TRelationsList::clear() {
  relations.clear();
  relations.shrink_to_fit();
  rows.clear();
  columns.clear();
}

// Each visible key yields the product of its doors and persons: 2 doors and 3 persons give 6
// relations, 2 doors without persons give 2, 3 persons without doors give 3. A key with neither
// still gives one relation, so it does not vanish from the list.
void TRelationsList::collect() {
  clear();
  if (!DB) return;
  uiHooks().beginWait(UnitVT100::phraseText(45), false);
  uiHooks().processMessages();
  TItemList keys;
  DB->getActiveIdsOfClass(4, &keys);
  // What the user may not see (his hidden key systems and buildings) stays
  // out: a hidden key with all its relations, a hidden door or person from
  // the relations of a key he sees.
  std::unordered_map<int64_t, bool> visible;
  // The same doors and persons come up under many keys, so each answer is remembered for the
  // length of this run.
  const auto isVisible = [&visible](int64_t id) {
    const auto found = visible.find(id);
    if (found != visible.end()) return found->second;
    return visible.emplace(id, recordVisibleToUser(id)).first->second;
  };
  const auto dropHidden = [&isVisible](TItemList *list) {
    if (!list) return;
    // Runs from the end, because deleting an entry would shift the ones not yet looked at.
    for (int32_t i = list->count() - 1; i >= 0; --i)
      if (!isVisible(list->get(i))) list->deleteAt(i);
  };
  int32_t polls = 0;
  for (const int64_t key : keys) {
    if (++polls % 256 == 0) uiHooks().processMessages();
    if (!isVisible(key)) continue;
    std::unique_ptr<TItemList> persons(getHolderIdsOfType(key, owAPerson));
    const std::unique_ptr<TItemList> doors = getDoorsOpenedBy(DB, key);
    dropHidden(persons.get());
    dropHidden(doors.get());
    // A missing list counts as empty; the loops below dereference the lists only when their count
    // is above zero.
    const int32_t personCount = persons ? persons->count() : 0;
    const int32_t doorCount = doors ? doors->count() : 0;
    if (doorCount == 0 && personCount == 0) {
      relations.push_back(TRelation{key, 0, 0, 0, false});
      continue;
    }
    if (doorCount == 0) {
      for (const int64_t person : *persons) relations.push_back(TRelation{key, 0, 0, person, false});
      continue;
    }
    for (const int64_t door : *doors) {
      const int64_t cylinder = DB->getFirstLinkedId(door, 6);
      if (personCount == 0) {
        relations.push_back(TRelation{key, cylinder, door, 0, false});
        continue;
      }
      for (const int64_t person : *persons) relations.push_back(TRelation{key, cylinder, door, person, false});
    }
  }
  uiHooks().endWait();
}

// Computes a record's text on first request and returns its index from then on. Record 0 gets the
// empty text, cached like any other.
int32_t TRelationsList::textIndex(TColumn &column, int64_t record) {
  const auto found = column.textOfRecord.find(record);
  if (found != column.textOfRecord.end()) return found->second;
  std::string text;
  if (record != 0 && column.field) {
    TObjectsByClass ids{};
    ids[column.recordClass] = record;
    column.field->valueForIds(text, ids);
  }
  // Equal texts of different records share one index, so comparing rows is
  // comparing numbers.
  const auto [at, added] = column.indexOfText.emplace(text, int32_t(column.texts.size()));
  const int32_t index = at->second;
  if (added) {
    // The upper-cased copy has to be made before the text is moved away. Both vectors grow
    // together, so one index serves display and sorting.
    column.sortTexts.push_back(upperStr(text));
    column.texts.push_back(std::move(text));
  }
  column.textOfRecord.emplace(record, index);
  return index;
}

namespace {

struct TRowKeyHash {
  size_t operator()(const std::vector<int32_t> &key) const {
    size_t h = 1469598103934665603ull;
    for (const int32_t v : key) h = (h ^ size_t(uint32_t(v))) * 1099511628211ull;
    return h;
  }
};

}  // namespace

void TRelationsList::fill(uint8_t leading, std::vector<TRelationFieldList> &lists) {
  rows.clear();
  columns.clear();
  sortColumn = -1;
  leadingClass = leading;
  if (relations.empty() || leading == 0) return;
  uiHooks().beginWait(UnitVT100::phraseText(45), false);
  uiHooks().processMessages();

  std::vector<uint8_t> order;
  switch (leading) {
    case 4: order = {4, 5, 6, 3}; break;
    case 5: order = {5, 4, 6, 3}; break;
    case 6: order = {6, 3, 4, 5}; break;
    default: order = {3, 6, 4, 5}; break;
  }
  // Hands out a pointer into the caller's lists, so the changes made to the leading list below
  // stay visible to the caller.
  auto listOf = [&](uint8_t cls) -> TRelationFieldList * {
    for (TRelationFieldList &list : lists)
      if (list.recordClass == cls) return &list;
    return nullptr;
  };
  if (TRelationFieldList *lead = listOf(leading)) {
    lead->visible = true;
    if (!lead->ticked.empty() && std::find(lead->ticked.begin(), lead->ticked.end(), true) == lead->ticked.end())
      lead->ticked[0] = true;
  }
  for (size_t k = 0; k < order.size(); ++k) {
    const TRelationFieldList *list = listOf(order[k]);
    if (!list || (k > 0 && !list->visible)) continue;
    // The initial sort column is the first field of the first shown class after the leading one
    // that has that field ticked. With leading class 4, two ticked fields there and the first
    // field of class 5 ticked, it is 2.
    if (k > 0 && sortColumn < 0 && !list->ticked.empty() && list->ticked[0]) sortColumn = int32_t(columns.size());
    for (size_t i = 0; i < list->fields.size(); ++i) {
      if (!list->ticked[i]) continue;
      TColumn column;
      column.field = list->fields[i];
      column.recordClass = order[k];
      column.field->columnTitle(column.title);
      columns.push_back(std::move(column));
    }
  }
  if (columns.empty()) {
    uiHooks().endWait();
    return;
  }

  // The leading records by display text; their relations in list order.
  TItemList leaders;
  DB->getIdsOfClass(leading, &leaders);
  std::vector<std::pair<std::string, int64_t>> ordered;
  ordered.reserve(size_t(leaders.count()));
  std::string text;
  for (const int64_t id : leaders) {
    DB->getDisplayText(text, id);
    ordered.emplace_back(text, id);
  }
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  std::unordered_map<int64_t, std::vector<int32_t>> byGroup;
  for (size_t i = 0; i < relations.size(); ++i) {
    relations[i].placed = false;
    byGroup[relations[i].idOfClass(leading)].push_back(int32_t(i));
  }

  // Holds the rows already seen while the first column's text stays the same. If a key with one
  // door has three persons but no person column is shown, its three relations have equal texts and
  // become one row.
  std::unordered_set<std::vector<int32_t>, TRowKeyHash> run;
  int32_t runFirst = -1;
  std::vector<int32_t> key(columns.size());
  auto place = [&](int32_t index) {
    const TRelation &relation = relations[size_t(index)];
    for (size_t c = 0; c < columns.size(); ++c)
      key[c] = textIndex(columns[c], relation.idOfClass(columns[c].recordClass));
    if (key[0] != runFirst) {
      run.clear();
      runFirst = key[0];
    }
    if (!run.insert(key).second) return;
    rows.push_back(index);
  };
  int32_t polls = 0;
  for (const auto &[name, id] : ordered) {
    const auto group = byGroup.find(id);
    if (group == byGroup.end()) continue;
    for (const int32_t index : group->second) {
      if (++polls % 4096 == 0) uiHooks().processMessages();
      relations[size_t(index)].placed = true;
      place(index);
    }
  }
  // Relations without a leading record, or whose record is not among the leaders, follow at the
  // end in collected order.
  for (size_t i = 0; i < relations.size(); ++i)
    if (!relations[i].placed) place(int32_t(i));
  if (sortColumn > 0) sortByColumn(sortColumn);
  uiHooks().endWait();
}

// The row must exist; it is not checked here.
int64_t TRelationsList::groupKeyOfRow(int32_t row) const {
  return relations[size_t(rows[size_t(row)])].idOfClass(leadingClass);
}

// Returns a reference into the column's cache, valid until the columns are cleared or refilled.
// Positions outside the table give the shared empty string.
const std::string &TRelationsList::cellText(int32_t column, int32_t row) const {
  static const std::string empty;
  if (column < 0 || size_t(column) >= columns.size() || row < 0 || size_t(row) >= rows.size()) return empty;
  const TColumn &c = columns[size_t(column)];
  const auto found = c.textOfRecord.find(relations[size_t(rows[size_t(row)])].idOfClass(c.recordClass));
  return found == c.textOfRecord.end() ? empty : c.texts[size_t(found->second)];
}

// Sorts only inside each stretch of neighbouring rows with the same leading record, so the order
// of the groups stays. Column 0 is refused. The lookup of the sort text relies on fill having
// cached a text for every relation, including those dropped as duplicates.
void TRelationsList::sortByColumn(int32_t column) {
  if (column <= 0 || size_t(column) >= columns.size()) return;
  uiHooks().beginWait(UnitVT100::phraseText(45), false);
  const TColumn &c = columns[size_t(column)];
  auto sortText = [&](int32_t index) -> const std::string & {
    return c.sortTexts[size_t(c.textOfRecord.at(relations[size_t(index)].idOfClass(c.recordClass)))];
  };
  size_t from = 0;
  while (from < rows.size()) {
    const int64_t group = relations[size_t(rows[from])].idOfClass(leadingClass);
    size_t to = from + 1;
    while (to < rows.size() && relations[size_t(rows[to])].idOfClass(leadingClass) == group) ++to;
    // Stable, so rows with equal texts keep the order they had before, including that of an
    // earlier sort by another column.
    std::stable_sort(rows.begin() + long(from), rows.begin() + long(to),
                     [&](int32_t a, int32_t b) { return sortText(a) < sortText(b); });
    from = to;
  }
  uiHooks().endWait();
}

// The caller owns the table. Its header row is there even when there are no rows, and the data
// rows follow in their current sort order.
std::unique_ptr<TTable> TRelationsList::toTable() const {
  auto table = std::make_unique<TTable>();
  TTableRow *title = table->addRow();
  title->kind = rkHeader;
  for (size_t c = 0; c < columns.size(); ++c) title->setCellText(int32_t(c), columns[c].title);
  for (size_t r = 0; r < rows.size(); ++r) {
    TTableRow *row = table->addRow();
    for (size_t c = 0; c < columns.size(); ++c) row->setCellText(int32_t(c), cellText(int32_t(c), int32_t(r)));
  }
  return table;
}
