#include "handover/ui/HandoverProtocolFieldsUi.h"

#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "documents/ui/PrintFieldsFrameUnitUi.h"
#include "data/StockCountUnit.h"
#include "handover/HandoverShellUnit.h"
#include "handover/ItemTableOfAPersonUnit.h"
#include "shell/ui/ContentFormUnit.h"
#include "shell/ui/WindowFrameUnit.h"
#include "tests/handover/HandoverPageTestSupport.h"
#include "tests/support/ui/WindowGrab.h"

namespace {

class LoanOverviewFieldsTest : public HandoverPageTest {
 protected:
  struct TCountingShell : THandoverShell {
    int refreshes = 0;
    void refreshAllPages(bool) override { ++refreshes; }
  } shell;
  void SetUp() override {
    HandoverPageTest::SetUp();
    savedShell = setHandoverShell(&shell);
    form = std::make_unique<TContentForm>();
    form->resize(800, 600);
    form->show();
  }
  void TearDown() override {
    form.reset();
    setHandoverShell(savedShell);
    HandoverPageTest::TearDown();
  }
  std::string stored() { return value(DB->getSettingsRecordId(false), "PrtFieldsLendCtrl"); }
  void store(const std::string &text) { ASSERT_TRUE(DB->setSetting("PrtFieldsLendCtrl", text)); }
  // Runs the chooser; step acts on its frame once the window shows.
  void runChooser(const std::function<void(TPrintFieldsFrameUi &)> &step) {
    THandoverProtocolFieldsFrame frame;
    // Acts once the modal loop runs (the window may let events through earlier).
    std::function<void()> act = [&] {
      if (!frame.window || !frame.window->loopStatus) {
        QTimer::singleShot(10, form.get(), act);
        return;
      }
      auto *ui = frame.window->findChild<TPrintFieldsFrameUi *>();
      EXPECT_NE(ui, nullptr);
      if (ui) step(*ui);
      if (frame.window) frame.window->requestClose(11);
    };
    QTimer::singleShot(0, form.get(), act);
    showLoanOverviewFieldsWindow(&frame, form.get());
    EXPECT_EQ(frame.window, nullptr);
  }
  std::unique_ptr<TContentForm> form;
  THandoverShell *savedShell = nullptr;
};

// The stored choice arranges and ticks the catalogue; saving unchanged writes
// every offered field, a code for a field not offered (18) is dropped.
TEST_F(LoanOverviewFieldsTest, StoredChoicesComeFirstAndSaveWritesAllFields) {
  struct Case {
    std::string storedText, firstCaption;
    int ticked;
    std::string written;
  } cases[] = {
      {"", holdingFieldTitle(1), 6,
       "1000001;1000002;1000003;1000004;1000005;1000006;9;D;7;8;E;F;G;C;A;B;H"},
      {"1000002;1", holdingFieldTitle(2), 1, "1000002;1;9;D;3;4;5;6;7;8;E;F;G;C;A;B;H"},
      {"100000I;1000003", holdingFieldTitle(3), 1, "1000003;1;9;2;D;4;5;6;7;8;E;F;G;C;A;B;H"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.storedText);
    if (!c.storedText.empty()) store(c.storedText);
    runChooser([&](TPrintFieldsFrameUi &ui) {
      ASSERT_EQ(ui.Box->count(), 17);
      EXPECT_EQ(ui.Box->item(0)->text().toStdString(), c.firstCaption);
      int ticked = 0;
      for (int i = 0; i < ui.Box->count(); ++i) ticked += ui.Box->item(i)->checkState() == Qt::Checked;
      EXPECT_EQ(ticked, c.ticked);
      EXPECT_FALSE(ui.SaveBtn->isEnabled());
      ui.frame.saveBtnClick();
    });
    EXPECT_EQ(stored(), c.written);
  }
  EXPECT_EQ(shell.refreshes, 3);
}

// Move, tick, save: the setting and with it the persons' table columns follow;
// closing without saving keeps the setting.
TEST_F(LoanOverviewFieldsTest, MoveTickAndSaveChangeTheColumns) {
  hold(key, owAPerson, person, 1, "K-7");
  runChooser([&](TPrintFieldsFrameUi &ui) {
    ui.Box->setCurrentRow(1);  // "Kennung", behind the key term
    ui.UpBtn->click();
    ui.Box->item(7)->setCheckState(Qt::Checked);  // "Bereich", the first unticked after "Schließung"
    EXPECT_TRUE(ui.SaveBtn->isEnabled());
    grabTo(&ui, "persons-loan-fields");
    ui.SaveBtn->click();
  });
  EXPECT_EQ(stored().substr(0, 57), "1000002;1000001;1000003;1000004;1000005;1000006;9;100000D");
  std::string codes;
  getHandoverProtocolFields(codes);
  TItemTableOfAPerson table;
  table.fill(person, codes, true, false, false, true);
  ASSERT_EQ(table.count(), 2);
  EXPECT_EQ(table.row(0)->getCellText(0), holdingFieldTitle(2));
  EXPECT_EQ(table.row(1)->getCellText(0), "K-7");
  EXPECT_EQ(table.row(0)->getCellText(6), holdingFieldTitle(13));

  const std::string before = stored();
  runChooser([&](TPrintFieldsFrameUi &ui) { ui.Box->item(0)->setCheckState(Qt::Unchecked); });
  EXPECT_EQ(stored(), before);
}

}  // namespace
