// Content forms, window frames and their modal loop, the dimming overlay,
// and the message window drawn in a window frame.
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/ContentFormUnit.h"
#include "shell/ui/MsgDlgFrameUnit.h"
#include "shell/ui/TextContentFrameUnit.h"
#include "shell/ui/WindowFrameUnit.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ui/TopFrameRunner.h"

namespace {

// Each test gets a shown 800 x 600 form with one page button, and newWindow hangs a content frame
// in a window frame registered with that form. Most tests call showModal or a helper that blocks
// in a nested loop, so whatever ends the loop is queued beforehand, by a single-shot timer or
// onTopFrame. Others drive the frame by hand with show, pushWindowFrame and closeWindow. The
// outcome is read from the returned result, the form's frame stack, its overlay and the visibility
// of the page button, which the overlay hides.
class WindowFrameTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    form = std::make_unique<TContentForm>();
    form->resize(800, 600);
    button = new QPushButton("Seite", form.get());
    button->setObjectName("PageButton");
    button->setGeometry(10, 10, 100, 30);
    form->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    // The form must go before the base class tears down. A test that has already reset it leaves a
    // null pointer, for which this does nothing.
    form.reset();
    VaultraTest::TearDown();
  }
  // A frame of the given size in a new hidden window frame.
  TWindowFrame *newWindow(bool dim, int w = 300, int h = 200) {
    // With dim set, the overlay exists and the page is hidden as soon as this returns, before the
    // frame is shown.
    TWindowFrame *win = form->newWindowFrame(dim);
    auto *content = new TContentFrame(win);
    content->resize(w, h);
    win->setContentFrame(content, true);
    return win;
  }
  std::unique_ptr<TContentForm> form;
  // Owned by the form as its Qt child, so it dangles once form is reset.
  QPushButton *button = nullptr;
};

TEST_F(WindowFrameTest, ModalLoopEndsWithTheResultOfEachWayToClose) {
  // Except for Escape, how is also the object name of the button to click. Escape gives the same 2
  // as Cancel, while the close button has its own result, 11.
  struct Case {
    const char *how;
    int expected;
  } cases[] = {{"OkBtn", 1}, {"CancelBtn", 2}, {"WindowCloseBtn", 11}, {"Escape", 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.how);
    TWindowFrame *win = newWindow(true);
    // Stays -1 if the timer never ran, so the later check for more than 0 also catches a loop that
    // ended by itself.
    int depthInside = -1;
    QTimer::singleShot(20, win, [&, win] {
      depthInside = messageLoopDepth;
      EXPECT_EQ(form->topWindowFrame(), win);
      if (std::string(c.how) == "Escape") QTest::keyClick(win, Qt::Key_Escape);
      else QTest::mouseClick(win->findChild<QPushButton *>(c.how), Qt::LeftButton);
    });
    EXPECT_EQ(win->showModal(), c.expected);
    EXPECT_GT(depthInside, 0);
    EXPECT_EQ(form->topWindowFrame(), nullptr);
    EXPECT_EQ(form->overlay, nullptr);  // detached: overlay gone, page shown again
    EXPECT_TRUE(button->isVisible());
    // The loop only closes the frame; the caller still owns it, and deleting it also takes it out
    // of windowFrames.
    delete win;
  }
  EXPECT_TRUE(form->windowFrames.empty());
}

TEST_F(WindowFrameTest, EscapeNeedsAVisibleEnabledCancelButton) {
  TWindowFrame *win = newWindow(false);
  win->CancelBtn->hide();
  QTimer::singleShot(20, win, [win] {
    QTest::keyClick(win, Qt::Key_Escape);
    // A result of 0 means the loop is still waiting, so OK has to be clicked to end it.
    EXPECT_EQ(win->modalResult, 0);
    EXPECT_TRUE(win->isVisible());
    win->OkBtn->click();
  });
  EXPECT_EQ(win->showModal(), 1);
  delete win;
}

TEST_F(WindowFrameTest, LoopSurvivesTheDestructionOfItsFrameOrForm) {
  TWindowFrame *win = newWindow(true);
  QTimer::singleShot(20, [win] { delete win; });
  // The frame is deleted while its own showModal is on the call stack, so the loop must end with
  // 11 without reading a member afterwards.
  EXPECT_EQ(win->showModal(), 11);
  EXPECT_TRUE(form->frameStack.empty());

  QPointer<TWindowFrame> second = newWindow(true);
  QTimer::singleShot(20, [this] { form.reset(); });
  EXPECT_EQ(second->showModal(), 11);
  EXPECT_TRUE(second.isNull());  // freed with its form, never touched by the loop
}

TEST_F(WindowFrameTest, CloseAllEndsRunningLoopsAndClosedFramesAreFreedLater) {
  // Logout closes every window frame: a running loop ends with 11.
  TWindowFrame *win = newWindow(true);
  onTopFrame(form.get(), [this](TWindowFrame *) { EXPECT_TRUE(form->closeAllWindowFrames()); });
  EXPECT_EQ(win->showModal(), 11);
  EXPECT_EQ(form->topWindowFrame(), nullptr);
  EXPECT_EQ(form->overlay, nullptr);

  // A closed frame marked to be freed goes when the next one is made.
  QPointer<TWindowFrame> closed = win;
  closed->freeWhenClosed = true;
  // Closing left the old frame alive; newWindowFrame deletes it before the new one is listed.
  TWindowFrame *next = newWindow(false);
  EXPECT_TRUE(closed.isNull());
  EXPECT_EQ(form->windowFrames, std::vector<TWindowFrame *>{next});
  delete next;
}

TEST_F(WindowFrameTest, DimmedFramesShareOneOverlayRemovedByTheFirstToClose) {
  TWindowFrame *lower = newWindow(true);
  ASSERT_NE(form->overlay, nullptr);
  int32_t id = form->overlayIdOf();
  EXPECT_FALSE(button->isVisible());
  lower->show();
  // Without showModal the frame has to be put on the stack by hand to count as the top one.
  form->pushWindowFrame(lower);
  TWindowFrame *upper = newWindow(true);
  EXPECT_EQ(upper->overlayId, id);
  upper->show();
  form->pushWindowFrame(upper);
  EXPECT_EQ(form->topWindowFrame(), upper);

  upper->closeWindow(1);
  EXPECT_EQ(form->overlay, nullptr);
  EXPECT_TRUE(button->isVisible());
  EXPECT_TRUE(lower->isVisible());
  EXPECT_EQ(form->topWindowFrame(), lower);
  // The overlay went with the upper frame, so closing the lower one must cope with finding none.
  lower->closeWindow(1);
  EXPECT_EQ(form->overlay, nullptr);
  EXPECT_EQ(form->topWindowFrame(), nullptr);
  delete upper;
  delete lower;
}

TEST_F(WindowFrameTest, OverlayDisablesTheMenuUntilItGoes) {
  // The menus must exist before the frame is made, because creating the overlay is what disables
  // them.
  auto *bar = new QMenuBar(form.get());
  QAction *file = bar->addMenu("Datei")->menuAction();
  QAction *off = bar->addMenu("Extras")->menuAction();
  off->setEnabled(false);
  TWindowFrame *win = newWindow(true);
  EXPECT_FALSE(file->isEnabled());
  // Deleting a frame that was never shown or closed must still remove its overlay.
  delete win;
  EXPECT_TRUE(file->isEnabled());
  EXPECT_FALSE(off->isEnabled());  // was disabled before: stays so
}

TEST_F(WindowFrameTest, KeptOverlayStaysUntilRemoved) {
  TWindowFrame *win = newWindow(true);
  win->keepOverlay = true;
  win->show();
  win->closeWindow(1);
  ASSERT_NE(form->overlay, nullptr);
  EXPECT_FALSE(button->isVisible());
  win->removeOverlay();
  EXPECT_EQ(form->overlay, nullptr);
  EXPECT_TRUE(button->isVisible());
  delete win;
}

TEST_F(WindowFrameTest, OverlayPictureHidesWhenTheFormGrowsByTenPixels) {
  TWindowFrame *win = newWindow(true);
  ASSERT_NE(form->overlay, nullptr);
  EXPECT_TRUE(form->overlay->isVisible());
  form->resize(805, 605);
  EXPECT_TRUE(form->overlay->isVisible());
  // Growth counts from the size the overlay was made at: 810 is only 5 wider than the last step
  // but 10 wider than 800. One direction is enough, as the height is back at 600.
  form->resize(810, 600);
  EXPECT_FALSE(form->overlay->isVisible());
  EXPECT_FALSE(button->isVisible());  // the page stays hidden until the overlay goes
  delete win;
  EXPECT_TRUE(button->isVisible());
}

TEST_F(WindowFrameTest, DraggingSnapsBackInsideTheForm) {
  TWindowFrame *win = newWindow(false);
  win->move(100, 100);
  win->show();
  QWidget *bar = win->WindowBar;
  auto send = [bar](QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(p), QPointF(bar->mapToGlobal(p)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(bar, &e);
  };
  send(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
  send(QEvent::MouseMove, {700, -200}, Qt::LeftButton);  // far right and above
  // The mouse went from (10, 10) to (700, -200), a shift of (690, -210), which is added to the
  // start at (100, 100). During the drag nothing is clamped.
  EXPECT_EQ(win->pos(), QPoint(790, -110));
  send(QEvent::MouseButtonRelease, {700, -200}, Qt::NoButton);
  // Only the release snaps back: 790 becomes 730, leaving 70 pixels of the frame inside the form,
  // and -110 becomes 0.
  EXPECT_EQ(win->pos(), QPoint(800 - 70, 0));
  EXPECT_EQ(win->dragX, 2147483647);
  delete win;
}

TEST_F(WindowFrameTest, MaximiseAndRestoreACentredFrame) {
  TWindowFrame *win = newWindow(false, 300, 200);
  win->centerInParent();
  QRect centred = win->geometry();
  win->restoreSize();  // never maximised: nothing
  EXPECT_EQ(win->geometry(), centred);
  win->FullscreenBtn->show();
  win->FullscreenBtnClick();
  EXPECT_EQ(win->placementMode, 2);
  EXPECT_EQ(win->geometry(), QRect(0, 0, 800, 600));
  form->resize(900, 700);  // re-filled on resize
  EXPECT_EQ(win->geometry(), QRect(0, 0, 900, 700));
  win->FullscreenBtnClick();
  EXPECT_EQ(win->placementMode, 1);
  EXPECT_EQ(win->size(), centred.size());
  // Restoring centres anew in the current form instead of returning to the old place: a frame 300
  // wide would land at x = 300, not at the former 250.
  EXPECT_EQ(win->pos(), QPoint((900 - centred.width()) / 2, (700 - centred.height()) / 2));
  delete win;
}

TEST_F(WindowFrameTest, MessageWindowOnTheForm) {
  onTopFrame(form.get(), [](TWindowFrame *top) {
    EXPECT_EQ(top->title(), "  Bestätigung");
    EXPECT_NE(top->findChild<TMsgDlgFrame *>(), nullptr);
    top->CancelBtn->click();
  });
  EXPECT_EQ(askInWindowFrame(form.get(), "Wirklich löschen? Dieser Text ist lang genug, um über mehrere Zeilen "
                                         "umbrochen zu werden, wenn der Rahmen nur 400 Pixel breit ist."),
            2);
  onTopFrame(form.get(), [](TWindowFrame *top) {
    // A plain window frame with Cancel hidden ignores Escape, but this one, with OK as its only
    // answer, must still close on it.
    EXPECT_TRUE(top->CancelBtn->isHidden());
    QTest::keyClick(top, Qt::Key_Escape);  // Escape closes with OK
  });
  showInfoInWindowFrame(form.get(), "Gespeichert.");
  EXPECT_EQ(form->topWindowFrame(), nullptr);
  EXPECT_TRUE(form->windowFrames.empty());

  form->destroying = true;  // a form that cannot make a window frame
  // With no frame to show, the question returns at once with 11, the same as a closed window, so
  // callers never take it for a yes.
  EXPECT_EQ(askInWindowFrame(form.get(), "?"), 11);
  form->destroying = false;
  EXPECT_EQ(showWindowFrameModal(nullptr), 11);
}

TEST_F(WindowFrameTest, TextFrameShowsTheTextModally) {
  // Lives on the stack and is shown twice, so a window frame may borrow it but must never delete
  // it.
  TTextContentFrame frame;
  onTopFrame(form.get(), [](TWindowFrame *top) {
    auto *memo = top->findChild<QPlainTextEdit *>("LicMemo");
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->toPlainText(), "Zeile 1\nZeile 2");
    EXPECT_TRUE(memo->isReadOnly());
    top->WindowCloseBtn->click();
  });
  frame.showText(form.get(), "Komponentenlizenzen", "Zeile 1\nZeile 2", true, true);
  EXPECT_EQ(form->topWindowFrame(), nullptr);

  // The window frame destroyed during its loop hands the caller's frame back.
  onTopFrame(form.get(), [](TWindowFrame *top) { delete top; });
  frame.showText(form.get(), "Komponentenlizenzen", "Text", true, false);
  // Qt deletes children with their parent, so the frame must be detached before the window dies,
  // and hostWindow cleared so that it doesn't point at freed memory.
  EXPECT_EQ(frame.parentWidget(), nullptr);
  EXPECT_EQ(frame.hostWindow, nullptr);
  EXPECT_EQ(frame.LicMemo->toPlainText(), "Text");
}

}  // namespace
