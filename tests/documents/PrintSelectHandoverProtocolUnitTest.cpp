#include "documents/PrintSelectHandoverProtocolUnit.h"

#include "base/DateUnit.h"
#include "documents/PrintSelectEinzelquittungUnit.h"
#include "handover/DoneTransfersUnit.h"
#include "exchange/ExcelUnit.h"
#include "handover/ItemTableOfAPersonUnit.h"
#include "platform/Files.h"
#include "tests/documents/DocumentsTestSupport.h"
#include "tests/handover/ShippedPhrasesSupport.h"

namespace fs = std::filesystem;

namespace {

class ReceiptsTest : public DocumentsTest {
 protected:
  // Issues the key to the holder; the done transfers of it.
  TDoneTransfersList *issueTo(int64_t holder, int64_t item) {
    TTransferOrder o = order(2, 1);
    o.keyId = item;
    o.destination = {owAPerson, holder};
    EXPECT_TRUE(o.execute());
    auto *done = new TDoneTransfersList();
    done->holderId = holder;
    done->action = 2;
    done->addFromOrder(&o);
    return done;
  }
  int64_t keyNamed(const std::string &name) {
    int64_t id = 0;
    change([&] {
      id = named(4, name);
      DB->setValue(id, "cnt", "5");
      DB->setValue(id, "total", "5");
      DB->link(id, cabinet, 4, 8);
      DB->setLinkValue(id, cabinet, "ct", "5");
    });
    return id;
  }
};

// The single receipt: one option (disabled without a holder name), the
// handler with what 20, rights first.
TEST_F(ReceiptsTest, TheSingleReceiptRunsItsHandler) {
  delete issueTo(person, key);
  auto held = holdings();
  TOwnerInfo *entry = TOwnerInfo::clone(held->entry(0));
  std::string caption;
  bool enabled = false;
  shell.onPrintSelect = [&](TPrintSelectFrame &f) {
    EXPECT_EQ(f.whatOptions.size(), 1u);
    caption = f.whatOptions[0].caption;
    enabled = f.whatOptions[0].enabled;
    EXPECT_FALSE(f.excelEnabled);
    EXPECT_EQ(f.order->dsKind, 4);
    EXPECT_EQ(f.order->transType, ttIssue);
    return f.closeQuery(1) ? 1 : 2;
  };
  EXPECT_TRUE(printEinzelquittung(entry, true, nullptr, false));
  EXPECT_EQ(caption, "Quittung zur Ausgabe an Anna");
  EXPECT_TRUE(enabled);
  ASSERT_EQ(shell.opened.size(), 1u);
  EXPECT_EQ(shell.afterPdfRuns, 1);
  EXPECT_NE(pdfText(shell.opened[0]).find("Anna"), std::string::npos);

  // A holder without a name: a disabled option, the handler still runs.
  change([&] { DB->setValue(person, "n", ""); });
  EXPECT_TRUE(printEinzelquittung(TOwnerInfo::clone(held->entry(0)), true, nullptr, false));
  EXPECT_EQ(caption, "Schlüsselquittung");
  EXPECT_FALSE(enabled);
  EXPECT_EQ(shell.opened.size(), 2u);

  // Without the right nothing but the refusal.
  userAuth->values[rightPrintAndExport] = rightNo;
  EXPECT_FALSE(printEinzelquittung(TOwnerInfo::clone(held->entry(0)), true, nullptr, false));
  EXPECT_EQ(shell.printSelectRuns, 2);

  TPrintOrder other;
  EXPECT_EQ(singleReceiptPrintWhat()->printWhatHandler(nullptr), rErr_Handled);
  EXPECT_EQ(singleReceiptPrintWhat()->printWhatHandler(&other), rErr);
}

// The receipt's option names what happened (from the phrase file, in each
// language), whatever the document's kind.
TEST_F(ReceiptsTest, TheReceiptsOptionNamesWhatHappened) {
  TShippedPhrases phrases;
  delete issueTo(person, key);
  auto held = holdings();
  std::string caption;
  shell.onPrintSelect = [&](TPrintSelectFrame &f) {
    caption = f.whatOptions.at(0).caption;
    return 2;
  };
  const struct {
    int32_t kind;
    const char *german, *english;
  } cases[] = {
      {2, "Quittung zur Ausgabe an Anna", "Receipt of issue to Anna"},
      {3, "Quittung zur Rücknahme von Anna", "Receipt of return from Anna"},
      {4, "Quittung zur Defektmeldung von Anna", "Receipt of defect report from Anna"},
      {5, "Quittung zur Verlustmeldung von Anna", "Receipt of loss reported by Anna"},
      {6, "Quittung zum Fund, verloren von Anna", "Receipt of a find, lost by Anna"},
      {1, "Schlüsselquittung für Anna", "Key receipt for Anna"},
  };
  for (uint8_t language : {lngGerman, lngEnglish}) {
    lngEnvironment->setLanguage(language, lngGerman);
    for (const auto &c : cases) {
      TOwnerInfo *entry = TOwnerInfo::clone(held->entry(0));
      entry->transferKind = c.kind;
      EXPECT_FALSE(printEinzelquittung(entry, true, nullptr, false));
      EXPECT_EQ(caption, language == lngGerman ? c.german : c.english) << c.kind;
    }
  }
}

// A receipt kept in the documents folder is named by its number and GUID:
// the holding it was made for finds it again, and erasing the person's
// receipts removes it.
TEST_F(ReceiptsTest, AKeptReceiptIsTheDocumentOfItsHolding) {
  installDocumentsReceiptServices();
  struct Uninstall {
    ~Uninstall() { receiptServices = nullptr; }
  } uninstall;
  TDoneTransfersList *done = issueTo(person, key);
  auto held = holdings();
  shell.onAfterPdf = [](TAfterPDFFrame &f) {
    f.keepClick();
    return f.modalResult;
  };
  ASSERT_TRUE(printEinzelquittung(TOwnerInfo::clone(held->entry(0)), true, done, true));
  const auto kept = filesIn(folder + "Documents");
  ASSERT_EQ(kept.size(), 1u);
  held = holdings();
  const TOwnerInfo *entry = held->entry(0);
  ASSERT_FALSE(entry->pdfGuid.empty());
  EXPECT_NE(kept[0].find(" #" + entry->documentNumber + " " + entry->pdfGuid + ".pdf"), std::string::npos)
      << kept[0];

  auto found = collectHoldingDocuments(person);
  ASSERT_NE(found, nullptr);
  ASSERT_EQ(found->count(), 1);
  EXPECT_EQ(fs::path(found->row(0)->getCellText(0)).filename().string(), kept[0]);
  EXPECT_TRUE(deleteHoldingDocuments(person));
  EXPECT_TRUE(filesIn(folder + "Documents").empty());
}

// A loan overview kept for two holdings is the document of both: erasing
// the person's receipts removes it once and succeeds.
TEST_F(ReceiptsTest, AnOverviewOfSeveralHoldingsIsErasedOnce) {
  installDocumentsReceiptServices();
  struct Uninstall {
    ~Uninstall() { receiptServices = nullptr; }
  } uninstall;
  delete issueTo(person, key);
  delete issueTo(person, keyNamed("Schlüssel B"));
  shell.onAfterPdf = [](TAfterPDFFrame &f) {
    f.keepClick();
    return f.modalResult;
  };
  ASSERT_TRUE(printHandoverProtocol(person, doneTransfersOfOwner(person, false), true, false));
  ASSERT_EQ(filesIn(folder + "Documents").size(), 1u);
  auto found = collectHoldingDocuments(person);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->count(), 2);
  EXPECT_TRUE(deleteHoldingDocuments(person));
  EXPECT_TRUE(filesIn(folder + "Documents").empty());
}

// The after-PDF window does not keep the program from printing again. Each
// window stays with its own document: "PDF löschen" in the first one,
// pressed after the second print, deletes the first document at once.
TEST_F(ReceiptsTest, APrintWhileTheAfterPdfWindowIsOpenLeavesTheWindowItsDocument) {
  delete issueTo(person, key);
  expectEachAfterPdfWindowDeletesItsOwnDocument(
      shell, [&] { printHandoverProtocol(person, doneTransfersOfOwner(person, false), true, false); });
}

// A return overview needs its done transfers (a preview does not).
TEST_F(ReceiptsTest, AReturnOverviewNeedsItsTransfers) {
  TSelWin_HandoverProtocol *win = handoverProtocolSelWin();
  TPrintOrder order;
  order.transType = ttReturnOverview;
  EXPECT_FALSE(win->printProtocolFor(person, &order, false, false));
  EXPECT_EQ(hooks.texts().back(), "Err #45a");
  order.outputKind = okPreview;
  order.templ.html = "<html><body><!list/></body></html>";
  EXPECT_TRUE(win->printProtocolFor(person, &order, false, false));
  EXPECT_EQ(order.transType, ttHandoverOverview);
  TPrintOrder wrong;
  wrong.transType = ttReturnOverview;
  wrong.setAttached(new TActionObject(), true);
  EXPECT_FALSE(win->printProtocolFor(person, &wrong, false, false));
  EXPECT_EQ(hooks.texts().back(), "Err #45b");
}

// The batch: three persons, two of them with equal "Nr" and name, make
// three files, each listing that person's own keys; one number for all.
TEST_F(ReceiptsTest, TheBatchWritesOneFilePerPersonWithItsOwnKeys) {
  int64_t twin1 = 0, twin2 = 0;
  change([&] {
    DB->setValue(person, "Nr", "7");
    twin1 = named(5, "Berg");
    twin2 = named(5, "Berg");
    DB->setValue(twin1, "Nr", "12/3");
    DB->setValue(twin2, "Nr", "12/3");
  });
  const int64_t keyA = keyNamed("Schlüssel A"), keyB = keyNamed("Schlüssel B");
  TDoneTransfersList *annasTransfers = issueTo(person, key);
  delete issueTo(twin1, keyA);
  delete issueTo(twin2, keyB);
  std::vector<int64_t> listed = {person, twin1, twin2};
  shell.listed = &listed;
  const fs::path target = tempDir / "Protokolle";
  fs::create_directories(target);
  shell.folderAnswers = {target.string()};
  hooks.answers = {mrOk};
  bool batchOffered = false;
  shell.onPrintSelect = [&](TPrintSelectFrame &f) {
    EXPECT_EQ(f.whatOptions.size(), 2u);
    batchOffered = f.whatOptions[1].enabled;
    f.checkWhatOption(1);
    f.wordChecked = true;
    f.pdfChecked = false;
    f.copyChoicesToOrder();
    return 1;  // confirmed without the close handler's Word check
  };
  EXPECT_TRUE(printHandoverProtocol(person, annasTransfers, true, false));
  EXPECT_TRUE(batchOffered);
  EXPECT_TRUE(hooks.saw("Excel/Word will be ignored"));
  const std::string today = packedDateToIsoStr(getTodayPacked());
  const auto files = filesIn(target);
  ASSERT_EQ(files, (std::vector<std::string>{today + " 12_3 Berg (2).pdf", today + " 12_3 Berg.pdf",
                                              today + " 7 Anna.pdf"}));
  const std::string anna = pdfText((target / files[2]).string());
  const std::string berg1 = pdfText((target / files[1]).string());
  const std::string berg2 = pdfText((target / files[0]).string());
  EXPECT_NE(anna.find("Haupt"), std::string::npos) << anna;
  EXPECT_EQ(anna.find("Schlüssel A"), std::string::npos) << anna;
  EXPECT_NE(berg1.find("Schlüssel A"), std::string::npos) << berg1;
  EXPECT_EQ(berg1.find("Schlüssel B"), std::string::npos) << berg1;
  EXPECT_NE(berg2.find("Schlüssel B"), std::string::npos) << berg2;
  EXPECT_EQ(shell.explored, std::vector<std::string>{target.string()});
  EXPECT_EQ(protocolFileNameOfPerson(person), "7 Anna");
}

TEST_F(ReceiptsTest, TheBatchStopsAfterTheCurrentPersonWhenCancelled) {
  int64_t second = 0;
  change([&] { second = named(5, "Zweite"); });
  std::vector<int64_t> listed = {person, second};
  shell.listed = &listed;
  shell.folderAnswers = {tempDir.string()};
  hooks.answers = {mrOk};
  hooks.cancelAfterPolls = 0;
  shell.onPrintSelect = [&](TPrintSelectFrame &f) {
    f.checkWhatOption(1);
    f.copyChoicesToOrder();
    return 1;
  };
  EXPECT_TRUE(printHandoverProtocol(person, new TDoneTransfersList(), true, true));
  int pdfs = 0;
  for (const auto &name : filesIn(tempDir))
    if (name.size() > 4 && name.substr(name.size() - 4) == ".pdf") ++pdfs;
  EXPECT_EQ(pdfs, 1);
  // A person id that is no person opens nothing.
  EXPECT_FALSE(printHandoverProtocol(key, nullptr, false, true));
  EXPECT_EQ(shell.printSelectRuns, 1);
}

TEST_F(ReceiptsTest, ThePersonsItemTableListsTheChosenFields) {
  delete issueTo(person, key);
  TItemTableOfAPerson table;
  table.fill(person, "1000001;1000004;1", true, false, false, true);
  ASSERT_EQ(table.count(), 2);
  EXPECT_EQ(table.row(0)->count(), 2);  // "1" names field 1 but does not show it
  EXPECT_EQ(table.row(1)->getCellText(0), "Haupt");
  EXPECT_EQ(table.row(1)->getCellText(1), "1");
  table.fill(0, "1000001", true, false, false, true);
  EXPECT_EQ(table.count(), 1);
  EXPECT_EQ(parseFieldList("1000002;1;100000I"), (std::vector<int32_t>{2, 18}));
}

// The protocol exported as a spreadsheet: the file is shown only when it
// was written. A failed export is told once, and neither a file never
// written nor an earlier file of that name is shown as its result.
TEST_F(ReceiptsTest, TheProtocolExportShowsOnlyAFileItWrote) {
  const std::string earlier = "an earlier export";
  const struct {
    const char *what;
    std::string file;
    bool earlierFile;
    bool failing;  // every rename fails
    bool written;
  } cases[] = {
      {"written", (tempDir / "protocol.xlsx").string(), false, false, true},
      {"into a folder that is not there", (tempDir / "no-such-folder/protocol.xlsx").string(), false, false, false},
      {"an earlier file that cannot be replaced", (tempDir / "kept.xlsx").string(), true, true, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TDoneTransfersList *transfers = issueTo(person, key);
    hooks.entries.clear();
    shell.shownInExplorer.clear();
    shell.afterPdfRuns = 0;
    shell.saveDialogAnswers = {c.file};
    shell.onPrintSelect = [](TPrintSelectFrame &f) {
      f.excelChecked = true;
      f.pdfChecked = false;
      return f.closeQuery(1) ? 1 : 2;
    };
    if (c.earlierFile) writeFileBytes(c.file, earlier);
    TFsFaultPlan plan;
    plan.failAt = 1;
    plan.persist = true;
    plan.steps = fsStepRename;
    if (c.failing) fsSetFaultPlan(&plan);
    printHandoverProtocol(person, transfers, true, false);
    fsSetFaultPlan(nullptr);
    EXPECT_EQ(shell.afterPdfRuns, 0);
    if (c.written) {
      EXPECT_EQ(shell.shownInExplorer, std::vector<std::string>{c.file});
      EXPECT_TRUE(hooks.texts().empty());
      TStringList lines;
      ASSERT_TRUE(readSpreadsheetToStrings(c.file, &lines));
      EXPECT_NE(lines.Text().find("Haupt"), std::string::npos) << lines.Text();
    } else {
      EXPECT_TRUE(shell.shownInExplorer.empty());
      EXPECT_EQ(hooks.texts().size(), 1u);
      if (c.earlierFile) EXPECT_EQ(readFileBytes(c.file), earlier);
      else EXPECT_FALSE(fs::exists(c.file));
    }
  }
}

}  // namespace
