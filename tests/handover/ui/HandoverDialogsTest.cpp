// The deadline editor, the stock count and the barcode window offscreen,
// driven through their widgets while they run modally.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "handover/BarcodeFormUnit.h"
#include "handover/FristEdUnit.h"
#include "handover/IventurFormUnit.h"
#include "handover/ui/BarcodeFormUnitUi.h"
#include "handover/ui/FristEdUnitUi.h"
#include "handover/ui/IventurFormUnitUi.h"
#include "tests/handover/HandoverPageTestSupport.h"
#include "tests/shell/ui/ModalTestSupport.h"
#include "tests/support/ui/WindowGrab.h"

namespace {

// Puts the three dialogs in place as runners before each test, so that the handover calls open
// real windows for onModal to drive. The runners are globals, so TearDown sets them back to null
// and later tests do not open these windows.
class DialogsTest : public HandoverPageTest {
 protected:
  void SetUp() override {
    HandoverPageTest::SetUp();
    installFristEdDialog();
    installIventurDialog();
    installBarcodeWindow();
  }
  void TearDown() override {
    fristEdDialogRunner = nullptr;
    stockCountDialogRunner = nullptr;
    barcodeWindowRunner = nullptr;
    HandoverPageTest::TearDown();
  }
  // Static, so that the onModal handlers can call it without capturing the test. A wrong name or
  // type fails the test with the name in the message.
  template <class T>
  static T *child(QWidget *w, const char *name) {
    T *c = w->findChild<T *>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
};

}  // namespace

TEST_F(DialogsTest, DeadlineEditorClearsTheDeadlineAndMarksBadDates) {
  std::string guid;
  // guid goes in empty and comes back naming the new holding, which entryOf then looks up.
  ASSERT_TRUE(changeHolderQuantity(guid, key, false, TOwnerRef{owAPerson, person}, 1, packDate(2026, 5, 2),
                                   packDate(2026, 6, 14), "alt", "", "A1", "", "", cabinet, ""));
  auto holding = entryOf(key, guid);
  onModal([](QWidget *w) {
    auto *frist = child<QLineEdit>(w, "FristEd");
    // There is no month 13, so the field turns red; an empty field is valid and means no deadline.
    frist->setText("30.13.2026");
    EXPECT_NE(frist->styleSheet().indexOf("#FFA0A0"), -1);
    frist->clear();
    EXPECT_EQ(frist->styleSheet().indexOf("#FFA0A0"), -1);
    grabTo(w, "handover-deadline-editor");
    clickButton(w, "SaveBtn");
  });
  EXPECT_TRUE(editKeyPossession(holding.get()));
  // Read anew, since holding was fetched before the edit. The remark "alt" must survive a change
  // of the deadline alone.
  EXPECT_EQ(entryOf(key, guid)->deadline, "");
  EXPECT_EQ(entryOf(key, guid)->remark, "alt");
}

TEST_F(DialogsTest, StockCountRefusesATypingSlipAndBooksANumber) {
  onModal([](QWidget *w) {
    auto *count = child<QLineEdit>(w, "CntEd");
    EXPECT_FALSE(child<QPushButton>(w, "SaveBtn")->isEnabled());
    count->selectAll();
    // A one and the letter O, the usual slip for 10: the field accepts the typing, but saving is
    // refused and the window stays open for the correction.
    QTest::keyClicks(count, "1O");
    clickButton(w, "SaveBtn");
    EXPECT_TRUE(w->isVisible());
    EXPECT_NE(count->styleSheet().indexOf("#FFA0A0"), -1);
    count->selectAll();
    QTest::keyClicks(count, "4");
    grabTo(w, "handover-stock-count");
    clickButton(w, "SaveBtn");
  });
  EXPECT_TRUE(showStockCountDialog(key));
  // The counted 4 replaces the 10 in cnt, while total still reads 10.
  EXPECT_EQ(value(key, "cnt"), "4");
  EXPECT_EQ(value(key, "total"), "10");
}

TEST_F(DialogsTest, BarcodeWindowHasNoDefaultButtonAndFindsTheRecord) {
  change([&] { DB->setValue(key, "bc", "7770001"); });
  onModal([](QWidget *w) {
    auto *code = child<QLineEdit>(w, "BarcodeEd");
    // Return in a dialog presses a default or autoDefault button, so a scanner's Enter could close
    // the window before the record found is seen.
    for (QPushButton *b : w->findChildren<QPushButton *>()) {
      EXPECT_FALSE(b->isDefault()) << b->objectName().toStdString();
      EXPECT_FALSE(b->autoDefault()) << b->objectName().toStdString();
    }
    // Six digits match no record; the seventh completes 7770001, the code of key.
    QTest::keyClicks(code, "777000");
    EXPECT_FALSE(child<QPushButton>(w, "GotoBtn")->isEnabled());
    QTest::keyClicks(code, "1");
    QTest::keyClick(code, Qt::Key_Return);  // a scanner's Enter
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(child<QLineEdit>(w, "ObjEd")->text().toStdString(), "Haupt");
    grabTo(w, "handover-barcode");
    clickButton(w, "GotoBtn");
  });
  // Called with 0 the window searches and returns the record to go to; called with a record, as
  // below, it assigns a code to it and returns 0 after saving.
  EXPECT_EQ(showBarcodeWindow(0), key);

  // Assignment: a code of another record keeps Save off.
  onModal([](QWidget *w) {
    auto *code = child<QLineEdit>(w, "BarcodeEd");
    QTest::keyClicks(code, "7770001");
    EXPECT_FALSE(child<QPushButton>(w, "SaveBtn")->isEnabled());
    code->clear();
    QTest::keyClicks(code, "12345");
    clickButton(w, "EditBtn");
    clickButton(w, "SaveBtn");
  });
  EXPECT_EQ(showBarcodeWindow(person), 0);
  EXPECT_EQ(value(person, "bc"), "12345");
}
