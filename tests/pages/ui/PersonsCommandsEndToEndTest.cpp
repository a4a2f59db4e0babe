// The persons page's commands that reach other windows, end to end in the
// program's main window on a fresh data folder: the issue of the key the
// Keys page shows, the handover page sending the user to pick the receiver
// and getting the picked person back, the deadline editor of a holding, the
// linked files of a holding (the window opening on the handover's file),
// the main menu's link to another database, and the extended search's hit
// shown on the page.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <tuple>

#include "base/TableUnit.h"
#include "data/HolderUnit.h"
#include "data/MiniDBUnit.h"
#include "documents/ui/DocumentsServicesUi.h"
#include "handover/FrameTransferUnit.h"
#include "handover/ui/FrameTransferUnitUi.h"
#include "handover/ui/FristEdUnitUi.h"
#include "handover/ui/HandoverShellUi.h"
#include "pages/ui/FrameKeysUnitUi.h"
#include "pages/ui/FramePersonsUnitUi.h"
#include "shell/MainMenuUnit.h"
#include "shell/ui/GridHelpers.h"
#include "shell/ui/TableGridUnit.h"
#include "tests/support/DataFolderFixture.h"
#include "tests/support/ui/ProgramWindowRun.h"
#include "tests/support/ui/TopFrameRunner.h"
#include "tests/tools/ui/SearchToolsTestSupport.h"
#include "tools/ExtraDbLinkUnit.h"
#include "tools/LinkedFilesFrameUnit.h"
#include "tools/LinkedFilesStore.h"
#include "tools/ui/ExtraDbLinkUnitUi.h"
#include "tools/ui/LinkedFilesFrameUnitUi.h"
#include "tools/ui/SeekUnitUi.h"
#include "tools/ui/ToolsWindowsUi.h"

namespace {

// Runs body on the modal dialog of that type once its loop runs.
template <class Dialog>
void onModal(std::function<void(Dialog *)> body) {
  auto *timer = new QTimer();
  QObject::connect(timer, &QTimer::timeout, [timer, body] {
    auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    body(dialog);
  });
  timer->start(10);
}

std::string pickedFile;
bool pickFile(const std::string &, std::string &chosen) {
  chosen = pickedFile;
  return true;
}

class PersonsCommandsEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run = std::make_unique<TProgramWindowRun>("vaultra-persons-cmds-");
    pageFactories[tabPersons] = createFramePersons;
    pageFactories[tabKeys] = createFrameKeys;
    installHandoverWindows();
    installToolsWindows(nullptr);
    mainWindowInstallers = {installDocuments};
    ASSERT_TRUE(run->open());
    run->login();
    ASSERT_TRUE(loggedIn);

    std::tie(key, cabinet) = newKeyInCabinet(*DB, "Haupt", 3, "Schrank A");

    showPage(tabPersons, true);
    QApplication::processEvents();
    page = dynamic_cast<TFramePersons *>(FramePersons);
    ASSERT_NE(page, nullptr);
    greta = newPerson("Greta");
    hans = newPerson("Hans");
    showPage(tabTransfer, true);
    transfer = dynamic_cast<TFrameTransfer *>(FrameTransfer);
    ASSERT_NE(transfer, nullptr);
  }
  void TearDown() override {
    linkedFileDialog = nullptr;
    delete extraDbLinkForm.data();
    delete findForm.data();
    run.reset();
    personPickForTransfer = false;
  }

  int64_t newPerson(const char *name) {
    page->NewBtn->click();
    page->NameEd->setText(name);
    page->SaveBtn->click();
    QApplication::processEvents();
    return page->currentId();
  }
  // "Ausführen" without a receipt.
  void apply() {
    transfer->findChild<QCheckBox *>("ReceiptCheck")->setChecked(false);
    transfer->findChild<QCheckBox *>("OverviewCheck")->setChecked(false);
    transfer->findChild<QPushButton *>("TransferApplyBtn")->click();
    QApplication::processEvents();
  }
  // Greta holds one copy of the key; her page shows it selected.
  void issueToGreta() {
    TFrameTransferPage::THoldingValues values;
    values.holderId = greta;
    ASSERT_EQ(transfer->prepareTransfer(2, key, values), 1);
    apply();
    ASSERT_FALSE(transferPage().isOpen());
    showPage(tabPersons, true);
    page->showItem(greta);
    ASSERT_EQ(page->holdingsTable->count(), 2);
    selectGridRow(page->KeysGrid, 1);
    page->KeysGridClick();
  }

  std::unique_ptr<TProgramWindowRun> run;
  TFramePersons *page = nullptr;
  TFrameTransfer *transfer = nullptr;
  int64_t key = 0, cabinet = 0, greta = 0, hans = 0;
};

TEST_F(PersonsCommandsEndToEndTest, IssueTheKeysPageKeyAndPickTheReceiverForTheHandoverPage) {
  // Without a key on the Keys page the issue entry is off.
  showPage(tabPersons, true);
  page->showItem(greta);
  page->IssuePopupPopup();
  EXPECT_FALSE(page->IssueKey1->isEnabled());

  // The Keys page shows the key: the entry names it and hands it to Greta.
  showPage(tabKeys, true);
  ASSERT_TRUE(FrameKeys->selectAndShowKey(key));
  showPage(tabPersons, true);
  QApplication::processEvents();
  page->IssuePopupPopup();
  ASSERT_TRUE(page->IssueKey1->isEnabled());
  EXPECT_NE(page->IssueKey1->text().indexOf("Haupt"), -1) << page->IssueKey1->text().toStdString();
  page->IssueKey1->trigger();
  QApplication::processEvents();
  ASSERT_TRUE(transferPage().isOpen());
  EXPECT_EQ(transferPage().action(), 2);
  EXPECT_EQ(transferPage().order->destination.id, greta);

  // "..." beside the receiver sends the user to the persons page, which
  // offers "Übergabe" for the person shown and returns Hans.
  auto *pick = transfer->findChild<QPushButton *>("TransferGoNewOwnerBtn");
  ASSERT_TRUE(pick->isEnabled());
  pick->click();
  QApplication::processEvents();
  EXPECT_TRUE(personPickForTransfer);
  EXPECT_TRUE(page->isVisible());
  EXPECT_TRUE(page->TransferBtn->isVisible());
  grabTo(page, "persons-pick-for-handover");
  ASSERT_TRUE(page->selectItem(hans));
  EXPECT_TRUE(page->TransferBtn->isVisible());
  page->TransferBtn->click();
  QApplication::processEvents();
  EXPECT_TRUE(transfer->isVisible());
  EXPECT_EQ(transferPage().order->destination.id, hans);
  EXPECT_FALSE(personPickForTransfer);
  EXPECT_FALSE(page->TransferBtn->isVisible());

  // Going back by the tab instead of the button takes the person over too.
  pick->click();
  ASSERT_TRUE(page->selectItem(greta));
  showPage(tabTransfer, true);
  QApplication::processEvents();
  EXPECT_EQ(transferPage().order->destination.id, greta);
  EXPECT_FALSE(personPickForTransfer);

  // The issue runs: Greta's grid shows the key.
  apply();
  EXPECT_FALSE(transferPage().isOpen());
  showPage(tabPersons, true);
  page->showItem(greta);
  EXPECT_EQ(page->holdingsTable->count(), 2);
}

TEST_F(PersonsCommandsEndToEndTest, DetailsOfAHoldingGoThroughTheDeadlineEditor) {
  issueToGreta();
  page->MaMatchingKeysPopupPopup();
  ASSERT_TRUE(page->EdKeyDetails1->isEnabled());
  EXPECT_NE(page->EdKeyDetails1->toolTip(), QString::fromStdString(comesLaterHint()));
  onModal<TFristEdForm>([](TFristEdForm *f) {
    grabTo(f, "persons-holding-details");
    f->EmbossEd->setText("K7");
    f->RemEd->setText("Ersatz");
    f->SaveBtn->click();
  });
  page->EdKeyDetails1->trigger();
  QApplication::processEvents();
  // The grid was rebuilt from the store: the holding carries both.
  ASSERT_EQ(page->holdingsTable->count(), 2);
  auto *holding = dynamic_cast<TOwnerInfo *>(page->holdingsTable->row(1)->linkedObject);
  ASSERT_NE(holding, nullptr);
  EXPECT_EQ(holding->copyId, "K7");
  EXPECT_EQ(holding->remark, "Ersatz");
}

TEST_F(PersonsCommandsEndToEndTest, LinkedFilesOfAHoldingOpenOnThatHandover) {
  // A file of Greta herself first, then one of the holding.
  pickedFile = (run->home / "ausweis.pdf").string();
  writeFileBytes(pickedFile, "%PDF");
  linkedFileDialog = pickFile;
  ASSERT_NE(addLinkedFileToRecord(greta, "", "", false), 0);
  issueToGreta();
  pickedFile = (run->home / "quittung.pdf").string();
  writeFileBytes(pickedFile, "%PDF");
  page->MaMatchingKeysPopupPopup();
  ASSERT_TRUE(page->AddLinkedFile1->isEnabled());
  int32_t listedAfterAdding = 0;
  onTopFrame(vaultraForm.data(), [&](TWindowFrame *w) {
    auto *frame = w->findChild<TLinkedFilesFrame *>();
    if (frame && frame->grid->table) listedAfterAdding = frame->grid->table->dataRowCount();
    w->requestClose(11);
  });
  page->AddLinkedFile1->trigger();
  QApplication::processEvents();
  EXPECT_EQ(listedAfterAdding, 2);

  // The holding now has its GUID; "Verknüpfte Dateien anzeigen ..." opens
  // the window on the file of that handover.
  selectGridRow(page->KeysGrid, 1);
  const TOwnerInfo *holding = page->getSelectedHolding(false);
  ASSERT_NE(holding, nullptr);
  ASSERT_FALSE(holding->guid.empty());
  std::string current;
  onTopFrame(vaultraForm.data(), [&](TWindowFrame *w) {
    auto *frame = w->findChild<TLinkedFilesFrame *>();
    grabTo(w, "persons-holding-linked-files");
    if (frame && frame->grid->table && frame->grid->currentRow() >= 0)
      current = frame->grid->table->row(frame->grid->currentRow())->getCellText(2);
    w->requestClose(11);
  });
  page->MaMatchingKeysPopupPopup();
  page->ShowLinkedFiles1->trigger();
  QApplication::processEvents();
  EXPECT_EQ(current, "quittung.pdf");
}

TEST_F(PersonsCommandsEndToEndTest, MainMenuLinksTheShownPersonToAnotherDatabase) {
  QAction *link = run->action("LinkToExtraDB1");
  ASSERT_NE(link, nullptr);
  showPage(tabPersons, true);
  page->showItem(greta);
  auto *edit = run->window->findChild<QMenu *>("Edit1");
  ASSERT_NE(edit, nullptr);
  QMetaObject::invokeMethod(edit, "aboutToShow");
  EXPECT_TRUE(link->isVisible());
  ASSERT_TRUE(link->isEnabled()) << link->toolTip().toStdString();

  // The dialog names her and stores the path she is linked to.
  const std::string other = (run->home / "Andere Daten").string();
  std::filesystem::create_directories(other);
  std::string head;
  onModal<TExtraDbLinkForm>([&](TExtraDbLinkForm *f) {
    head = f->HeadLabel->text().toStdString();
    f->PathEd->setText(QString::fromStdString(other));
    grabTo(f, "persons-other-database");
    f->accept();
  });
  link->trigger();
  QApplication::processEvents();
  EXPECT_NE(head.find("Greta"), std::string::npos) << head;
  std::string stored;
  DB->getValue(stored, greta, "otherDB");
  EXPECT_EQ(stored, other);
}

TEST_F(PersonsCommandsEndToEndTest, SearchHitOfAPersonIsShownOnThePersonsPage) {
  showPage(tabPersons, true);
  page->NewBtn->click();
  page->NameEd->setText("Erika Muster");
  page->MaAbtEd->setEditText("Verwaltung");
  page->SaveBtn->click();
  QApplication::processEvents();
  const int64_t erika = page->currentId();
  ASSERT_NE(erika, 0);
  page->showItem(greta);

  // Ctrl+F "verwaltung", "anzeigen".
  QAction *seek = run->action("Seek1");
  ASSERT_NE(seek, nullptr);
  onModal<TFindForm>([](TFindForm *f) {
    f->SeekCombo->setCurrentText("verwaltung");
    f->SeekBtn->click();
    f->ShowBtn->click();
  });
  seek->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(page->isVisible());
  EXPECT_EQ(page->currentId(), erika);
  EXPECT_EQ(page->MaAbtEd->currentText().toStdString(), "Verwaltung");
}

}  // namespace
