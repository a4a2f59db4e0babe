/*
 * Drives the template editor without a window: the tests set the frame's text fields directly,
 * call the handlers a user would trigger and look at the collected record, the order or the
 * recorded messages. A template is loaded with loadTemplate(0), turned into a record by
 * collectTemplate, and checked by closeQuery before the window may close. The fixture's order is
 * shared with the frame by pointer, so what the frame does to the order is visible in the test.
 * Questions are answered from hooks.answers, which must be filled before the call that asks.
 */
#include "documents/HtmlEditorFrameUnit.h"

#include "documents/OutputQuittungUnit.h"
#include "documents/PrintSelectEinzelquittungUnit.h"
#include "documents/PrintTemplatesUnit.h"
#include "tests/documents/DocumentsTestSupport.h"

namespace fs = std::filesystem;

namespace {

class TemplateEditorTest : public DocumentsTest {
 protected:
  TPrintOrder order;
  void SetUp() override {
    DocumentsTest::SetUp();
    order.dsKind = 4;
    order.transType = ttIssue;
  }
};

TEST_F(TemplateEditorTest, CompletenessAndMargins) {
  struct Case {
    std::string html;
    bool complete;
  };
  const std::vector<Case> cases = {
      {"<html><body></body></html>", true},
      {"</html><body></body>", false},  // no "<html"
      {"<HTML><BODY></BODY></HTML>", true},
      {"   ", false},
  };
  for (const Case &c : cases) EXPECT_EQ(htmlLooksComplete(c.html, true), c.complete) << c.html;
  // The single message belongs to the second case, the text that has content but lacks its opening
  // tag.
  EXPECT_EQ(hooks.texts().size(), 1u);  // blanks only: incomplete without a message
  // Two digits are the limit: 99 passes, while 100 and text that is no number do not.
  EXPECT_TRUE(marginEditIsInvalid("100"));
  EXPECT_TRUE(marginEditIsInvalid("x"));
  EXPECT_FALSE(marginEditIsInvalid("99"));

  THtmlEditorFrame frame(&order);
  frame.loadTemplate(0);
  EXPECT_EQ(frame.nameText, "Eigene Vorlage");
  EXPECT_FALSE(frame.wordMode);
  EXPECT_NE(frame.htmlText.find("<!person.name />"), std::string::npos);
  // One margin is too large, one negative and one empty. The record below keeps "100" as typed,
  // while the other two come out as ordinary values of 15 or 16.
  frame.marginLeft = "100";
  frame.marginTop = "-1";
  frame.marginRight = "";
  TTemplateDsRec rec;
  frame.collectTemplate(rec);
  EXPECT_EQ(rec.margins, (TPrintMargins{"100", "15", "16", "16"}));
  // The window is being closed with OK, so closeQuery checks the input. The fields are then
  // repaired one at a time, so that each refusal has one cause.
  int result = mrOk;
  frame.htmlText = "<body></body>";
  EXPECT_FALSE(frame.closeQuery(result));  // incomplete HTML keeps the window open
  frame.htmlText = "<html><body>x</body></html>";
  frame.nameText = " ";
  EXPECT_FALSE(frame.closeQuery(result));  // no name
  frame.nameText = "Meine";
  EXPECT_TRUE(frame.closeQuery(result));
  // The test sets modalResult itself, as no window is there to do it. After afterClose the order
  // carries a template with a database id, under which the stored margin can be read back.
  frame.modalResult = mrOk;
  frame.afterClose();
  ASSERT_GT(order.templ.ds.id, 0);
  EXPECT_EQ(value(order.templ.ds.id, "MarginLeft"), "100");
}

TEST_F(TemplateEditorTest, ClosingWithChangesAsks) {
  THtmlEditorFrame frame(&order);
  frame.loadTemplate(0);
  frame.nameText = "Geändert";
  int result = mrClose;
  // Answering No lets the window close and leaves the result at mrClose. Answering Yes further
  // down turns the same mrClose into mrOk and saves.
  hooks.answers = {mrNo};
  EXPECT_TRUE(frame.closeQuery(result));
  EXPECT_EQ(result, mrClose);
  EXPECT_EQ(hooks.texts("question").size(), 1u);
  hooks.answers = {mrYes};
  frame.editStamp = 5;
  EXPECT_TRUE(frame.closeQuery(result));
  EXPECT_EQ(result, mrOk);
  EXPECT_GT(frame.ds.id, 0);  // saved at once
  // Without the right nothing is saved.
  userAuth->values[rightConfigurePrints] = rightNo;
  TTemplateDsRec rec;
  frame.collectTemplate(rec);
  // The id is set to 0 so that a save would show: a stored record gets an id above 0, as the one
  // before did.
  rec.id = 0;
  frame.saveTemplate(rec);
  EXPECT_EQ(rec.id, 0);
}

TEST_F(TemplateEditorTest, TheWordFileState) {
  THtmlEditorFrame frame(&order);
  frame.loadTemplate(0);
  // An empty file name counts as "none", and there is no folder to show.
  frame.showWordFileState("");
  EXPECT_FALSE(frame.showFolderEnabled);
  EXPECT_TRUE(frame.filenameIsNone);
  const fs::path outside = tempDir / "anderswo" / "vorlage.docx";
  fs::create_directories(outside.parent_path());
  writeFileBytes(outside, "PK");
  // The data folder is pointed away from the file just written, so the file exists but lies
  // outside it. That is the case in which moving the file is offered.
  getPgmSet().dataFolder = folder + "Daten/";
  fs::create_directories(folder + "Daten");
  frame.showWordFileState(outside.string());
  EXPECT_TRUE(frame.moveFileEnabled);
  // A name below the data folder whose file is missing: nothing can be moved, yet the name still
  // counts as given.
  frame.showWordFileState("*DataPath*/fehlt.docx");
  EXPECT_FALSE(frame.moveFileEnabled);
  EXPECT_FALSE(frame.filenameIsNone);
  // In Word mode the record takes the file name and leaves the HTML empty, although a template
  // text was loaded before.
  frame.wordMode = true;
  frame.filenameText = outside.string();
  TTemplateDsRec rec;
  frame.collectTemplate(rec);
  EXPECT_EQ(rec.useWord, "1");
  EXPECT_EQ(rec.wordFileName, outside.string());
  EXPECT_EQ(rec.html, "");
}

// The preview prints the order with the unsaved template: no number drawn,
// no after-PDF window, the order's template back afterwards.
TEST_F(TemplateEditorTest, ThePreviewDrawsNoNumber) {
  TPrintWhat_forEinzelquittung *what = singleReceiptPrintWhat();
  order.what = whatSingleReceipt;
  order.fileType = ftPdf;
  // The lambda copies the pointer only, so the object behind it has to outlive the order's use of
  // the handler.
  order.printHandler = [what](TPrintOrder *o) { return what->printWhatHandler(o); };
  order.getValuesSampler();
  THtmlEditorFrame frame(&order);
  frame.loadTemplate(0);
  frame.htmlText = "<html><body>Nr <!doc.documentnumber/></body></html>";
  frame.previewBtnClick();
  // Exactly one file was opened, and its text shows zeros where a drawn number would stand.
  ASSERT_EQ(shell.opened.size(), 1u);
  EXPECT_NE(pdfText(shell.opened[0]).find("Nr 0000"), std::string::npos);
  EXPECT_EQ(shell.afterPdfRuns, 0);
  EXPECT_EQ(order.outputKind, okNormal);
  EXPECT_FALSE(order.marginsLoaded);
  EXPECT_TRUE(order.templ.html.empty());
}

}  // namespace
