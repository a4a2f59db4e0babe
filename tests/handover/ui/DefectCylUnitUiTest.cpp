/*
 * Drives the modal dialog that retireCylinder opens, and checks what is booked in the cylinder's
 * holdings. Each onModal handler is registered before the call that opens the dialog and acts as
 * the user inside it. The call returns once the handler has closed the dialog, with true only
 * after a booking.
 */
#include "handover/ui/DefectCylUnitUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "handover/DefectCylUnit.h"
#include "tests/handover/HandoverTestSupport.h"
#include "tests/shell/ui/ModalTestSupport.h"
#include "tests/support/ui/WindowGrab.h"

namespace {

class DefectCylWindowTest : public HandoverTest {
 protected:
  void SetUp() override {
    HandoverTest::SetUp();
    // Makes dates appear in ISO form, which the date checks below compare as text.
    formatPackedDate = packedDateToIsoStr;
    change([&] {
      cylinder = named(6, "Z1");
      DB->setValue(cylinder, "ccnt", "5");
    });
  }
  int64_t cylinder = 0;
};

}  // namespace

TEST_F(DefectCylWindowTest, RefusalsKeepTheDialogOpenAndABookingClosesIt) {
  onModal([this](QWidget *w) {
    auto *form = qobject_cast<TDefectCylForm *>(w);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->NameLabel->text(), "Z1");
    EXPECT_EQ(form->CntEd->text(), "1");
    EXPECT_EQ(form->ActionCombo->currentIndex(), -1);
    EXPECT_EQ(form->DateEd->text(), "2026-06-15");
    EXPECT_FALSE(form->PrintCheck->isEnabled());
    // No action: the dialog stays.
    form->OkBtn->click();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(hooks.entries.size(), 1u);
    // The field accepts a weekday after the date and drops it on the first step. One day up
    // crosses into 2027-01-01, and two days down give 2026-12-30, the date the booking must carry.
    form->DateEd->setText("2026-12-31 Do");
    form->DateUpBtn->click();
    EXPECT_EQ(form->DateEd->text(), "2027-01-01");
    form->DateDownBtn->click();
    form->DateDownBtn->click();
    EXPECT_EQ(form->DateEd->text(), "2026-12-30");
    form->CntEd->setText("2");
    // This action books the pieces as an owLost entry, checked below.
    form->ActionCombo->setCurrentIndex(1);
    form->RemEd->setText("weg");
    grabTo(form, "doors-defect-cyl");
    form->OkBtn->click();
  });
  EXPECT_TRUE(retireCylinder(cylinder));
  auto list = holdings(cylinder);
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(list->entry(0)->ownerType, owLost);
  EXPECT_EQ(list->entry(0)->quantity, "2");
  EXPECT_EQ(list->entry(0)->date, "2026-12-30");
  EXPECT_EQ(list->entry(0)->documentNumber, "0001");

  // Reopened, the inputs start afresh; Cancel books nothing.
  onModal([](QWidget *w) {
    auto *form = qobject_cast<TDefectCylForm *>(w);
    EXPECT_EQ(form->CntEd->text(), "1");
    EXPECT_EQ(form->ActionCombo->currentIndex(), -1);
    EXPECT_EQ(form->RemEd->text(), "");
    form->CancelBtn->click();
  });
  EXPECT_FALSE(retireCylinder(cylinder));
  EXPECT_EQ(holdings(cylinder)->count(), 1);
}

TEST_F(DefectCylWindowTest, ABookingRefusedByALockKeepsTheDialogOpen) {
  TMiniDB *other = otherWorkstation();
  int32_t token = 0;
  ASSERT_TRUE(other->lockDatabaseFile(nullptr, token));
  ASSERT_TRUE(other->lockRecordForEdit(cylinder, false, token, false));
  // The record lock outlives the file lock, so the booking fails on this cylinder and not on the
  // file.
  other->unlockDatabaseFile(token);
  onModal([&](QWidget *w) {
    auto *form = qobject_cast<TDefectCylForm *>(w);
    form->ActionCombo->setCurrentIndex(0);
    form->OkBtn->click();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(hooks.entries.empty());
    // The refused booking leaves the dialog open, so the handler has to cancel it for
    // retireCylinder to return.
    form->CancelBtn->click();
  });
  EXPECT_FALSE(retireCylinder(cylinder));
  EXPECT_EQ(holdings(cylinder)->count(), 0);
  other->saveAndUnlockRecord(cylinder);
}
