// The buildings page offscreen, through its widgets: new, save, list,
// edit with another workstation holding the lock, the popup's states, and a
// picture of the page.

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include "pages/ui/FrameBuildings2UnitUi.h"
#include "pages/ui/ListingFrameUnitUi.h"
#include "shell/ui/WaitPanelUnit.h"
#include "shell/ui/UnitVT100WinUi.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/pages/ui/PageWindowTestSupport.h"

namespace {

class BuildingsWindowTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    setJournalFolder(dataFolder);
    page = std::make_unique<TFrameBuildings2>();
    showPageAlone(page.get(), tabBuildings, 1000, 650);
  }
  void TearDown() override {
    page.reset();
    PagesTest::TearDown();
  }
  QStringList listTexts() { return listedTexts(page->ListingFrame); }
  std::unique_ptr<TFrameBuildings2> page;
};

TEST_F(BuildingsWindowTest, NewSaveEditAndRefusedLock) {
  EXPECT_TRUE(page->NewBtn->isVisible());
  EXPECT_FALSE(page->SaveBtn->isVisible());
  EXPECT_TRUE(page->BuildingNameEd->isReadOnly());
  QTest::mouseClick(page->NewBtn, Qt::LeftButton);
  EXPECT_TRUE(page->SaveBtn->isVisible());
  EXPECT_FALSE(page->BuildingNameEd->isReadOnly());
  EXPECT_FALSE(page->ListingFrame->ListBox->isEnabled());
  QTest::keyClicks(page->BuildingNameEd, "Haus A");
  QTest::keyClicks(page->BuildingName2Ed, "Nord");
  QTest::mouseClick(page->SaveBtn, Qt::LeftButton);
  EXPECT_EQ(page->editState(), 0);
  EXPECT_EQ(listTexts(), QStringList{"Haus A [Nord]"});
  const int64_t id = page->currentId();
  EXPECT_EQ(journalActions(2, id), (std::vector<std::string>{"New"}));

  // Another workstation edits the building: edit is refused with its name.
  lockElsewhere({id});
  QTest::mouseClick(page->EdBtn, Qt::LeftButton);
  EXPECT_EQ(page->editState(), 0);
  EXPECT_TRUE(hooks.saw("Bert"));
  releaseElsewhere();
  QTest::mouseClick(page->EdBtn, Qt::LeftButton);
  ASSERT_EQ(page->editState(), 1);
  page->BuildingNameEd->setText("Haus B");
  QTest::mouseClick(page->SaveBtn, Qt::LeftButton);
  EXPECT_EQ(listTexts(), QStringList{"Haus B [Nord]"});
  EXPECT_EQ(journalActions(2, id), (std::vector<std::string>{"New", "Ren"}));

  // Typing into the read-only name while viewing: the not-in-edit message.
  hooks.entries.clear();
  QTest::keyClick(page->BuildingNameEd, Qt::Key_X);
  EXPECT_TRUE(hooks.saw("nicht im Bearbeitungsmodus"));

  page->grab().save(QString::fromStdString((tempDir / "buildings.png").string()));
}

TEST_F(BuildingsWindowTest, CommandLettersFollowTheButtons) {
  EXPECT_FALSE(page->execCommandLetter('E'));  // nothing shown: no edit button
  EXPECT_FALSE(page->execCommandLetter('S'));
  EXPECT_TRUE(page->execCommandLetter('N'));
  EXPECT_EQ(page->editState(), 2);
  EXPECT_FALSE(page->execCommandLetter('N'));
  EXPECT_TRUE(page->execCommandLetter('D'));  // always handled
  page->CancelBtnClick();
  EXPECT_EQ(page->editState(), 0);
  EXPECT_FALSE(page->execCommandLetter('X'));
}

// The floors sheet is never shown, and it goes with the page.
TEST_F(BuildingsWindowTest, TheHiddenFloorsSheetGoesWithThePage) {
  const QPointer<QWidget> sheet = page->FloorsSheet;
  ASSERT_FALSE(sheet.isNull());
  EXPECT_FALSE(sheet->isVisible());
  page.reset();
  EXPECT_TRUE(sheet.isNull());
}

}  // namespace
