#include "documents/PrintSelectUnit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/PgmSetUnit.h"
#include "base/TableUnit.h"
#include "documents/OutputQuittungUnit.h"
#include "documents/PrintTemplatesUnit.h"
#include "tests/documents/DocumentsTestSupport.h"

namespace {

class PrintSelectTest : public DocumentsTest {};

TEST_F(PrintSelectTest, WithoutWindowsNothingIsShown) {
  shell.windows = false;
  TPrintOrder order;
  EXPECT_EQ(createPrintSelectWindow(&order, true), nullptr);
  TTable table;
  table.setCellTextAt(0, 0, "x");
  printListTable(&table);
  EXPECT_EQ(shell.printSelectRuns, 0);
  EXPECT_TRUE(shell.opened.empty());
}

TEST_F(PrintSelectTest, ThePadFollowsTheSettingAndTheInstalledPrograms) {
  TPrintOrder order;
  shell.padsEnabled = false;
  EXPECT_FALSE(createPrintSelectWindow(&order, true)->signPadChecked);
  shell.padsEnabled = true;
  auto frame = createPrintSelectWindow(&order, true);
  EXPECT_TRUE(frame->signPadChecked);
  EXPECT_FALSE(createPrintSelectWindow(&order, false)->signPadChecked);
  frame->finishLayout();  // no pad program installed
  EXPECT_FALSE(frame->signPadChecked);
}

TEST_F(PrintSelectTest, ChoicesGoIntoTheOrder) {
  TPrintOrder order;
  order.dsKind = 4;
  order.transType = ttList;
  auto frame = createPrintSelectWindow(&order, true);
  TTableCols columns;
  columns.getCol(0)->caption = "Name";
  columns.getCol(1)->caption = "Anzahl";
  columns.getCol(1)->hidden = true;
  frame->addWhatOption("alle", 10, true, true, false);
  frame->addWhatOption("markierte", 11, true, true, true);
  frame->addWhatOption("Besitzer", 14, true, false, false);
  frame->setColumns(&columns);
  EXPECT_EQ(frame->fieldChecked, (std::vector<bool>{true, false}));
  EXPECT_TRUE(frame->fieldsVisible);
  frame->checkWhatOption(2);
  EXPECT_FALSE(frame->fieldsVisible);  // an option without fields hides the list
  frame->checkWhatOption(0);
  EXPECT_TRUE(frame->fieldsVisible);
  frame->fieldChecked = {false, true};
  frame->landscapeChecked = true;
  frame->signPadChecked = true;
  frame->excelChecked = true;
  frame->pdfChecked = false;
  shell.saveDialogAnswers = {""};
  EXPECT_FALSE(frame->closeQuery(1));  // the save dialog was cancelled: the window stays
  EXPECT_EQ(order.what, 10);
  EXPECT_TRUE(order.landscape);
  EXPECT_EQ(order.fileType, ftSpreadsheet);
  EXPECT_FALSE(order.signWithPad);  // only a PDF is signed
  EXPECT_TRUE(columns.col(0)->hidden);
  EXPECT_FALSE(columns.col(1)->hidden);
  shell.saveDialogAnswers = {tempPath("liste.xlsx").string()};
  EXPECT_TRUE(frame->closeQuery(1));
  EXPECT_EQ(order.exportFile, tempPath("liste.xlsx").string());
  EXPECT_TRUE(frame->closeQuery(2));  // cancel closes without asking

  // Word with an HTML template stays open with phrase 282.
  frame->excelChecked = false;
  frame->wordChecked = true;
  frame->fillTemplateCombo(0);
  frame->templateComboSelect();
  EXPECT_FALSE(order.templ.useWord);
  EXPECT_FALSE(frame->closeQuery(1));
  EXPECT_EQ(hooks.texts().size(), 1u);
  frame->wordChecked = false;
  frame->pdfChecked = true;
  frame->pdfRadioChange();
  EXPECT_TRUE(frame->landscapeEnabled);
  EXPECT_TRUE(frame->closeQuery(1));
  EXPECT_TRUE(order.signWithPad);
  EXPECT_EQ(order.exportFile, "");
}

// The main menu's export of a list proposes its file in the data folder, the
// folder its message names; other spreadsheets leave the folder to the dialog.
TEST_F(PrintSelectTest, AListExportedFromTheMenuIsProposedInTheDataFolder) {
  const std::string dataFolder = (tempDir / "Data").string() + "/";
  const std::string before = getPgmSet().dataFolder;
  getPgmSet().dataFolder = dataFolder;
  for (const bool fromMenu : {true, false}) {
    TPrintOrder order;
    order.transType = ttList;
    auto frame = createPrintSelectWindow(&order, false);
    if (fromMenu) {
      frame->preselectListExport();
      EXPECT_TRUE(frame->excelChecked);
      EXPECT_FALSE(frame->pdfChecked);
    } else {
      frame->excelChecked = true;
      frame->pdfChecked = false;
    }
    shell.exportProposals.clear();
    shell.saveDialogAnswers = {tempPath("liste.xlsx").string()};
    EXPECT_TRUE(frame->closeQuery(1));
    EXPECT_EQ(shell.exportProposals, std::vector<std::string>{fromMenu ? dataFolder : ""}) << fromMenu;
  }
  getPgmSet().dataFolder = before;
}

// The chosen template deleted in the editor: the window's list is read
// again, the deleted one is no longer offered, and confirming takes what
// the list shows.
TEST_F(PrintSelectTest, ATemplateDeletedInTheEditorIsNoLongerOffered) {
  TPrintOrder order;
  order.dsKind = 4;
  order.transType = ttIssue;
  std::vector<int64_t> ids;
  for (const char *name : {"Erste", "Zweite"}) {
    TTemplateDsRec rec;
    rec.name = name;
    rec.dsKind = 4;
    rec.transType = ttIssue;
    rec.html = "<html><body>" + std::string(name) + "</body></html>";
    ASSERT_TRUE(saveTemplateRecord(rec));
    ids.push_back(rec.id);
  }
  auto frame = createPrintSelectWindow(&order, true);
  frame->fillTemplateCombo(ids[1]);
  frame->finishLayout();
  ASSERT_EQ(order.templ.ds.id, ids[1]);
  shell.onEditor = [](THtmlEditorFrame &editor) {
    editor.deleteBtnClick();
    return editor.modalResult;
  };
  frame->templateEdBtnClick();
  EXPECT_FALSE(DB->isActive(ids[1]));
  EXPECT_EQ(frame->templates, (std::vector<TTemplateListItem>{{"Erste", ids[0]}}));
  EXPECT_EQ(frame->selectedTemplateId(), ids[0]);
  EXPECT_TRUE(frame->closeQuery(1));
  EXPECT_EQ(order.templ.ds.id, ids[0]);
  EXPECT_EQ(order.templ.ds.html, "<html><body>Erste</body></html>");
}

// A list frame's table through the window: rights first, then the PDF, the
// viewer and the after-PDF window.
TEST_F(PrintSelectTest, AListTableIsPrinted) {
  TTable table;
  table.title = "Besitzer";
  table.setCellTextAt(0, 0, "Schlüssel");
  table.setCellTextAt(1, 0, "Besitzer");
  table.row(0)->kind = rkHeader;
  table.setCellTextAt(0, 1, "Haupt");
  table.setCellTextAt(1, 1, "Anna & Co");
  shell.onPrintSelect = [](TPrintSelectFrame &f) {
    EXPECT_FALSE(f.excelEnabled);
    EXPECT_TRUE(f.landscapeChecked);
    EXPECT_EQ(f.order->transType, ttList);
    f.fieldChecked = {true, true};
    return f.closeQuery(1) ? 1 : 2;
  };
  printListTable(&table);
  ASSERT_EQ(shell.opened.size(), 1u);
  EXPECT_EQ(shell.afterPdfRuns, 1);
  const std::string text = pdfText(shell.opened[0]);
  EXPECT_NE(text.find("Anna & Co"), std::string::npos) << text;
  userAuth->values[rightPrintAndExport] = rightNo;
  printListTable(&table);
  EXPECT_EQ(shell.printSelectRuns, 1);
}

// The words pdftotext finds on the pages of a PDF, each with its box.
struct TPdfWord {
  std::string text;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0, pageWidth = 0, pageHeight = 0;
};
std::vector<TPdfWord> pdfWords(const std::string &pdf) {
  std::vector<TPdfWord> words;
  const std::string xhtml = runCommandText("pdftotext -bbox '" + pdf + "' - 2>/dev/null");
  double pageWidth = 0, pageHeight = 0;
  auto number = [&](size_t from, const char *name) {
    const size_t at = xhtml.find(std::string(name) + "=\"", from);
    return at == std::string::npos ? 0.0 : std::atof(xhtml.c_str() + at + std::strlen(name) + 2);
  };
  for (size_t at = 0; (at = xhtml.find('<', at)) != std::string::npos; ++at) {
    if (xhtml.compare(at, 6, "<page ") == 0) {
      pageWidth = number(at, "width");
      pageHeight = number(at, "height");
    } else if (xhtml.compare(at, 6, "<word ") == 0) {
      TPdfWord word{"", number(at, "xMin"), number(at, "yMin"), number(at, "xMax"), number(at, "yMax"), pageWidth,
                    pageHeight};
      const size_t open = xhtml.find('>', at) + 1;
      word.text = xhtml.substr(open, xhtml.find('<', open) - open);
      words.push_back(word);
    }
  }
  return words;
}

// A printed list keeps every cell, whatever its shape: more columns than the
// page holds, or a word wider than its column or the whole page. Each cell
// is found in the PDF's text (a word broken inside its cell reads whole once
// the line ends are taken out), and nothing stands past a page's edge.
TEST_F(PrintSelectTest, APrintedListKeepsEveryCellOnThePage) {
  struct Shape {
    const char *name;
    int32_t columns, rows;
    bool landscape;
    int32_t longColumn, longLength;  // one cell of the second row holds a word of that length (-1: none)
  };
  const Shape shapes[] = {
      {"25 short columns, landscape", 25, 3, true, -1, 0},
      {"4 columns and a 63-character word, portrait", 4, 3, false, 1, 63},
      {"14 columns and a 70-character word, landscape", 14, 3, true, 5, 70},
      {"a 156-character word alone, landscape", 1, 2, true, 0, 156},
      {"60 columns, portrait", 60, 4, false, -1, 0},
      {"30 columns over many pages, landscape", 30, 150, true, 2, 90},
  };
  for (const Shape &s : shapes) {
    SCOPED_TRACE(s.name);
    shell.opened.clear();
    TTable table;
    table.title = "Liste";
    std::vector<std::string> cells;
    for (int32_t r = 0; r < s.rows; ++r) {
      for (int32_t c = 0; c < s.columns; ++c) {
        char id[32];
        std::snprintf(id, sizeof id, r == 0 ? "Feld%02d" : "R%03dC%02d", r == 0 ? c : r, c);
        std::string text = id;
        if (r == 1 && c == s.longColumn) text += std::string(static_cast<size_t>(s.longLength) - text.size(), 'w');
        table.setCellTextAt(c, r, text);
        cells.push_back(text);
      }
      if (r == 0) table.row(0)->kind = rkHeader;
    }
    shell.onPrintSelect = [&](TPrintSelectFrame &f) {
      f.fieldChecked.assign(static_cast<size_t>(s.columns), true);
      f.landscapeChecked = s.landscape;
      return f.closeQuery(1) ? 1 : 2;
    };
    printListTable(&table);
    ASSERT_EQ(shell.opened.size(), 1u);
    std::string text;
    for (char c : runCommandText("pdftotext -raw '" + shell.opened[0] + "' - 2>/dev/null"))
      if (static_cast<unsigned char>(c) > 32) text += c;
    int32_t missing = 0;
    for (const std::string &cell : cells)
      if (text.find(cell) == std::string::npos && ++missing <= 3) ADD_FAILURE() << "missing: " << cell;
    EXPECT_EQ(missing, 0) << "of " << cells.size() << " cells";
    const std::vector<TPdfWord> words = pdfWords(shell.opened[0]);
    EXPECT_FALSE(words.empty());
    int32_t outside = 0;
    for (const TPdfWord &w : words)
      if (!(w.xMin >= 0 && w.yMin >= 0 && w.xMax <= w.pageWidth && w.yMax <= w.pageHeight) && ++outside <= 3)
        ADD_FAILURE() << w.text << " at " << w.xMin << ".." << w.xMax << " of " << w.pageWidth;
    EXPECT_EQ(outside, 0) << "words past the page's edge";
  }
}

// A list of many pages shows how far it is from the start of its wait panel
// on: its bar runs through the steps before the first page and then page
// by page to its end, and the window is kept alive meanwhile.
TEST_F(PrintSelectTest, ALongListReportsItsProgressFromTheStart) {
  struct TProgressHooks : TRecordingUiHooks {
    std::vector<long long> positions;
    long long maximum = 0;
    int pumpsWhileWaiting = 0;
    bool waiting = false;
    void beginWait(const std::string &text, bool canCancel) override {
      TRecordingUiHooks::beginWait(text, canCancel);
      waiting = true;
    }
    void endWait() override { waiting = false; }
    void processMessages() override {
      TRecordingUiHooks::processMessages();
      if (waiting) ++pumpsWhileWaiting;
    }
    void progress(const std::string &text, long long position, long long max) override {
      TRecordingUiHooks::progress(text, position, max);
      if (!waiting) return;
      positions.push_back(position);
      EXPECT_TRUE(maximum == 0 || maximum == max) << "one scale for the whole document";
      maximum = max;
    }
  } progressHooks;
  TTable table;
  table.title = "Schlüssel";
  table.setCellTextAt(0, 0, "Schlüssel");
  table.row(0)->kind = rkHeader;
  for (int32_t row = 1; row <= 600; ++row) table.setCellTextAt(0, row, "Schlüssel " + std::to_string(row));
  shell.onPrintSelect = [](TPrintSelectFrame &f) {
    f.fieldChecked = {true};
    return f.closeQuery(1) ? 1 : 2;
  };
  TUiHooks *before = setUiHooks(&progressHooks);
  printListTable(&table);
  setUiHooks(before);
  ASSERT_EQ(shell.opened.size(), 1u);
  ASSERT_GT(progressHooks.positions.size(), 10u) << "the steps and every page";
  EXPECT_EQ(progressHooks.positions.front(), 0);
  EXPECT_EQ(progressHooks.positions.back(), progressHooks.maximum);
  EXPECT_TRUE(std::is_sorted(progressHooks.positions.begin(), progressHooks.positions.end()));
  EXPECT_GE(progressHooks.pumpsWhileWaiting, int(progressHooks.positions.size()) - 1);
}

}  // namespace
