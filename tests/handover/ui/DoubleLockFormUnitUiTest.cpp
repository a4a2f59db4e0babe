/*
 * Runs the double-lock window of one key modally and checks that partner keys can be taken over
 * from the basket and deleted again. The handler passed to onModal has to be in place before
 * showDoubleLocks opens the window, because it does the clicking and closes the window at the end.
 */
#include "handover/ui/DoubleLockFormUnitUi.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "handover/BasketUnit.h"
#include "handover/DoubleLockFormUnit.h"
#include "handover/ui/BasketWinUnit.h"
#include "tests/handover/HandoverTestSupport.h"
#include "tests/shell/ui/ModalTestSupport.h"
#include "tests/support/ui/WindowGrab.h"

namespace {

class DoubleLockWindowTest : public HandoverTest {
 protected:
  void SetUp() override {
    HandoverTest::SetUp();
    addKeys2And3();
  }
  void TearDown() override {
    clearBasket();
    hideBasket();
    HandoverTest::TearDown();
  }
};

}  // namespace

TEST_F(DoubleLockWindowTest, PartnersComeFromTheBasketAndGoAgain) {
  ASSERT_EQ(addDoubleLock(key, key2, "Tresor"), dlDone);
  // One key and one person go into the basket: the click on AddKeyBtn empties it, yet the grid
  // grows only from 1 row to 2, as a person cannot be a partner.
  addRecordToBasket(key3, "", 0, false);
  addRecordToBasket(person, "", 0, false);
  onModal([this](QWidget *w) {
    auto *form = qobject_cast<TDoubleLockForm *>(w);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->KeyLabel->text().endsWith("Haupt"));
    ASSERT_EQ(form->Grid->rowCount(), 1);
    EXPECT_EQ(form->Grid->item(0, 1)->text(), "Tresor");
    EXPECT_FALSE(form->RemBtn->isEnabled());
    EXPECT_FALSE(form->DelKeyBtn->isEnabled());

    form->AddKeyBtn->click();
    EXPECT_EQ(form->Grid->rowCount(), 2);
    EXPECT_FALSE(basketTable()->hasAnyItems());

    form->Grid->selectRow(0);
    EXPECT_TRUE(form->DelKeyBtn->isEnabled());
    EXPECT_EQ(form->selectedPartner(), key2);
    // Queued before the click on DelKeyBtn, which takes its confirmation from here.
    hooks.answers.push_back(mrYes);
    grabTo(form, "doors-double-locks");
    form->DelKeyBtn->click();
    ASSERT_EQ(form->Grid->rowCount(), 1);
    EXPECT_EQ(form->Grid->item(0, 0)->data(Qt::UserRole).toLongLong(), key3);
    form->CloseBtn->click();
  });
  showDoubleLocks(key);
  EXPECT_EQ(findDoubleLockOf(key, key2), 0);
  EXPECT_NE(findDoubleLockOf(key, key3), 0);
  EXPECT_EQ(findDoubleLockOf(key, person), 0);
}
