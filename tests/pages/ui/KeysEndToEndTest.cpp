// The keys page end to end in the program's main window on a fresh data
// folder: logged in, a new key "GS Büro" (its type taken from the name) with
// total 3 and a cabinet row with hook 12 saved and listed with its "a=New"
// line; its total raised to 5 with an "a=Total" line; then the program
// opened again: the key, its cabinet row and both journal lines are there.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "data/HistoryUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "pages/ui/CabInFrameUnitUi.h"
#include "pages/ui/FrameKeysUnitUi.h"
#include "pages/ui/ListingFrameUnitUi.h"
#include "shell/ui/BasicsWinUnit.h"
#include "tests/support/ui/ProgramWindowRun.h"

namespace {

// The journal lines of the key as "action stock" texts.
std::vector<std::string> keyLines(int64_t key) {
  actionJournal().files()->flushAll(true, false);
  TQStringList lines;
  readActionJournalAllYears(4, key, &lines);
  std::vector<std::string> out;
  for (int32_t i = 0; i < lines.Count(); ++i)
    out.push_back(journalLineValue(lines.Strings(i), "a") + " " + journalLineValue(lines.Strings(i), "stock"));
  return out;
}

// Opens the main window and logs in; the keys page shown.
TFrameKeys *openAndLogIn(TProgramWindowRun &run) {
  EXPECT_TRUE(run.open());
  run.login();
  EXPECT_TRUE(loggedIn);
  showPage(tabKeys, true);
  QApplication::processEvents();
  return dynamic_cast<TFrameKeys *>(FrameKeys);
}

TEST(KeysEndToEndTest, NewKeyWithCabinetRowAndTotalSurviveAReopening) {
  TProgramWindowRun run("vaultra-keys-e2e-");
  pageFactories[tabKeys] = createFrameKeys;
  int64_t key = 0, cabinet = 0;
  {
    TFrameKeys *page = openAndLogIn(run);
    ASSERT_NE(page, nullptr);
    int32_t token = 0;
    ASSERT_TRUE(DB->lockDatabaseFile(nullptr, token));
    cabinet = DB->newRecord(8);
    DB->setValue(cabinet, "n", "Schrank A");
    DB->flushCacheAndSaveDB();
    DB->unlockDatabaseFile(token);
    refreshAllPages(false);

    page->KeyNewBtn->click();
    ASSERT_EQ(keyEditState, 2);
    page->KeyNameEd->setText(QString::fromUtf8("GS Büro"));
    emit page->KeyNameEd->editingFinished();
    EXPECT_EQ(page->KeyTypeCombo->currentText(), "GS");
    page->KeyTotalEd->setText("3");
    auto &row = page->CabInFrame->rowControls.at(0);
    row.CabinetCombo->setCurrentIndex(row.CabinetCombo->findText("Schrank A"));
    row.PosEd->setText("12");
    page->KeySaveBtn->click();
    ASSERT_EQ(keyEditState, 0) << (run.hooks.entries.empty() ? "" : run.hooks.entries.back().text);
    key = currentKeyId;
    ASSERT_NE(key, 0);
    QStringList listed;
    for (const TListEntry &e : page->ListingFrame->ListBox->recordModel()->entries()) listed << toQ(e.text);
    EXPECT_TRUE(listed.join("|").contains(QString::fromUtf8("GS Büro"))) << listed.join("|").toStdString();
    EXPECT_EQ(keyLines(key), (std::vector<std::string>{"New 3 / 3"}));

    page->KeyEdBtn->click();
    ASSERT_EQ(keyEditState, 1);
    page->KeyTotalEd->setText("5");
    page->KeySaveBtn->click();
    ASSERT_EQ(keyEditState, 0);
    EXPECT_EQ(keyLines(key), (std::vector<std::string>{"New 3 / 3", "Total 5 / 5"}));
    EXPECT_TRUE(run.window->close());
    run.window.reset();
  }
  {
    TFrameKeys *page = openAndLogIn(run);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->showKeyById(key));
    EXPECT_EQ(page->KeyNameEd->text(), QString::fromUtf8("GS Büro"));
    EXPECT_EQ(page->KeyTotalEd->text(), "5");
    EXPECT_EQ(page->KeyTypeCombo->currentIndex(), 2);
    const auto &row = page->CabInFrame->rowControls.at(0);
    EXPECT_EQ(row.CabinetCombo->currentText(), "Schrank A");
    EXPECT_EQ(row.PosEd->text(), "12");
    EXPECT_EQ(keyLines(key), (std::vector<std::string>{"New 3 / 3", "Total 5 / 5"}));
    EXPECT_TRUE(run.window->close());
  }
}

}  // namespace
