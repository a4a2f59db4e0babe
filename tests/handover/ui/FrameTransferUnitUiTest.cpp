#include "handover/ui/FrameTransferUnitUi.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "handover/FrameTransferUnit.h"
#include "handover/ReceiptServices.h"
#include "tests/handover/HandoverPageTestSupport.h"
#include "tests/support/ui/PopupContrast.h"
#include "tests/support/ui/WindowGrab.h"

namespace {

class FrameTransferWindowTest : public HandoverPageTest {
 protected:
  void SetUp() override {
    HandoverPageTest::SetUp();
    savedReceipts = receiptServices;
    receiptServices = nullptr;
    transferPage().resetTransferPage();
    frame = std::make_unique<TFrameTransfer>();
    frame->resize(1100, 650);
    frame->show();
  }
  void TearDown() override {
    frame.reset();
    transferPage().resetTransferPage();
    receiptServices = savedReceipts;
    HandoverPageTest::TearDown();
  }
  template <class T>
  T *child(const char *name) {
    T *w = frame->findChild<T *>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  std::unique_ptr<TFrameTransfer> frame;
  TReceiptServices *savedReceipts = nullptr;
};

TEST_F(FrameTransferWindowTest, AnIssueIsShownCheckedAndRun) {
  EXPECT_FALSE(child<QGroupBox>("TransferGroupBox")->isEnabled());
  EXPECT_TRUE(child<QPushButton>("IssueBtn")->isVisible());
  TFrameTransferPage::THoldingValues values;
  values.holderId = person;
  ASSERT_EQ(frame->prepareTransfer(2, key, values), 1);
  EXPECT_FALSE(child<QPushButton>("IssueBtn")->isVisible());
  EXPECT_TRUE(child<QGroupBox>("TransferGroupBox")->isEnabled());
  EXPECT_EQ(child<QComboBox>("NewOwnerCombo")->currentText().toStdString(), "Anna");
  EXPECT_EQ(child<QLineEdit>("DateEd")->text().toStdString(), "jetzt");
  EXPECT_EQ(child<QLineEdit>("OldQtyEd")->text().toStdString(), "10");
  EXPECT_TRUE(child<QCheckBox>("ReceiptCheck")->isEnabled());
  grabTo(frame.get(), "handover-frame-transfer");

  // A date with a bad time turns red and keeps the handover open.
  QLineEdit *date = child<QLineEdit>("DateEd");
  date->clear();
  QTest::keyClicks(date, "1.5.2024 8:3");
  EXPECT_NE(date->styleSheet().indexOf("#FFA0A0"), -1);
  QTest::mouseClick(child<QPushButton>("TransferApplyBtn"), Qt::LeftButton);
  EXPECT_TRUE(said(230));
  EXPECT_TRUE(transferPage().isOpen());
  EXPECT_EQ(value(key, "cnt"), "10");

  date->clear();
  QTest::keyClicks(date, "JETZT");
  EXPECT_EQ(date->styleSheet().indexOf("#FFA0A0"), -1);
  QLineEdit *quantity = child<QLineEdit>("AdjustQtyEd");
  quantity->selectAll();
  QTest::keyClicks(quantity, "2");
  EXPECT_EQ(child<QLineEdit>("NewQtyEd")->text().toStdString(), "8");
  QTest::mouseClick(child<QPushButton>("TransferApplyBtn"), Qt::LeftButton);
  EXPECT_FALSE(transferPage().isOpen());
  EXPECT_EQ(value(key, "cnt"), "8");
  EXPECT_FALSE(child<QGroupBox>("TransferGroupBox")->isEnabled());
  EXPECT_TRUE(child<QPushButton>("IssueBtn")->isVisible());
}

}  // namespace

// The highlighted entry of an open holder list stands out from the list's
// field colour, so its light text stays readable.
// The main window's zoom reaches the page as its font: the action buttons,
// the coloured fields and lists and the bold caption of the running
// handover take it like every other control of the page, the labels
// beside them included, from the first showing on and whatever the page
// shows after.
TEST_F(FrameTransferWindowTest, ControlsFollowThePageFont) {
  QWidget host;
  QFont font = host.font();
  font.setPointSize(QApplication::font().pointSize() + 2);
  host.setFont(font);
  auto *page = new TFrameTransfer(&host);
  auto setSize = [&](int size) {
    font.setPointSize(size);
    host.setFont(font);
  };
  struct Step {
    const char *what;
    std::function<void()> act;
  } steps[] = {
      {"first shown", [&] {
         host.resize(1100, 650);
         host.show();
       }},
      {"a handover opened", [&] {
         TFrameTransferPage::THoldingValues values;
         values.holderId = person;
         ASSERT_EQ(page->prepareTransfer(2, key, values), 1);
       }},
      {"zoomed in", [&] { setSize(15); }},
      {"a field edited", [&] {
         page->AdjustQtyEd->selectAll();
         QTest::keyClicks(page->AdjustQtyEd, "2");
       }},
      {"zoomed out", [&] { setSize(9); }},
      {"the handover aborted", [&] {
         ui.answers = {mrYes};
         page->TransferCancelBtnClick();
       }},
      {"zoomed back", [&] { setSize(11); }},
  };
  const char *const names[] = {"IssueBtn",      "ReturnBtn", "TransferKeyEd", "DateEd",
                               "NewOwnerCombo", "OldOwnerCombo", "DateLabel"};
  for (const Step &step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    QApplication::processEvents();
    const int size = font.pointSize();
    for (const char *name : names) {
      auto *w = page->findChild<QWidget *>(name);
      ASSERT_TRUE(w) << name;
      EXPECT_EQ(w->font().pointSize(), size) << name;
    }
    for (QLabel *caption : page->findChildren<QLabel *>()) {
      if (caption->font().bold() && caption->isVisible()) {
        EXPECT_EQ(caption->font().pointSize(), size) << caption->text().toStdString();
      }
    }
  }
  page->resetTransfer(0);
}

TEST_F(FrameTransferWindowTest, TheHighlightedHolderInAnOpenListIsReadable) {
  TFrameTransferPage::THoldingValues values;
  values.holderId = person;
  ASSERT_EQ(frame->prepareTransfer(2, key, values), 1);
  QComboBox *combo = child<QComboBox>("NewOwnerCombo");
  ASSERT_GT(combo->count(), 0);
  expectChosenEntryReadable(combo, combo->currentIndex(), "handover-holder-popup");
}

// Tab walks an open handover's fields as they stand on the page: row by row
// from the top, left to right within a row (a spin button right after its
// field), down to "Ausführen" and "Abbruch".
TEST_F(FrameTransferWindowTest, TabWalksTheFieldsInTheOrderTheyStand) {
  TFrameTransferPage::THoldingValues values;
  values.holderId = person;
  ASSERT_EQ(frame->prepareTransfer(2, key, values), 1);
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
  QWidget *box = child<QGroupBox>("TransferGroupBox");
  QWidget *first = child<QLineEdit>("TransferKeyEd");
  first->setFocus();
  std::vector<QWidget *> walk{first};
  for (int i = 0; i < 40; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget *w = QApplication::focusWidget();
    if (!w || w == first || !box->isAncestorOf(w)) break;
    walk.push_back(w);
  }
  ASSERT_FALSE(walk.empty());
  EXPECT_EQ(walk.back()->objectName().toStdString(), "TransferCancelBtn");
  const auto place = [box](QWidget *w) { return QRect(w->mapTo(box, QPoint(0, 0)), w->size()); };
  for (size_t i = 1; i < walk.size(); ++i) {
    const QRect a = place(walk[i - 1]), b = place(walk[i]);
    const bool sameRow = std::abs(a.center().y() - b.center().y()) <= std::min(a.height(), b.height()) / 2;
    EXPECT_TRUE(sameRow ? b.left() > a.left() : b.center().y() > a.center().y())
        << walk[i - 1]->objectName().toStdString() << " -> " << walk[i]->objectName().toStdString();
  }
}

// "Ausführen" pressed by keyboard and refused (a bad date) keeps the focus:
// it does not pass on to "Abbruch", where the next Space would abort.
TEST_F(FrameTransferWindowTest, ARefusedRunKeepsTheFocusOnAusfuehren) {
  TFrameTransferPage::THoldingValues values;
  values.holderId = person;
  ASSERT_EQ(frame->prepareTransfer(2, key, values), 1);
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
  QLineEdit *date = child<QLineEdit>("DateEd");
  date->clear();
  QTest::keyClicks(date, "1.5.2024 8:3");
  auto *apply = child<QPushButton>("TransferApplyBtn");
  apply->setFocus();
  QTest::keyClick(apply, Qt::Key_Space);
  EXPECT_TRUE(said(230));
  ASSERT_TRUE(transferPage().isOpen());
  EXPECT_EQ(QApplication::focusWidget(), apply)
      << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
}

// The field colour marks the box alone: its open list is a plain list in
// the colours of any other list, or every holder in it reads as a wrong
// entry.
TEST_F(FrameTransferWindowTest, TheOpenHolderListIsAPlainList) {
  change([&] { named(5, "Berta"); });
  ASSERT_EQ(frame->prepareTransfer(2, key, TFrameTransferPage::THoldingValues{}), 1);
  QComboBox *combo = child<QComboBox>("NewOwnerCombo");
  ASSERT_GT(combo->count(), 1);
  combo->setCurrentIndex(0);
  const QColor box = combo->grab().toImage().pixelColor(combo->width() / 2, combo->height() / 2);
  combo->showPopup();
  QAbstractItemView *view = combo->view();
  QTRY_VERIFY(view->isVisible());
  view->setCurrentIndex(combo->model()->index(0, 0));
  QTest::qWait(50);
  const QImage shot = view->viewport()->grab().toImage();
  grabTo(view->window(), "handover-holder-popup-plain");
  const QRect row = view->visualRect(combo->model()->index(1, 0));
  ASSERT_TRUE(row.isValid());
  ASSERT_TRUE(QRect(QPoint(), shot.size()).contains(row.center()));
  const QColor back = shot.pixelColor(std::min(row.right(), shot.width() - 1) - 2, row.center().y());
  const QColor plain = QApplication::palette(view).color(QPalette::Base);
  EXPECT_EQ(back.name().toStdString(), plain.name().toStdString()) << "the box shows " << box.name().toStdString();
  EXPECT_NE(box.name().toStdString(), plain.name().toStdString()) << "the box lost its field colour";
  combo->hidePopup();
}

// "Unterschriften-Pad " shows for an issue only: the boxes before it and
// the buttons below stay where they stand without it.
TEST_F(FrameTransferWindowTest, TheSignaturePadLeavesTheCheckBoxesInPlace) {
  QGroupBox *box = child<QGroupBox>("TransferGroupBox");
  auto places = [&] {
    QApplication::processEvents();
    std::vector<QRect> at;
    for (const char *name : {"ReceiptCheck", "OverviewCheck", "TransferApplyBtn"}) {
      QWidget *w = child<QWidget>(name);
      at.emplace_back(w->mapTo(box, QPoint(0, 0)), w->size());
    }
    return at;
  };
  ASSERT_EQ(frame->prepareTransfer(1, key, TFrameTransferPage::THoldingValues{}), 1);
  ASSERT_FALSE(child<QCheckBox>("SigPadCheck")->isVisible());
  const std::vector<QRect> without = places();
  frame->resetTransfer(0);
  TFrameTransferPage::THoldingValues values;
  values.holderId = person;
  ASSERT_EQ(frame->prepareTransfer(2, key, values), 1);
  ASSERT_TRUE(child<QCheckBox>("SigPadCheck")->isVisible());
  EXPECT_EQ(places(), without);
}

// While a handover is open the action panels show captions instead of
// buttons; they keep their size, so the input box below does not move.
TEST_F(FrameTransferWindowTest, OpeningAHandoverLeavesTheInputBoxInPlace) {
  auto places = [&] {
    QApplication::processEvents();
    std::vector<QRect> at;
    for (QFrame *panel : frame->actionPanels) at.push_back(panel->geometry());
    at.push_back(child<QGroupBox>("TransferGroupBox")->geometry());
    return at;
  };
  const std::vector<QRect> closed = places();
  ASSERT_EQ(frame->prepareTransfer(1, key, TFrameTransferPage::THoldingValues{}), 1);
  ASSERT_FALSE(child<QPushButton>("OrderBtn")->isVisible());
  EXPECT_EQ(places(), closed);
}
