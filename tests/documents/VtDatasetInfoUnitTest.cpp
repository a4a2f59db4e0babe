#include "documents/VtDatasetInfoUnit.h"

#include <algorithm>
#include <regex>

#include "base/DateUnit.h"
#include "base/ItemListUnit.h"
#include "base/TableUnit.h"
#include "documents/OutputQuittungUnit.h"
#include "exchange/ExcelUnit.h"
#include "platform/Files.h"
#include "platform/Spreadsheet.h"
#include "tests/documents/DocumentsTestSupport.h"

namespace {

// The words of a text, split at blanks, tabs and line breaks.
std::vector<std::string> splitWords(const std::string &text) {
  std::vector<std::string> words(1);
  for (char c : text) {
    if (static_cast<unsigned char>(c) <= 32) {
      if (!words.back().empty()) words.emplace_back();
    } else {
      words.back() += c;
    }
  }
  if (words.back().empty()) words.pop_back();
  return words;
}

class DatasetListTest : public DocumentsTest {
 protected:
  // Three keys, the second with markup characters in its name.
  void keys(TDsInfoList &list) {
    int64_t second = 0, third = 0;
    change([&] {
      second = named(4, "Keller <Süd> & Lager");
      third = named(4, "Dach");
    });
    TItemList ids;
    ids.add(key);
    ids.add(second);
    ids.add(third);
    EXPECT_TRUE(list.addFromItemList(&ids));
  }
  // A key list into a PDF through the shipped list template.
  static void asKeyListPdf(TPrintOrder &order) {
    order.dsKind = 4;
    order.transType = ttList;
    order.fileType = ftPdf;
    order.templ.ds.dsKind = 4;
    order.templ.ds.transType = ttList;
    solveTemplate(order.templ, true, true, true, true);
  }
};

TEST_F(DatasetListTest, TheTableHasAHeaderAndOneRowPerRecord) {
  TDsInfoList list;
  EXPECT_FALSE(list.addFromItemList(nullptr));
  TItemList ids;
  ids.add(key);
  ids.add(person);
  list.addFromItemList(&ids);
  EXPECT_FALSE(list.info(0)->selected);
  TTableCols columns;
  TTableCol *name = columns.getCol(0);
  name->name = "key.name";
  name->caption = "Schlüssel";
  TTableCol *number = columns.getCol(1);
  number->name = "key.cnt";
  number->caption = "Anzahl";
  number->rightAlign = true;
  std::unique_ptr<TTable> table(createRecordTable(&list, &columns));
  ASSERT_TRUE(table);
  ASSERT_EQ(table->count(), 3);
  EXPECT_EQ(table->row(0)->kind, rkHeader);
  EXPECT_EQ(table->row(0)->getCellText(0), "Schlüssel");
  EXPECT_TRUE(table->row(0)->cell(1)->rightAlign);
  EXPECT_EQ(table->row(1)->getCellText(0), "Haupt");
  // Every column hidden: rows without cells.
  name->hidden = number->hidden = true;
  table.reset(createRecordTable(&list, &columns));
  EXPECT_EQ(table->count(), 3);
  for (int32_t r = 0; r < 3; ++r) EXPECT_EQ(table->row(r)->count(), 0);
  EXPECT_EQ(createRecordTable(nullptr, &columns), nullptr);
  EXPECT_EQ(createRecordTable(&list, nullptr), nullptr);
}

// The keys page's key list as PDF and as a spreadsheet; nothing is written
// without the right to print lists.
TEST_F(DatasetListTest, AKeyListBecomesAPdfOrASpreadsheet) {
  TDsInfoList list;
  keys(list);
  TTableCols *columns = getKeyColumns();
  ASSERT_NE(columns, nullptr);
  TPrintOrder pdf;
  asKeyListPdf(pdf);
  EXPECT_EQ(pdf.templ.solution, tsDefaultHtml);
  ASSERT_TRUE(printDatasetList(&list, columns, &pdf, true));
  EXPECT_EQ(pdf.outputResult, orPdfOpened);
  EXPECT_EQ(shell.opened, std::vector<std::string>{pdf.pdfFile});
  const std::string text = pdfText(pdf.pdfFile);
  for (const char *name : {"Haupt", "Keller <Süd> & Lager", "Dach"}) EXPECT_NE(text.find(name), std::string::npos) << text;

  TPrintOrder xlsx;
  xlsx.exportFile = tempPath("Schluessel.xlsx").string();
  ASSERT_TRUE(printDatasetList(&list, columns, &xlsx, false));
  TStringList lines;
  ASSERT_TRUE(readSpreadsheetToStrings(xlsx.exportFile, &lines));
  EXPECT_NE(lines.Text().find("Keller <Süd> & Lager"), std::string::npos) << lines.Text();
  EXPECT_EQ(xlsx.sampler(), nullptr);  // no template, no placeholders

  userAuth->values[rightPrintAndExport] = rightNo;
  TPrintOrder refused;
  refused.exportFile = tempPath("verboten.xlsx").string();
  EXPECT_FALSE(printDatasetList(&list, columns, &refused, false));
  EXPECT_FALSE(std::filesystem::exists(refused.exportFile));
}

// The list goes out as given: one row per record in list order, the
// visible columns in their order, each cell the record's text as the list
// shows it, whatever it holds, into each kind of file; an empty list is the
// header alone.
TEST_F(DatasetListTest, EveryFileHoldsTheListAsGiven) {
  // A remark shows as one line; the long one makes a row taller than a page.
  std::string longRemark, tallRemark, tallShown;
  for (int i = 0; i < 3000; ++i) longRemark += "Wort" + std::to_string(i) + " ";
  longRemark.pop_back();
  for (int i = 0; i < 150; ++i) {
    tallRemark += "Zeile" + std::to_string(i) + "\n";
    tallShown += "Zeile" + std::to_string(i) + " ";
  }
  tallShown.pop_back();
  const struct {
    const char *name, *remark, *shown;
  } records[] = {
      {"Ölraum Süd", "Schlüssel für Größe", "Schlüssel für Größe"},
      {"Tür \"Nord\"; West, Ost", "a\tb", "a\tb"},
      {"Keller <1> & 'Lager'", "erste\r\nzweite\nletzte", "erste zweite letzte"},
      {"  Blanks  ", "=SUMME(A1)", "=SUMME(A1)"},
      {"Lang", longRemark.c_str(), longRemark.c_str()},
      {"Hoch", tallRemark.c_str(), tallShown.c_str()},
  };
  std::vector<int64_t> ids;
  change([&] {
    for (const auto &r : records) {
      ids.push_back(named(4, r.name));
      DB->setValue(ids.back(), "r", r.remark);
    }
  });
  TTableCols *columns = getKeyColumns();
  ASSERT_NE(columns, nullptr);
  std::vector<bool> saved;
  for (int32_t c = 0; c < columns->count(); ++c) {
    saved.push_back(columns->col(c)->hidden);
    columns->col(c)->hidden = columns->col(c)->name != "key.name" && columns->col(c)->name != "key.remark";
  }
  // The remark column comes first in this choice.
  const int32_t remarkAt = [&] {
    for (int32_t c = 0; c < columns->count(); ++c)
      if (columns->col(c)->name == "key.remark") return c;
    return -1;
  }();
  ASSERT_GE(remarkAt, 0);
  columns->exchangeCols(0, remarkAt);
  const std::vector<std::string> header = {columns->findColByName("key.remark")->caption,
                                           columns->findColByName("key.name")->caption};
  // The orders the list may have: as made, reversed, one record, none.
  const std::vector<std::vector<size_t>> orders = {{0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}, {2}, {}};
  int file = 0;
  for (const auto &order : orders) {
    TItemList items;
    std::vector<std::vector<std::string>> expected = {header};
    for (size_t i : order) {
      items.add(ids[i]);
      expected.push_back({records[i].shown, records[i].name});
    }
    TDsInfoList list;
    list.addFromItemList(&items);
    const std::string what = std::to_string(order.size()) + " records";
    for (const char *extension : {".csv", ".xlsx"}) {
      TPrintOrder sheet;
      sheet.exportFile = tempPath("liste" + std::to_string(++file) + extension).string();
      ASSERT_TRUE(printDatasetList(&list, columns, &sheet, false)) << what << extension;
      TReadExcel reader;
      ASSERT_TRUE(reader.readFile(sheet.exportFile)) << what << extension;
      ASSERT_NE(reader.worksheet, nullptr);
      // The cells as stored (the table and grid steps of import clean them).
      std::vector<std::vector<std::string>> cells;
      for (const TSheetRow &row : reader.worksheet->rows()) {
        cells.resize(row.row + 1);
        for (const TSheetCell &cell : row.cells) {
          cells[row.row].resize(std::max<size_t>(cells[row.row].size(), cell.col + 1));
          cells[row.row][cell.col] = cell.text;
        }
      }
      EXPECT_EQ(cells, expected) << what << extension;
    }
    TPrintOrder pdf;
    asKeyListPdf(pdf);
    const std::string title = "Liste \"A&B\" <Süd>";
    pdf.getValuesSampler()->title = title;
    ASSERT_TRUE(printDatasetList(&list, columns, &pdf, false)) << what;
    // Every cell's words, rows in list order, nothing lost at a page break
    // (the cells of one row share their lines, so only rows are ordered);
    // each page numbered of all pages.
    const std::string text = pdfText(pdf.pdfFile);
    size_t rowStart = 0;
    for (const auto &row : expected) {
      size_t rowEnd = rowStart;
      for (const std::string &cell : row) {
        size_t at = rowStart;
        for (const std::string &word : splitWords(cell)) {
          const size_t found = text.find(word, at);
          ASSERT_NE(found, std::string::npos) << what << ": " << word << " after " << at << " in\n" << text;
          at = found + word.size();
        }
        rowEnd = std::max(rowEnd, at);
      }
      rowStart = rowEnd;
    }
    const int32_t pages = std::stoi(runCommandText("pdfinfo '" + pdf.pdfFile + "' | sed -n 's/^Pages: *//p'"));
    EXPECT_EQ(pages > 1, order.size() > 1) << what;
    for (int32_t page = 1; page <= pages; ++page)
      EXPECT_NE(text.find(std::to_string(page) + "/" + std::to_string(pages)), std::string::npos) << what << page;
    // The header of every page: the title as given and today's date; the
    // title heads the first page too.
    const auto count = [&](const std::string &word) {
      int32_t n = 0;
      for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
      return n;
    };
    EXPECT_EQ(count(title), pages + 1) << what << "\n" << text.substr(0, 200);
    EXPECT_EQ(count(formatPackedDate(getTodayPacked())), pages) << what;
  }
  columns->exchangeCols(0, remarkAt);
  for (int32_t c = 0; c < columns->count(); ++c) columns->col(c)->hidden = saved[size_t(c)];
}

// A write that fails at any counted step of any file kind says so, and
// leaves no file behind as if it were the list: an earlier file of the name
// stays as it was, else there is none.
TEST_F(DatasetListTest, AFailedWriteLeavesNoHalfFile) {
  TDsInfoList list;
  keys(list);
  TTableCols *columns = getKeyColumns();
  ASSERT_NE(columns, nullptr);
  const std::string earlier = "an earlier list";
  auto print = [&](const std::string &kind, const std::string &file, TPrintOrder &order) {
    if (kind == "pdf") {
      asKeyListPdf(order);
      order.pdfFile = file;
    } else {
      order.exportFile = file;
    }
    return printDatasetList(&list, columns, &order, false);
  };
  // A file as the list it holds. xlsx and PDF files also carry the second
  // they were written, so two whole writes of one list may differ there: an
  // xlsx file is compared by its cells when it reads as a workbook, a PDF
  // without its creation date, anything else (a half file, an earlier file)
  // by its bytes.
  const auto listOf = [](const std::string &kind, const std::string &path) {
    const std::string bytes = readFileBytes(path);
    TStringList lines;
    if (kind == "xlsx" && bytes.rfind("PK", 0) == 0 && readSpreadsheetToStrings(path, &lines))
      return "cells:\n" + lines.Text();
    if (kind == "pdf") return std::regex_replace(bytes, std::regex("/CreationDate \\([^)]*\\)"), "/CreationDate ()");
    return bytes;
  };
  for (const char *kind : {"csv", "xlsx", "pdf"}) {
    for (const bool earlierFile : {false, true}) {
      // The counted calls of a good write, then each of them failing.
      TFsFaultPlan counting;
      counting.steps = fsStepWrite | fsStepFsync | fsStepRename | fsStepLink;
      fsSetFaultPlan(&counting);
      TPrintOrder good;
      const bool written = print(kind, tempPath(std::string("good.") + kind).string(), good);
      fsSetFaultPlan(nullptr);
      ASSERT_TRUE(written) << kind;
      ASSERT_GT(counting.count, 0) << kind;
      for (int failAt = 1; failAt <= counting.count; ++failAt) {
        for (const bool persist : {false, true}) {
          const std::string what = std::string(kind) + " failing at " + std::to_string(failAt) +
                                   (persist ? " and on" : "") + (earlierFile ? ", an earlier file" : "");
          const std::string file =
              tempPath("list-" + std::to_string(failAt) + (persist ? "p" : "") + (earlierFile ? "e." : ".") + kind)
                  .string();
          if (earlierFile) writeFileBytes(file, earlier);
          TFsFaultPlan plan = counting;
          plan.count = plan.hits = 0;
          plan.failAt = failAt;
          plan.persist = persist;
          fsSetFaultPlan(&plan);
          TPrintOrder order;
          const bool ok = print(kind, file, order);
          fsSetFaultPlan(nullptr);
          if (plan.hits == 0) continue;
          // Told or not, the file is the whole list, or what was there
          // before (a failure once the new file is in place is told too).
          const bool there = std::filesystem::exists(file);
          const std::string bytes = there ? listOf(kind, file) : std::string();
          const std::string whole = listOf(kind, good.exportFile.empty() ? good.pdfFile : good.exportFile);
          if (ok) EXPECT_EQ(bytes, whole) << what;
          else if (bytes != whole) {
            if (earlierFile) EXPECT_EQ(bytes, earlier) << what;
            else EXPECT_FALSE(there) << what;
          }
          for (const auto &left : std::filesystem::directory_iterator(tempDir))
            EXPECT_EQ(left.path().filename().string().find(".tmp"), std::string::npos) << what << ": " << left.path();
        }
      }
    }
  }
}

// However many rows, each of them once on a page, and each page numbered
// of all: the row counts around a full page (31 rows of one line here) put
// the last row at a page's end, alone on a page, or just after a break.
TEST_F(DatasetListTest, EveryRowIsPrintedOnceWhateverItsPage) {
  std::vector<int64_t> ids;
  change([&] {
    for (int i = 0; i < 64; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "Reihe%03d", i);
      ids.push_back(named(4, name));
    }
  });
  TTableCols *columns = getKeyColumns();
  std::vector<bool> saved;
  for (int32_t c = 0; c < columns->count(); ++c) {
    saved.push_back(columns->col(c)->hidden);
    columns->col(c)->hidden = columns->col(c)->name != "key.name";
  }
  int32_t lastPages = 0;
  for (const size_t rows : {1, 30, 31, 32, 33, 62, 63, 64}) {
    TItemList items;
    for (size_t i = 0; i < rows; ++i) items.add(ids[i]);
    TDsInfoList list;
    list.addFromItemList(&items);
    TPrintOrder pdf;
    asKeyListPdf(pdf);
    ASSERT_TRUE(printDatasetList(&list, columns, &pdf, false)) << rows;
    const std::string text = pdfText(pdf.pdfFile);
    size_t at = 0;
    for (size_t i = 0; i < rows; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "Reihe%03d", int(i));
      const size_t found = text.find(name, at);
      ASSERT_NE(found, std::string::npos) << rows << " rows: " << name << "\n" << text;
      EXPECT_EQ(text.find(name, found + 1), std::string::npos) << rows << " rows: " << name << " twice";
      at = found;
    }
    const int32_t pages = std::stoi(runCommandText("pdfinfo '" + pdf.pdfFile + "' | sed -n 's/^Pages: *//p'"));
    EXPECT_GE(pages, lastPages) << rows;
    lastPages = pages;
    for (int32_t page = 1; page <= pages; ++page)
      EXPECT_NE(text.find(std::to_string(page) + "/" + std::to_string(pages)), std::string::npos) << rows << " rows";
  }
  EXPECT_GE(lastPages, 3);
  for (int32_t c = 0; c < columns->count(); ++c) columns->col(c)->hidden = saved[size_t(c)];
}

// A long key list keeps its wait panel's bar moving from the start on: while
// the record table is made, while the document's tree is laid out, up to
// its end, on one scale, with no long stand-still between two steps.
TEST_F(DatasetListTest, ALongPrintedListMovesItsBarThroughEveryStep) {
  TPrintOrder pdf;
  asKeyListPdf(pdf);
  struct TBarHooks : TRecordingUiHooks {
    const TPrintOrder *order = nullptr;
    std::vector<long long> positions;
    long long maximum = 0;
    int whileTableIsMade = 0;  // before the table goes to the document
    void progress(const std::string &text, long long position, long long max) override {
      TRecordingUiHooks::progress(text, position, max);
      positions.push_back(position);
      whileTableIsMade += !order->sampler() || !order->sampler()->data;
      EXPECT_TRUE(maximum == 0 || maximum == max) << "one scale for the whole list";
      maximum = max;
    }
  } bar;
  TItemList ids;
  change([&] {
    for (int i = 0; i < 3000; ++i) ids.add(named(4, "Schlüssel " + std::to_string(i)));
  });
  TDsInfoList list;
  list.addFromItemList(&ids);
  bar.order = &pdf;
  TUiHooks *before = setUiHooks(&bar);
  const bool printed = printDatasetList(&list, getKeyColumns(), &pdf, false);
  setUiHooks(before);
  ASSERT_TRUE(printed);
  ASSERT_GT(bar.positions.size(), 20u);
  EXPECT_EQ(bar.positions.front(), 0);
  EXPECT_EQ(bar.positions.back(), bar.maximum);
  EXPECT_TRUE(std::is_sorted(bar.positions.begin(), bar.positions.end()));
  EXPECT_GE(bar.whileTableIsMade, 3);
  for (size_t i = 1; i < bar.positions.size(); ++i)
    EXPECT_LE(bar.positions[i] - bar.positions[i - 1], bar.maximum / 10)
        << "step " << i << " of " << bar.positions.size();
}

TEST_F(DatasetListTest, TheCallerKeepsTheTable) {
  TTable table;
  table.setCellTextAt(0, 0, "Zelle");
  TPrintOrder order;
  order.templ.html = "<html><body><!list/></body></html>";
  ASSERT_TRUE(outputTableForPrintOrder(&table, &order, false));
  EXPECT_EQ(order.sampler()->data, nullptr);
  EXPECT_EQ(table.row(0)->getCellText(0), "Zelle");
  EXPECT_FALSE(printDatasetList(nullptr, nullptr, nullptr, false));
}

}  // namespace
