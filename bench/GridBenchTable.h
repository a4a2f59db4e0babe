#pragma once
// The table both grid benchmarks work on: a header row and 50,000 rows of
// a text, an integer and a text with a tab.

#include <string>

#include "base/TableUnit.h"

constexpr int kGridBenchRows = 50000;

inline TTable *makeGridBenchTable() {
  auto *t = new TTable();
  t->fixedRowCount = 1;
  TTableRow *h = t->addRow();
  h->kind = rkHeader;
  h->setCellText(0, "Schlüssel");
  h->setCellText(1, "Nummer");
  h->setCellText(2, "Gebäude");
  for (int i = 0; i < kGridBenchRows; ++i) {
    TTableRow *r = t->addRow();
    r->setCellText(0, "Schlüssel " + std::to_string((i * 7919) % kGridBenchRows));
    r->getCell(1)->setInteger(i);
    r->setCellText(2, "Gebäude\t" + std::to_string(i % 97));
  }
  return t;
}
