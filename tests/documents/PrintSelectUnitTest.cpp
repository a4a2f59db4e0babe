#include "documents/PrintSelectUnit.h"

#include <algorithm>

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
