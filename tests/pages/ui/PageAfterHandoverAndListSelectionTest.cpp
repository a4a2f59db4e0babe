// In the program's main window: a handover ends on the page it was started
// on (also when the holder's page was shown on the way), and a record list
// shows in the page's editor whatever entry it highlights, whether the
// highlight came from a click, the keys or the focus.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <tuple>

#include "data/HolderUnit.h"
#include "data/MiniDBUnit.h"
#include "documents/ui/DocumentsServicesUi.h"
#include "handover/FrameTransferUnit.h"
#include "handover/TransferUnit.h"
#include "handover/ui/FrameTransferUnitUi.h"
#include "handover/ui/HandoverShellUi.h"
#include "pages/ui/FrameKeysUnitUi.h"
#include "pages/ui/FramePersonsUnitUi.h"
#include "pages/ui/ListingFrameUnitUi.h"
#include "pages/ui/RecordPagesUi.h"
#include "shell/ui/GridHelpers.h"
#include "shell/ui/Unit1.h"
#include "shell/ui/UnitVT100WinUi.h"
#include "tests/support/DataFolderFixture.h"
#include "tests/support/ui/ProgramWindowRun.h"

namespace {

int32_t holderRowOf(TFrameKeys *keys, int64_t holder) {
  for (int32_t r = 0; r < int32_t(keys->holderRows.size()); ++r)
    if (keys->holdingOfRow(r)->holderId == holder) return r;
  return -1;
}

void issue(int64_t key, int64_t cabinet, int64_t person) {
  TTransferOrder order;
  order.action = 2;
  order.keyId = key;
  order.quantity = 1;
  order.cabinetId = cabinet;
  order.source = {owStandardStorage, cabinet};
  order.destination = {owAPerson, person};
  order.sign = -1;
  order.issueDate = getTodayPacked();
  ASSERT_TRUE(order.execute());
}

// The program's window with the record pages and the handover windows,
// logged in.
void openLoggedIn(TProgramWindowRun &run) {
  installRecordPages();
  installHandoverWindows();
  mainWindowInstallers = {installDocuments};
  ASSERT_TRUE(run.open());
  run.login();
  ASSERT_TRUE(loggedIn);
}

// A new key in a cabinet shown on the keys page, then the handover page
// brought to the front; the page, or null.
TFrameTransfer *handoverPageWithANewKey() {
  const int64_t key = newKeyInCabinet(*DB, "Haupt", 5, "Schrank A").first;
  showPage(tabKeys, true);
  QApplication::processEvents();
  auto *keys = dynamic_cast<TFrameKeys *>(FrameKeys);
  if (!keys) return nullptr;
  keys->showKey(key);
  showPage(tabTransfer, true);
  QApplication::processEvents();
  return dynamic_cast<TFrameTransfer *>(FrameTransfer);
}

// The same page with a delivery of that key opened by its button; the page,
// or null when none opened.
TFrameTransfer *handoverPageWithADeliveryOpen() {
  TFrameTransfer *transfer = handoverPageWithANewKey();
  if (!transfer) return nullptr;
  transfer->findChild<QPushButton *>("OrderBtn")->click();
  QApplication::processEvents();
  return transferPage().isOpen() ? transfer : nullptr;
}

}  // namespace

TEST(PageAfterHandoverAndListSelectionTest, AHandoverEndsOnThePageItWasStartedOn) {
  TProgramWindowRun run("vaultra-handover-back-");
  ASSERT_NO_FATAL_FAILURE(openLoggedIn(run));
  auto *tabs = run.window->findChild<QTabBar *>("PageControl");
  int64_t key = 0, cabinet = 0, anna = 0;
  std::tie(key, cabinet) = newKeyInCabinet(*DB, "Haupt", 5, "Schrank A");
  changeUnderFolderLock(*DB, [&] { anna = DB->newNamedRecord(5, "Anna", ""); });

  struct Case {
    const char *name;
    int32_t startedOn;
    int32_t action;  // 3 return, 5 loss
  } cases[] = {
      {"return from a holder row of the keys page", tabKeys, 3},
      {"loss from a holder row of the keys page", tabKeys, 5},
      {"return from the persons page", tabPersons, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    issue(key, cabinet, anna);
    showPage(c.startedOn, true);
    QApplication::processEvents();
    if (c.startedOn == tabKeys) {
      auto *keys = dynamic_cast<TFrameKeys *>(FrameKeys);
      ASSERT_NE(keys, nullptr);
      keys->showKey(key);
      const int32_t row = holderRowOf(keys, anna);
      ASSERT_GE(row, 0);
      keys->setHolderRow(row);
      if (c.action == 3) keys->startReturn();
      else keys->startLoss();
    } else {
      auto *persons = dynamic_cast<TFramePersons *>(FramePersons);
      ASSERT_NE(persons, nullptr);
      persons->showItem(anna);
      ASSERT_TRUE(selectGridRow(persons->KeysGrid, 1));
      persons->ReturnBtn->click();
    }
    QApplication::processEvents();
    ASSERT_TRUE(transferPage().isOpen());
    EXPECT_EQ(transferPage().action(), c.action);
    EXPECT_EQ(tabs->currentIndex(), tabTransfer);
    auto *transfer = dynamic_cast<TFrameTransfer *>(FrameTransfer);
    ASSERT_NE(transfer, nullptr);
    transfer->findChild<QCheckBox *>("ReceiptCheck")->setChecked(false);
    transfer->findChild<QPushButton *>("TransferApplyBtn")->click();
    QApplication::processEvents();
    ASSERT_FALSE(transferPage().isOpen());
    EXPECT_EQ(tabs->currentIndex(), c.startedOn);
  }
  EXPECT_TRUE(run.window->close());
}

TEST(PageAfterHandoverAndListSelectionTest, TheEditorShowsWhatTheListHighlights) {
  TProgramWindowRun run("vaultra-list-selection-");
  ASSERT_NO_FATAL_FAILURE(openLoggedIn(run));
  changeUnderFolderLock(*DB, [&] {
    for (const char *name : {"Bauer, Heinz", "Mayer, Eva", "Schmidt, Jan", "Şahin, Ülkü"}) DB->newNamedRecord(5, name, "");
  });
  showPage(tabPersons, true);
  QApplication::processEvents();
  auto *persons = dynamic_cast<TFramePersons *>(FramePersons);
  ASSERT_NE(persons, nullptr);
  persons->ListingFrame->fillList();
  QApplication::processEvents();
  TRecordListBox *list = persons->ListingFrame->ListBox;
  ASSERT_EQ(list->model()->rowCount(), 4);
  auto shownName = [&] { return persons->NameEd->text().toStdString(); };
  auto highlighted = [&] { return list->currentIndex().data().toString().toStdString(); };

  struct Step {
    const char *what;
    std::function<void()> act;
  } steps[] = {
      {"the list gets the focus", [&] {
         // As the window manager gives it (offscreen no window is active).
         QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
         QApplication::sendEvent(list, &focus);
       }},
      {"Down", [&] { QTest::keyClick(list, Qt::Key_Down); }},
      {"End", [&] {
         QTest::keyClick(list, Qt::Key_End);
         EXPECT_EQ(list->currentIndex().row(), 3);
       }},
      {"Up", [&] { QTest::keyClick(list, Qt::Key_Up); }},
      {"Home", [&] { QTest::keyClick(list, Qt::Key_Home); }},
      {"Down", [&] { QTest::keyClick(list, Qt::Key_Down); }},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    QApplication::processEvents();
    if (!list->currentIndex().isValid()) {
      // Nothing highlighted: nothing shown either.
      EXPECT_EQ(persons->currentId(), 0);
      continue;
    }
    EXPECT_FALSE(highlighted().empty());
    EXPECT_EQ(shownName(), highlighted());
    EXPECT_EQ(persons->currentId(), list->selectedId());
  }
  EXPECT_TRUE(run.window->close());
}

// Where the focus is once a page comes to the front: where the work on it
// goes on, never behind on the tab bar or on a list without a current row.
// The arrow keys on the focused tab bar keep it there, stepping the pages.
TEST(PageAfterHandoverAndListSelectionTest, APageShownTakesTheFocusWhereItsWorkGoesOn) {
  TProgramWindowRun run("vaultra-page-focus-");
  ASSERT_NO_FATAL_FAILURE(openLoggedIn(run));
  QWidget *window = run.window.get();
  auto *tabs = window->findChild<QTabBar *>("PageControl");
  int64_t key = 0, cabinet = 0, anna = 0;
  std::tie(key, cabinet) = newKeyInCabinet(*DB, "Haupt", 5, "Schrank A");
  changeUnderFolderLock(*DB, [&] { anna = DB->newNamedRecord(5, "Anna", ""); });
  showPage(tabPersons, true);
  showPage(tabKeys, true);
  QApplication::processEvents();
  auto *keys = dynamic_cast<TFrameKeys *>(FrameKeys);
  auto *persons = dynamic_cast<TFramePersons *>(FramePersons);
  ASSERT_NE(keys, nullptr);
  ASSERT_NE(persons, nullptr);
  auto focus = [&] { return window->focusWidget(); };
  auto listHasTheFocusOn = [&](TListingFrame *listing, int64_t id) {
    EXPECT_EQ(focus(), listing->ListBox);
    EXPECT_TRUE(listing->ListBox->currentIndex().isValid());
    EXPECT_EQ(listing->ListBox->selectedId(), id);
  };

  {
    SCOPED_TRACE("a handover started on the keys page ends there on the key's list entry");
    issue(key, cabinet, anna);
    showPage(tabKeys, true);
    keys->showKey(key);
    keys->setHolderRow(holderRowOf(keys, anna));
    keys->startReturn();
    QApplication::processEvents();
    ASSERT_EQ(tabs->currentIndex(), tabTransfer);
    auto *transfer = dynamic_cast<TFrameTransfer *>(FrameTransfer);
    ASSERT_NE(transfer, nullptr);
    EXPECT_EQ(focus(), transfer->DateEd);  // a return keeps its copy id
    transfer->findChild<QCheckBox *>("ReceiptCheck")->setChecked(false);
    transfer->findChild<QPushButton *>("TransferApplyBtn")->setFocus();
    transfer->findChild<QPushButton *>("TransferApplyBtn")->click();
    QApplication::processEvents();
    ASSERT_EQ(tabs->currentIndex(), tabKeys);
    listHasTheFocusOn(keys->ListingFrame, key);
  }
  {
    SCOPED_TRACE("a person shown: the list on that person");
    persons->showItem(anna);
    showPage(tabPersons, true);
    listHasTheFocusOn(persons->ListingFrame, anna);
  }
  {
    SCOPED_TRACE("no person shown: the first field, the search box");
    persons->clearEditor();
    showPage(tabKeys, true);
    showPage(tabPersons, true);
    QComboBox *search = persons->ListingFrame->SeekCombo;
    EXPECT_TRUE(focus() == search || search->isAncestorOf(focus())) << (focus() ? focus()->objectName().toStdString() + " in " + focus()->parentWidget()->objectName().toStdString() : "none");
  }
  {
    SCOPED_TRACE("Ctrl+N on the keys page: the new key's name");
    showPage(tabKeys, true);
    ASSERT_NE(run.action("New1"), nullptr);
    run.action("New1")->trigger();  // what Ctrl+N does
    QApplication::processEvents();
    ASSERT_EQ(keyEditState, 2);
    EXPECT_EQ(focus(), keys->KeyNameEd);
    showPage(tabPersons, true);
    showPage(tabKeys, true);
    EXPECT_EQ(focus(), keys->KeyNameEd) << "back on a page that edits";
    keys->KeyCancelBtnClick();
  }
  {
    SCOPED_TRACE("arrow keys on the tab bar");
    showPage(tabKeys, true);
    tabs->setFocus();
    QTest::keyClick(tabs, Qt::Key_Right);
    EXPECT_EQ(tabs->currentIndex(), tabPersons);
    EXPECT_EQ(focus(), tabs);
  }
  EXPECT_TRUE(run.window->close());
}

// The handover page's own action buttons hide themselves once the handover
// is open: the focus goes on in its date (a delivery keeps no copy id), not
// nowhere, so the person types on at once.
TEST(PageAfterHandoverAndListSelectionTest, AHandoverOpenedOnItsPageGoesOnInItsDate) {
  TProgramWindowRun run("vaultra-handover-focus-");
  ASSERT_NO_FATAL_FAILURE(openLoggedIn(run));
  TFrameTransfer *transfer = handoverPageWithANewKey();
  ASSERT_NE(transfer, nullptr);
  QPushButton *delivery = transfer->findChild<QPushButton *>("OrderBtn");
  ASSERT_NE(delivery, nullptr);
  delivery->setFocus();
  delivery->click();
  QApplication::processEvents();
  ASSERT_TRUE(transferPage().isOpen());
  EXPECT_FALSE(delivery->isVisible());
  EXPECT_EQ(run.window->focusWidget(), transfer->DateEd);
  transferPage().resetTransferPage();
  EXPECT_TRUE(run.window->close());
}

// An abort disables the focused "Abbruch" with the whole input box, and the
// window, back from the question, hands its focus to its first field: the
// tab bar. A click on another tab then still takes the focus into that
// page, as it does from anywhere else; only the bar's own arrow keys keep it
// on the bar.
TEST(PageAfterHandoverAndListSelectionTest, AClickOnATabTakesTheFocusIntoThePageAlsoFromTheBar) {
  TProgramWindowRun run("vaultra-abort-focus-");
  ASSERT_NO_FATAL_FAILURE(openLoggedIn(run));
  QWidget *window = run.window.get();
  auto *tabs = window->findChild<QTabBar *>("PageControl");
  showPage(tabPersons, true);
  auto *persons = dynamic_cast<TFramePersons *>(FramePersons);
  ASSERT_NE(persons, nullptr);
  TFrameTransfer *transfer = handoverPageWithADeliveryOpen();
  ASSERT_NE(transfer, nullptr);
  QPushButton *abort = transfer->findChild<QPushButton *>("TransferCancelBtn");
  abort->setFocus();
  run.hooks.answers = {mrYes};
  abort->click();
  QApplication::processEvents();
  ASSERT_FALSE(transferPage().isOpen());
  tabs->setFocus(Qt::ActiveWindowFocusReason);

  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tabPersons).center());
  QApplication::processEvents();
  ASSERT_EQ(tabs->currentIndex(), tabPersons);
  QComboBox *search = persons->ListingFrame->SeekCombo;
  QWidget *focus = window->focusWidget();
  EXPECT_TRUE(focus == search || search->isAncestorOf(focus))
      << (focus ? focus->objectName().toStdString() : "none");
  EXPECT_TRUE(run.window->close());
}

// Once no handover is open any more, aborted or carried out, the handover
// page's help no longer explains its action but the page itself, as when
// it was first shown; also after a visit to another page.
TEST(PageAfterHandoverAndListSelectionTest, AHandoverEndedTakesItsHelpAlong) {
  TProgramWindowRun run("vaultra-handover-help-");
  ASSERT_NO_FATAL_FAILURE(openLoggedIn(run));
  TFrameTransfer *transfer = handoverPageWithANewKey();
  ASSERT_NE(transfer, nullptr);
  auto helpShown = [&] { return std::filesystem::path(transfer->helpFileShown()).filename().string(); };
  EXPECT_EQ(helpShown(), "index.html");

  struct Case {
    const char *name;
    std::function<void()> end;
  } cases[] = {
      {"Abbruch", [&] {
         run.hooks.answers = {mrYes};
         transfer->findChild<QPushButton *>("TransferCancelBtn")->click();
       }},
      {"Ausführen", [&] { transfer->findChild<QPushButton *>("TransferApplyBtn")->click(); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    showPage(tabTransfer, true);
    transfer->findChild<QPushButton *>("OrderBtn")->click();
    QApplication::processEvents();
    ASSERT_TRUE(transferPage().isOpen());
    EXPECT_EQ(helpShown(), "order.html");
    c.end();
    QApplication::processEvents();
    ASSERT_FALSE(transferPage().isOpen());
    EXPECT_EQ(helpShown(), "index.html");
    showPage(tabKeys, true);
    showPage(tabTransfer, true);
    QApplication::processEvents();
    EXPECT_EQ(helpShown(), "index.html");
  }
  EXPECT_TRUE(run.window->close());
}

// "Abbruch" answered Yes disables itself with the input box it stands in.
// The focus then goes on at the page's first action button, where the next
// handover starts, and not on the tab bar, where the next arrow key would
// leave the page. "Nein" leaves it on "Abbruch" with the handover open.
TEST(PageAfterHandoverAndListSelectionTest, AnAbortedHandoverGoesOnAtThePagesFirstAction) {
  TProgramWindowRun run("vaultra-abort-first-action-");
  ASSERT_NO_FATAL_FAILURE(openLoggedIn(run));
  TFrameTransfer *transfer = handoverPageWithADeliveryOpen();
  ASSERT_NE(transfer, nullptr);
  QPushButton *abort = transfer->findChild<QPushButton *>("TransferCancelBtn");
  QPushButton *first = transfer->findChild<QPushButton *>("IssueBtn");
  ASSERT_NE(first, nullptr);
  const struct {
    int answer;
    bool open;
    QWidget *focus;
  } cases[] = {{mrNo, true, abort}, {mrYes, false, first}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.answer);
    abort->setFocus();
    run.hooks.answers = {c.answer};
    abort->click();
    QApplication::processEvents();
    EXPECT_EQ(transferPage().isOpen(), c.open);
    QWidget *focus = run.window->focusWidget();
    EXPECT_EQ(focus, c.focus) << (focus ? focus->objectName().toStdString() : "none");
  }
  EXPECT_TRUE(run.window->close());
}

// A handover closed because its key was deleted meanwhile takes its help
// along as well: by the refresh of the pages after a delete here, or by
// "Ausführen" when the key went at another workstation.
TEST(PageAfterHandoverAndListSelectionTest, AHandoverOfADeletedKeyTakesItsHelpAlong) {
  TProgramWindowRun run("vaultra-handover-deleted-help-");
  ASSERT_NO_FATAL_FAILURE(openLoggedIn(run));
  struct Case {
    const char *name;
    std::function<void(TFrameTransfer *)> close;
  } cases[] = {
      {"pages refreshed", [](TFrameTransfer *) { refreshAllPages(false); }},
      {"Ausführen", [](TFrameTransfer *t) { t->findChild<QPushButton *>("TransferApplyBtn")->click(); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TFrameTransfer *transfer = handoverPageWithADeliveryOpen();
    ASSERT_NE(transfer, nullptr);
    EXPECT_EQ(std::filesystem::path(transfer->helpFileShown()).filename().string(), "order.html");
    const int64_t key = transferPage().keys.get(0);
    changeUnderFolderLock(*DB, [&] { ASSERT_TRUE(DB->deactivateRecord(key)); });
    c.close(transfer);
    QApplication::processEvents();
    ASSERT_FALSE(transferPage().isOpen());
    EXPECT_EQ(std::filesystem::path(transfer->helpFileShown()).filename().string(), "index.html");
  }
  EXPECT_TRUE(run.window->close());
}
