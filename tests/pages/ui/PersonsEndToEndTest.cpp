// The persons page end to end in the program's main window on a fresh data
// folder: a person made and saved, a key issued to it on the handover page,
// the keys grid showing it and refusing the deletion, "Rücknahme" presetting
// the handover page, the return, and the deactivation.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <tuple>

#include "base/LngUnit.h"
#include "base/ParamsUnit.h"
#include "base/PgmSetUnit.h"
#include "base/SettingsUnit.h"
#include "data/HistoryUnit.h"
#include "data/MandantUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "documents/ui/DocumentsServicesUi.h"
#include "handover/FrameTransferUnit.h"
#include "handover/ui/FrameTransferUnitUi.h"
#include "handover/ui/HandoverShellUi.h"
#include "pages/ui/FrameLoginUnitUi.h"
#include "pages/ui/FramePersonsUnitUi.h"
#include "pages/ui/ListingFrameUnitUi.h"
#include "shell/ProgramBlockUnit.h"
#include "shell/ui/GridHelpers.h"
#include "shell/ui/ProgramStartUnit.h"
#include "shell/ui/Unit1.h"
#include "shell/ui/UnitVT100WinUi.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/support/DataFolderFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ui/ProgramWindowRun.h"


TEST(PersonsEndToEndTest, NewPersonIssueReturnAndDeactivate) {
  TProgramWindowRun run("vaultra-persons-e2e-");
  pageFactories[tabPersons] = createFramePersons;
  installHandoverWindows();
  mainWindowInstallers = {installDocuments};
  {
    ASSERT_TRUE(run.open());
    run.login();
    ASSERT_TRUE(loggedIn);

    // A key in a cabinet.
    int64_t key = 0, cabinet = 0;
    std::tie(key, cabinet) = newKeyInCabinet(*DB, "Haupt", 3, "Schrank A");

    // New person, saved: listed, "a=New".
    showPage(tabPersons, true);
    QApplication::processEvents();
    auto *page = dynamic_cast<TFramePersons *>(FramePersons);
    ASSERT_NE(page, nullptr);
    page->NewBtn->click();
    page->NameEd->setText("Greta");
    page->SaveBtn->click();
    QApplication::processEvents();
    const int64_t greta = page->currentId();
    ASSERT_NE(greta, 0);
    EXPECT_EQ(page->ListingFrame->ListBox->selectedId(), greta);
    EXPECT_EQ(journalActions(5, greta), (std::vector<std::string>{"New"}));

    // The key is issued on the handover page.
    auto *transfer = dynamic_cast<TFrameTransfer *>(FrameTransfer ? FrameTransfer : nullptr);
    if (!transfer) {
      showPage(tabTransfer, true);
      transfer = dynamic_cast<TFrameTransfer *>(FrameTransfer);
    }
    ASSERT_NE(transfer, nullptr);
    TFrameTransferPage::THoldingValues values;
    values.holderId = greta;
    ASSERT_EQ(transfer->prepareTransfer(2, key, values), 1);
    transfer->findChild<QCheckBox *>("ReceiptCheck")->setChecked(false);
    transfer->findChild<QPushButton *>("TransferApplyBtn")->click();
    QApplication::processEvents();
    ASSERT_FALSE(transferPage().isOpen());

    // The grid shows it; deleting is refused.
    showPage(tabPersons, true);
    page->showItem(greta);
    ASSERT_EQ(page->holdingsTable->count(), 2);
    EXPECT_EQ(page->KeysGrid->Cells(0, 1), "Haupt");
    run.hooks.answers = {mrYes};
    page->KillBtn->click();
    EXPECT_TRUE(DB->isActive(greta));
    EXPECT_TRUE(run.hooks.saw(framePersonsPhrase(15).substr(0, 20)));

    // "Rücknahme" presets the handover page with the holding; the return runs.
    selectGridRow(page->KeysGrid, 1);
    ASSERT_TRUE(page->ReturnBtn->isEnabled());
    page->ReturnBtn->click();
    QApplication::processEvents();
    ASSERT_TRUE(transferPage().isOpen());
    EXPECT_EQ(transferPage().action(), 3);
    EXPECT_EQ(transferPage().order->source.id, greta);
    transfer->findChild<QCheckBox *>("ReceiptCheck")->setChecked(false);
    transfer->findChild<QPushButton *>("TransferApplyBtn")->click();
    QApplication::processEvents();
    EXPECT_FALSE(transferPage().isOpen());

    // The grid is empty; now the person goes.
    showPage(tabPersons, true);
    page->showItem(greta);
    EXPECT_EQ(page->holdingsTable->count(), 1);
    run.hooks.answers = {mrYes};
    page->KillBtn->click();
    EXPECT_FALSE(DB->isActive(greta));
    EXPECT_EQ(journalActions(5, greta).back(), "Del");
  }
}
