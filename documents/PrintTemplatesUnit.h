#pragma once
// User-made print templates, stored as records of class 69 (one per
// template, bound to a record kind and a transfer kind): reading and writing
// them, listing the ones that fit an order, and preparing the template part
// of a print order.
//
// Fields of a template record: "n" name, "dskind", "transtype" (integer
// texts, written once when the record is made), "html" (one comma-quoted
// item), "useWord" ("1" for a Word template), "WordFN" (a path inside the
// data folder as "*DataPath*" + rest), "MarginLeft" ... "MarginBottom"
// (whole millimetres 0..100; absent for the default).

#include <cstdint>
#include <string>
#include <vector>

#include "documents/PrintSettingsUnit.h"

inline constexpr uint8_t templateRecordClass = 69;

// Reads the record rec.id into rec (see the .cpp).
void readTemplateRecord(TTemplateDsRec &rec);
// Writes rec (a new record when rec.id is 0, whose id is given back); true
// when saved. A refused lock writes nothing.
bool saveTemplateRecord(TTemplateDsRec &rec);
// solution.ds.id = id, the record read and the solution prepared.
void loadTemplateChoice(TTemplateSolutionRec &solution, int64_t id);
// An empty template of the kinds (margins untouched).
void clearTemplateChoice(TTemplateDsRec &ds, uint8_t dsKind, int32_t transType);
// solution 1, useWord, wordFile (the "*DataPath*" prefix expanded) and html
// from the record.
void prepareTemplateSolution(TTemplateSolutionRec &solution);
// One entry of the template list: the name and the record (0 for none).
struct TTemplateListItem {
  std::string name;
  int64_t id = 0;
  bool operator==(const TTemplateListItem &other) const = default;
};
// The active templates of the kinds in ascending id order; one entry with
// phrase 214 and no record when there is none.
std::vector<TTemplateListItem> listTemplates(uint8_t dsKind, int32_t transType);

bool marginsEqual(const TPrintMargins &a, const TPrintMargins &b);
bool templatesEqual(const TTemplateDsRec &a, const TTemplateDsRec &b);
// Each number as a margin text: below 0 empty (the default applies), 100
// and above "100"; then defaults fill the empty ones.
void setMarginsFromNumbers(TPrintMargins &margins, int32_t top, int32_t right, int32_t bottom, int32_t left);
// A margin edit's text as a number: -1 when it is not a number.
int32_t marginEditNumber(const std::string &text);
