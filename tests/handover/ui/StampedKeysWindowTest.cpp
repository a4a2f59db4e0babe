// The stamped keys window over a content form, driven through its widgets:
// copies listed with their holders, a range entered, a hook changed, a copy
// deleted, the popup by holder kind, and a chosen return started.
#include "handover/ui/StampedKeysFrameUnitUi.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "base/TableUnit.h"
#include "handover/FrameTransferUnit.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/TableGridUnit.h"
#include "tests/handover/HandoverPageTestSupport.h"
#include "tests/support/ui/TopFrameRunner.h"
#include "tests/support/ui/WindowGrab.h"

namespace {

class StampedKeysWindowTest : public HandoverPageTest {
 protected:
  void SetUp() override {
    HandoverPageTest::SetUp();
    transferPage().resetTransferPage();
    form = std::make_unique<TContentForm>();
    form->resize(1000, 650);
    form->show();
    savedMain = appMainWindow;
    appMainWindow = form.get();
  }
  void TearDown() override {
    appMainWindow = savedMain;
    form.reset();
    transferPage().resetTransferPage();
    HandoverPageTest::TearDown();
  }
  // The grid row showing the engraving; -1 when none does.
  static int32_t rowOf(TStampedKeysFrame *frame, const std::string &engraving) {
    const TTable *table = frame->grid->table;
    for (int32_t r = frame->grid->fixedRows; r < table->count(); ++r)
      if (table->row(r)->getCellText(0) == " " + engraving) return r;
    return -1;
  }
  static std::string cell(TStampedKeysFrame *frame, const std::string &engraving, int32_t column) {
    const int32_t row = rowOf(frame, engraving);
    return row < 0 ? "(missing)" : frame->grid->table->row(row)->getCellText(column);
  }
  // Selects the copy's row and opens the popup's state as a right click does.
  static void select(TStampedKeysFrame *frame, const std::string &engraving) {
    frame->grid->selectSingleRow(rowOf(frame, engraving));
    frame->GridPopupMenuPopup();
  }

  std::unique_ptr<TContentForm> form;
  QPointer<QWidget> savedMain;
};

TEST_F(StampedKeysWindowTest, CopiesAreEnteredChangedDeletedAndAChosenReturnStarts) {
  hold(key, owAPerson, person, 1, "1");
  hold(key, owLost, person, 1, "3");
  bool ran = false;
  onTopFrame(form.get(), [&](TWindowFrame *top) {
    ran = true;
    auto *frame = top->findChild<TStampedKeysFrame *>();
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->EdPanel->isVisible());
    EXPECT_EQ(frame->grid->table->count(), 3);  // the titles and two copies
    EXPECT_EQ(cell(frame, "1", 5), " Anna");
    EXPECT_NE(frame->SumLabel->text().indexOf("2"), -1);

    // The popup by holder kind.
    select(frame, "1");
    EXPECT_TRUE(frame->ReturnMenu->isEnabled());
    EXPECT_TRUE(frame->ShowPersonMenu->isEnabled());
    EXPECT_FALSE(frame->IssueMenu->isEnabled());
    EXPECT_FALSE(frame->DeleteMenu->isEnabled());
    select(frame, "3");
    EXPECT_TRUE(frame->FoundMenu->isEnabled());
    EXPECT_FALSE(frame->ReturnMenu->isEnabled());

    // A range with cabinet and hook, confirmed.
    frame->NewMenu->trigger();
    EXPECT_TRUE(frame->EdPanel->isVisible());
    EXPECT_FALSE(frame->grid->isEnabled());
    EXPECT_TRUE(frame->StampEd->isEnabled());
    frame->StampEd->setText("001-003");
    frame->CabinetCombo->setCurrentIndex(frame->CabinetCombo->findText("Schrank A"));
    frame->HookEd->setText(" H2 ");
    grabTo(top, "handover-stamped-keys-editor");
    ui.answers = {mrYes};
    frame->EdSaveBtn->click();
    EXPECT_FALSE(frame->EdPanel->isVisible());
    EXPECT_TRUE(frame->grid->isEnabled());
    EXPECT_EQ(frame->grid->table->count(), 6);
    EXPECT_EQ(cell(frame, "002", 1), " Schrank A");
    EXPECT_EQ(cell(frame, "002", 2), " H2");

    // Editing keeps the engraving and changes the hook.
    select(frame, "002");
    frame->EditDepotMenu->trigger();
    EXPECT_FALSE(frame->StampEd->isEnabled());
    EXPECT_EQ(frame->StampEd->text().toStdString(), "002");
    EXPECT_EQ(frame->HookEd->text().toStdString(), "H2");
    frame->HookEd->setText("H7");
    frame->EdSaveBtn->click();
    EXPECT_EQ(cell(frame, "002", 2), " H7");
    EXPECT_EQ(frame->grid->table->count(), 6);

    // A copy in stock is deleted; a handed-out one is refused.
    select(frame, "003");
    EXPECT_TRUE(frame->DeleteMenu->isEnabled());
    frame->DeleteMenu->trigger();
    EXPECT_EQ(rowOf(frame, "003"), -1);
    grabTo(top, "handover-stamped-keys");

    // A return of the person's copy closes the window.
    select(frame, "1");
    frame->ReturnMenu->trigger();
  });
  EXPECT_TRUE(showStampedKeys(key));
  EXPECT_TRUE(ran);
  EXPECT_EQ(form->topWindowFrame(), nullptr);
  EXPECT_EQ(transferPage().action(), 3);
  EXPECT_EQ(transferPage().order->source.id, person);
}

TEST_F(StampedKeysWindowTest, ClosedWithoutAChoiceStartsNothingAndCopiesNeedTheKeysRight) {
  userAuth->values[rightChangeKeys] = rightNo;
  onTopFrame(form.get(), [&](TWindowFrame *top) {
    auto *frame = top->findChild<TStampedKeysFrame *>();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->grid->table->count(), 1);  // no copies: the titles only
    frame->NewMenu->trigger();
    EXPECT_FALSE(frame->EdPanel->isVisible());
    top->requestClose(11);
  });
  EXPECT_FALSE(showStampedKeys(key));
  EXPECT_FALSE(transferPage().isOpen());
  EXPECT_FALSE(showStampedKeys(0));
}

}  // namespace
