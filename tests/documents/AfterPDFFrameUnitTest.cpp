#include "documents/AfterPDFFrameUnit.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "base/DateUnit.h"
#include "documents/PrintSelectEinzelquittungUnit.h"
#include "documents/SignPadUnit.h"
#include "handover/DoneTransfersUnit.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "tests/documents/DocumentsTestSupport.h"
#include "tests/handover/ShippedPhrasesSupport.h"
#include "tests/support/FailureSweep.h"

namespace fs = std::filesystem;

namespace {

class AfterPdfTest : public DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    const char *old = std::getenv("XDG_CONFIG_HOME");
    oldConfig_ = old ? old : "";
    setenv("XDG_CONFIG_HOME", (tempDir / "config").c_str(), 1);
    forgetSignaturePadPrograms();
    installDocumentsReceiptServices();
  }
  void TearDown() override {
    receiptServices = nullptr;
    forgetSignaturePadPrograms();
    setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
    DocumentsTest::TearDown();
  }
  // A temporary PDF of the order, as the rendering leaves it.
  void render(TPrintOrder &order, const std::string &text = "Quittung") {
    TResultRec result;
    ASSERT_EQ(renderPrintOrderToPdf(result, "<html><body><p>" + text + "</p></body></html>", &order), rOk);
  }
  std::string yearFolder() const { return folder + "Documents/" + std::to_string(packedYear(getTodayPacked())); }

 private:
  std::string oldConfig_;
};

TEST_F(AfterPdfTest, RenderingWritesATemporaryPdf) {
  TResultRec result;
  EXPECT_EQ(renderPrintOrderToPdf(result, "", nullptr), rEmptyString);
  EXPECT_EQ(renderPrintOrderToPdf(result, "<html/>", nullptr), rParametersErr);
  for (bool own : {false, true}) {
    SCOPED_TRACE(own);
    TPrintOrder order;
    order.ownRenderer = own;
    render(order, own ? "eigene Maschine" : "statt Werkzeug");
    EXPECT_TRUE(order.pdfIsTemporary);
    EXPECT_GT(order.pdfStamp.size, 0);
    EXPECT_NE(pdfText(order.pdfFile).find(own ? "eigene Maschine" : "statt Werkzeug"), std::string::npos);
  }
  TPrintOrder broken;
  broken.ownRenderer = true;
  EXPECT_EQ(renderPrintOrderToPdf(result, "<p>kein html</p>", &broken), rHtmlTagMissing);
  EXPECT_EQ(broken.pdfFile, "");
}

// An order that made a Word document before (the template editor's
// preview of a Word template without LibreOffice) makes its next PDF under
// a name of its own: a PDF never goes into a file named ".docx".
TEST_F(AfterPdfTest, APdfNeverTakesTheNameOfAnEarlierWordDocument) {
  for (bool own : {false, true}) {
    SCOPED_TRACE(own);
    TPrintOrder order;
    order.ownRenderer = own;
    const std::string docx = newInstanceTempFileName(".docx");
    writeFileBytes(docx, "PK");
    order.pdfFile = docx;
    order.pdfIsTemporary = true;
    render(order);
    EXPECT_EQ(fs::path(order.pdfFile).extension(), ".pdf");
    EXPECT_TRUE(order.pdfIsTemporary);
    EXPECT_NE(pdfText(order.pdfFile).find("Quittung"), std::string::npos);
    EXPECT_FALSE(fs::exists(docx));
  }
}

TEST_F(AfterPdfTest, AfterOutputOpensTheDocumentWithoutAPad) {
  TPrintOrder order;
  afterOutput(&order);
  EXPECT_TRUE(shell.opened.empty());
  order.fileType = ftPdf;
  order.signWithPad = true;
  render(order);
  afterOutput(&order);
  EXPECT_EQ(order.outputResult, orPdfOpened);
  EXPECT_EQ(shell.opened, std::vector<std::string>{order.pdfFile});
  order.fileType = ftWord;
  afterOutput(&order);
  EXPECT_EQ(order.outputResult, orWordOpened);
}

TEST_F(AfterPdfTest, ExportsAndPreviewsGetNoWindow) {
  TPrintOrder exported;
  exported.exportFile = tempPath("liste.xlsx").string();
  showAfterPdfFrame(&exported);
  EXPECT_EQ(exported.outputResult, orExportShown);
  EXPECT_EQ(shell.shownInExplorer, std::vector<std::string>{exported.exportFile});
  TPrintOrder preview;
  preview.outputKind = okPreview;
  render(preview);
  showAfterPdfFrame(&preview);
  EXPECT_EQ(shell.afterPdfRuns, 0);
  // A list's temporary PDF cannot be kept; the focus goes to delete.
  TPrintOrder list;
  list.transType = ttList;
  render(list);
  TAfterPDFFrame frame(&list);
  ASSERT_TRUE(frame.prepare());
  EXPECT_FALSE(frame.keepVisible);
  EXPECT_EQ(frame.copyToCaption, "Speichern unter ...");
  // A PDF that vanished is no document.
  fs::remove(list.pdfFile);
  EXPECT_FALSE(frame.prepare());
  EXPECT_EQ(list.pdfFile, "");
}

// A new document's message tells how to keep it only where the button for
// it is shown: a list's PDF cannot be kept.
TEST_F(AfterPdfTest, TheMessageNamesKeepingOnlyWhereItsButtonIsShown) {
  TShippedPhrases phrases;
  for (const uint8_t language : {lngGerman, lngEnglish}) {
    lngEnvironment->setLanguage(language, lngGerman);
    const std::string keep = translateText("PDF behalten", lngGerman).text;
    for (const int32_t kind : {ttList, int32_t(2)}) {
      SCOPED_TRACE(std::to_string(language) + " " + std::to_string(kind));
      TPrintOrder order;
      order.transType = kind;
      render(order);
      TAfterPDFFrame frame(&order);
      ASSERT_TRUE(frame.prepare());
      EXPECT_EQ(frame.keepVisible, kind != ttList);
      EXPECT_EQ(frame.message.rfind(getPhraseByIDCR(85), 0), 0u) << frame.message;
      EXPECT_EQ(frame.message.find("\"" + keep + "\"") != std::string::npos, frame.keepVisible) << frame.message;
    }
  }
}

// "Speichern unter ..." says where the copy went; cancelled, it says nothing.
TEST_F(AfterPdfTest, SavingACopyNamesTheFileWritten) {
  TPrintOrder order;
  order.transType = ttList;
  order.baseName = "Liste";
  render(order);
  TAfterPDFFrame frame(&order);
  ASSERT_TRUE(frame.prepare());
  EXPECT_FALSE(frame.copyToClick());
  EXPECT_TRUE(hooks.texts("message").empty());
  const std::string target = tempPath("Ablage/Liste 14.05.pdf").string();
  shell.saveDialogAnswers = {target};
  EXPECT_TRUE(frame.copyToClick());
  EXPECT_EQ(readFileBytes(target), readFileBytes(order.pdfFile));
  const auto messages = hooks.texts("message");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(target), std::string::npos) << messages[0];
}

// Two receipts kept within one minute get two files; the done transfers
// take over number, date and GUID.
TEST_F(AfterPdfTest, KeepingStoresTheDocumentUnderItsGuid) {
  TTransferOrder issue = order(2, 1);
  ASSERT_TRUE(issue.execute());
  auto *done = new TDoneTransfersList();
  done->holderId = person;
  done->action = 2;
  ASSERT_NE(done->addFromOrder(&issue), nullptr);

  std::vector<std::string> kept;
  for (int i = 0; i < 2; ++i) {
    TPrintOrder order;
    order.guid = i == 0 ? newGuid() : TGUID();  // the second names no GUID: one is made
    order.transType = ttIssue;
    order.getValuesSampler()->documentNumber = 1;
    if (i == 0) order.setAttached(done, true);
    render(order);
    const std::string temp = order.pdfFile;
    TAfterPDFFrame frame(&order);
    ASSERT_TRUE(frame.prepare());
    frame.keepClick();
    EXPECT_EQ(frame.modalResult, mrOk);
    EXPECT_FALSE(order.pdfIsTemporary);
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_FALSE(isNullGuid(order.guid));
    const std::string name = fs::path(order.pdfFile).filename().string();
    EXPECT_EQ(fs::path(order.pdfFile).parent_path().string(), yearFolder());
    int y, mo, d, h, mi, sec, ms;
    decodeDate(order.createdAt, y, mo, d);
    decodeTime(order.createdAt, h, mi, sec, ms);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d.%02d", y, mo, d, h, mi);
    EXPECT_EQ(name, std::string(stamp) + " #0001 " + guidToText(order.guid) + ".pdf");
    kept.push_back(order.pdfFile);
    if (i == 0) {
      auto entries = holdings();
      ASSERT_EQ(entries->count(), 1);
      EXPECT_EQ(entries->entry(0)->documentNumber, "0001");
      EXPECT_EQ(entries->entry(0)->pdfGuid, guidToText(order.guid));
    }
  }
  EXPECT_NE(kept[0], kept[1]);
  EXPECT_EQ(filesIn(yearFolder()).size(), 2u);

  // A document of the same name already there is never replaced.
  TPrintOrder again;
  again.guid = newGuid();
  again.createdAt = sysNow();
  again.getValuesSampler()->documentNumber = 1;
  TDateTime when = again.createdAt;
  TGUID guid = again.guid;
  std::string taken;
  makeDocumentFilePath(taken, "0001", "", when, guid, false);
  writeFileBytes(taken, "fremd");
  render(again);
  TAfterPDFFrame frame(&again);
  ASSERT_TRUE(frame.prepare());
  frame.keepClick();
  EXPECT_EQ(again.pdfFile, taken.substr(0, taken.size() - 4) + " (2).pdf");
  EXPECT_EQ(readFileBytes(taken), "fremd");
  // Nothing is kept in the sandbox.
  shell.sandbox = true;
  TPrintOrder sandboxed;
  render(sandboxed);
  TAfterPDFFrame refused(&sandboxed);
  ASSERT_TRUE(refused.prepare());
  refused.keepClick();
  EXPECT_EQ(refused.modalResult, 0);
  EXPECT_TRUE(sandboxed.pdfIsTemporary);
}

// Keeping a receipt copies the temporary PDF into the year's documents
// folder. A failure at any counted file step, once or from then on, leaves
// either the whole document kept under its name, or no document there, the
// temporary PDF still in place and the failure told with the name.
TEST_F(AfterPdfTest, KeepingFailingAtAnyFileStepLosesNoDocument) {
  std::unique_ptr<TPrintOrder> order;
  std::unique_ptr<TAfterPDFFrame> frame;
  std::string temp, pdf;
  std::vector<std::string> before;
  sweepFileFailures(
      fsStepWrite | fsStepFsync | fsStepRename | fsStepLink, 60,
      [&](int step) {
        frame.reset();
        order = std::make_unique<TPrintOrder>();
        order->guid = newGuid();
        order->transType = ttIssue;
        order->getValuesSampler()->documentNumber = step;
        render(*order);
        temp = order->pdfFile;
        pdf = readFileBytes(temp);
        before = filesIn(yearFolder());
        frame = std::make_unique<TAfterPDFFrame>(order.get());
        ASSERT_TRUE(frame->prepare());
        hooks.entries.clear();
      },
      [&] { frame->keepClick(); },
      [&] {
        if (frame->modalResult == mrOk) {
          EXPECT_FALSE(order->pdfIsTemporary);
          EXPECT_EQ(readFileBytes(order->pdfFile), pdf);
          EXPECT_EQ(filesIn(yearFolder()).size(), before.size() + 1);
        } else {
          EXPECT_TRUE(order->pdfIsTemporary);
          EXPECT_EQ(readFileBytes(temp), pdf);
          // Only a failed flush of the folder, after the copy took its name,
          // leaves the copy: whole, beside the temporary PDF.
          std::vector<std::string> added;
          for (const std::string &name : filesIn(yearFolder()))
            if (std::find(before.begin(), before.end(), name) == before.end()) added.push_back(name);
          EXPECT_LE(added.size(), 1u);
          for (const std::string &name : added) EXPECT_EQ(readFileBytes(yearFolder() + "/" + name), pdf) << name;
          ASSERT_EQ(hooks.texts().size(), 1u);
          EXPECT_NE(hooks.texts()[0].find(yearFolder()), std::string::npos) << hooks.texts()[0];
        }
      });
}

TEST_F(AfterPdfTest, RenamingKeepsTheGuid) {
  TPrintOrder order;
  order.guid = newGuid();
  render(order);
  TAfterPDFFrame keep(&order);
  ASSERT_TRUE(keep.prepare());
  keep.keepClick();
  TAfterPDFFrame frame(&order);
  ASSERT_TRUE(frame.prepare());
  EXPECT_TRUE(frame.namePanelVisible);
  EXPECT_EQ(frame.copyToCaption, "Kopieren nach ...");
  EXPECT_EQ(frame.fnText.find('{'), std::string::npos);
  frame.renameBegin();
  EXPECT_FALSE(frame.renameApply("a/b"));  // not a file name: still renaming
  EXPECT_TRUE(frame.renaming);
  EXPECT_EQ(hooks.texts().size(), 1u);
  EXPECT_TRUE(frame.renameApply("  Schlüssel Anna.pdf "));
  EXPECT_FALSE(frame.renaming);
  EXPECT_EQ(fs::path(order.pdfFile).filename().string(), "Schlüssel Anna " + guidToText(order.guid) + ".pdf");
  EXPECT_EQ(frame.fnText, "Schlüssel Anna.pdf");
  EXPECT_TRUE(fs::exists(order.pdfFile));
  // The file keeps its own extension, whatever dots the new name holds.
  const struct {
    const char *typed, *stored;
  } cases[] = {
      {"Beleg.version12", "Beleg.version12"},
      {"Quittung Meier 14.05", "Quittung Meier 14.05"},
      {"Protokoll v1.2", "Protokoll v1.2"},
      {"Protokoll v1.2.PDF", "Protokoll v1.2"},
      {"Liste.docx", "Liste.docx"},
  };
  for (const auto &c : cases) {
    frame.renameBegin();
    EXPECT_TRUE(frame.renameApply(c.typed));
    EXPECT_EQ(fs::path(order.pdfFile).filename().string(), std::string(c.stored) + " " + guidToText(order.guid) + ".pdf");
    EXPECT_EQ(frame.fnText, std::string(c.stored) + ".pdf");
    EXPECT_TRUE(fs::exists(order.pdfFile)) << c.typed;
  }
  EXPECT_EQ(renamedFileName("x.pdf", TGUID(), ".pdf"), "x.pdf");
  EXPECT_EQ(renamedFileName("Quittung 14.05", TGUID(), ".docx"), "Quittung 14.05.docx");
  EXPECT_EQ(removeGuidPart("2026 #1 {12345678-1234-1234-1234-123456789012} .pdf"), "2026 #1.pdf");
}

TEST_F(AfterPdfTest, DeletingAStoredOrSignedDocumentAsksFirst) {
  TPrintOrder order;
  order.guid = newGuid();
  render(order);
  TAfterPDFFrame keep(&order);
  ASSERT_TRUE(keep.prepare());
  keep.keepClick();
  const std::string stored = order.pdfFile;
  writeFileBytes(stored + ".out.pdf", "%PDF-signed");
  TAfterPDFFrame frame(&order);
  ASSERT_TRUE(frame.prepare());
  hooks.answers = {mrNo};
  frame.deleteClick();  // Escape on a kept receipt: asked, and No keeps it
  EXPECT_TRUE(fs::exists(stored));
  EXPECT_EQ(hooks.texts("question").size(), 1u);
  hooks.answers = {mrYes};
  frame.deleteClick();
  EXPECT_EQ(frame.modalResult, mrClose);
  EXPECT_FALSE(fs::exists(stored));
  EXPECT_FALSE(fs::exists(stored + ".out.pdf"));
  EXPECT_EQ(order.pdfFile, "");
  // An unchanged temporary document goes without a question.
  TPrintOrder temp;
  render(temp);
  TAfterPDFFrame quick(&temp);
  ASSERT_TRUE(quick.prepare());
  quick.deleteClick();
  EXPECT_EQ(hooks.texts("question").size(), 2u);
  EXPECT_EQ(quick.modalResult, mrClose);
}

// A signing program registered in the machine hive signs the PDF into
// ".out.pdf"; keeping an unsigned one asks first.
TEST_F(AfterPdfTest, APadProgramFromTheRegistrySignsThePdf) {
  const auto program = tempPath("signoSign2");
  writeFileBytes(program, "#!/bin/sh\ncp \"$1\" \"$1.out.pdf\"\n");
  chmod(program.c_str(), 0700);
  TRegistry reg(rhLocalMachine);
  ASSERT_TRUE(reg.openKey("\\SOFTWARE\\signotec\\signoSign2", true));
  ASSERT_TRUE(reg.writeString("", program.string()));
  reg.closeKey();
  EXPECT_TRUE(isSignaturePadInstalled());
  EXPECT_EQ(signaturePadFlags(4), spSignotec);
  EXPECT_EQ(signaturePadFlags(0), 0);

  TPrintOrder order;
  order.fileType = ftPdf;
  order.signWithPad = true;
  render(order);
  afterOutput(&order);
  EXPECT_EQ(order.outputResult, orPdfToPad);
  EXPECT_TRUE(shell.opened.empty());
  for (int i = 0; i < 200 && !fs::exists(order.pdfFile + ".out.pdf"); ++i) pauseMs(20);
  EXPECT_EQ(currentDocumentFile(&order), order.pdfFile + ".out.pdf");

  // Handed to the pad but not signed: keeping asks first.
  TPrintOrder unsigned_;
  unsigned_.fileType = ftPdf;
  render(unsigned_);
  unsigned_.outputResult = orPdfToPad;
  TAfterPDFFrame frame(&unsigned_);
  ASSERT_TRUE(frame.prepare());
  hooks.answers = {mrNo};
  frame.keepClick();
  EXPECT_EQ(frame.modalResult, 0);
  EXPECT_TRUE(unsigned_.pdfIsTemporary);
}

// A signature asked for with no pad program to take the PDF: it opens
// unsigned, and the person is told so; without the wish it opens silently.
TEST_F(AfterPdfTest, AnUnsignedDocumentAfterASignatureWasAskedForIsNamedSo) {
  for (bool asked : {false, true}) {
    SCOPED_TRACE(asked);
    hooks.entries.clear();
    shell.opened.clear();
    TPrintOrder order;
    order.fileType = ftPdf;
    order.signWithPad = asked;
    render(order);
    afterOutput(&order);
    EXPECT_EQ(order.outputResult, orPdfOpened);
    EXPECT_EQ(shell.opened, std::vector<std::string>{order.pdfFile});
    EXPECT_EQ(hooks.texts("message").size(), asked ? 1u : 0u);
  }
}

}  // namespace
