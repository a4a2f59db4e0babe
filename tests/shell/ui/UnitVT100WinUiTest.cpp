// The window half of the shell's services: record list boxes with their
// search combos and group gaps, check lists, combo boxes as the services
// see them, and the wait panels on the main window.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "shell/ui/BasicsWinUnit.h"
#include "base/TableUnit.h"
#include "shell/ui/ContentFormUnit.h"
#include "shell/ui/QtUiHooksUnit.h"
#include "shell/ui/TableGridUnit.h"
#include "shell/ui/UnitVT100WinUi.h"
#include "shell/ui/WaitPanelUnit.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/shell/ui/ModalTestSupport.h"

namespace {

class ShellWindowTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    form = std::make_unique<TContentForm>();
    form->resize(800, 600);
    form->show();
    appMainWindow = form.get();
    setShellWindow(&installQtShellWindow());
    QApplication::processEvents();
  }
  void TearDown() override {
    setShellWindow(&window);
    appMainWindow = nullptr;
    form.reset();
    ShellTest::TearDown();
  }
  int panelsOn(QWidget *parent) { return int(parent->findChildren<TWaitPanel *>().size()); }

  std::unique_ptr<TContentForm> form;
};

TEST_F(ShellWindowTest, ListBoxFillKeepsTheSelectionAndFillsTheSearchCombo) {
  TItemList persons;
  for (const char *name : {"Maier Hans", "Maier Eva", "Huber Max", "Zorn Ute"})
    persons.add(make(5, {{"n", name}}));
  TRecordListBox list(form.get());
  QAbstractItemModelTester tester(list.recordModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  QComboBox search(form.get());
  search.setEditable(true);
  fillListingListBox(&list, 5, &persons, &search, false, 0, 2147483647, nullptr);
  ASSERT_EQ(list.model()->rowCount(), 4);
  EXPECT_EQ(list.model()->index(0, 0).data().toString(), "Huber Max");
  EXPECT_EQ(search.count(), 2);  // the show-all text and "Maier"
  EXPECT_EQ(search.itemText(1), "Maier");

  ASSERT_TRUE(list.selectId(persons.get(3)));
  search.setEditText("maier");
  fillListingListBox(&list, 5, &persons, &search, false, 0, 2147483647, nullptr);
  EXPECT_EQ(list.model()->rowCount(), 2);
  // A row's text is made when first shown: a refill shows its own.
  EXPECT_EQ(list.model()->index(0, 0).data().toString(), "Maier Eva");
  EXPECT_EQ(list.selectedId(), 0);  // the selected person is no longer listed
  EXPECT_EQ(search.currentText(), "maier");
  search.setEditText("");
  fillListingListBox(&list, 5, &persons, &search, false, 0, 2147483647, nullptr);
  EXPECT_TRUE(list.isEnabled());
  ASSERT_TRUE(list.selectId(persons.get(3)));
  fillListingListBox(&list, 5, &persons, &search, false, 0, 2147483647, nullptr);
  EXPECT_EQ(list.selectedId(), persons.get(3));
}

TEST_F(ShellWindowTest, AnAbandonedFillLeavesTheListAsItWas) {
  TItemList ids;
  DB->beginUpdate();
  for (int i = 0; i < 100; ++i) ids.add(DB->newNamedRecord(2, "Haus " + std::to_string(i), ""));
  DB->endUpdate();
  TRecordListBox list(form.get());
  fillListingListBox(&list, 2, &ids, nullptr, false, 0, 2147483647, nullptr);
  ASSERT_EQ(list.model()->rowCount(), 100);
  list.selectId(ids.get(5));

  int32_t counter = 0;
  struct TAbandoning : TUiHooks {
    TUiHooks *inner;
    int32_t *counter;
    TAbandoning(TUiHooks *inner, int32_t *counter) : inner(inner), counter(counter) {}
    void showMessage(TMsgKind k, const std::string &c, const std::string &t) override { inner->showMessage(k, c, t); }
    int askQuestion(TMsgKind k, const std::string &c, const std::string &t, const std::vector<int> &b, int d) override {
      return inner->askQuestion(k, c, t, b, d);
    }
    bool inputQuery(const std::string &c, const std::string &p, std::string &v) override {
      return inner->inputQuery(c, p, v);
    }
    void showText(const std::string &c, const std::string &t) override { inner->showText(c, t); }
    void processMessages() override { ++*counter; }  // a newer fill starts meanwhile
    void beginWait(const std::string &t, bool c) override { inner->beginWait(t, c); }
    void endWait() override { inner->endWait(); }
    void progress(const std::string &t, long long p, long long m) override { inner->progress(t, p, m); }
    bool cancelRequested() override { return inner->cancelRequested(); }
  } abandoning(&hooks, &counter);
  TUiHooks *before = setUiHooks(&abandoning);
  TItemList fewer;
  fewer.add(ids.get(0));
  fillListingListBox(&list, 2, &fewer, nullptr, false, 0, 2147483647, &counter);
  setUiHooks(before);
  EXPECT_EQ(list.model()->rowCount(), 100);
  EXPECT_EQ(list.selectedId(), ids.get(5));
  EXPECT_TRUE(list.isEnabled());
}

TEST_F(ShellWindowTest, KeysByLockIdentifierStandInTallerGroups) {
  sortModes[4] = 2;
  TItemList keys;
  for (auto [name, lock] : {std::pair{"S1", "A"}, {"S2", "A"}, {"S3", "B"}})
    keys.add(make(4, {{"n", name}, {"k603", lock}}));
  DB->setDescriptionFunction(4, [](std::string &out, int64_t id, TQStringList *fields, uint8_t) {
    std::string lock, name;
    fields->getValue(lock, "k603");
    fields->getValue(name, "n");
    out = decodeStoredValue(lock) + "\t" + decodeStoredValue(name);
    (void)id;
  });
  DB->rebuildDescriptionCache();
  TRecordListBox list(form.get());
  list.resize(200, 300);
  fillListingListBox(&list, 4, &keys, nullptr, false, 0, 2147483647, nullptr);
  ASSERT_EQ(list.model()->rowCount(), 3);
  const int plain = list.sizeHintForRow(0);
  EXPECT_EQ(list.sizeHintForRow(1), TRecordListDelegate::gapRowHeight(plain));  // last of group "A"
  EXPECT_EQ(list.sizeHintForRow(2), plain);
  EXPECT_FALSE(list.uniformItemSizes());
  sortModes[4] = 0;
  list.grab().save(QString::fromStdString(tempPath("groups.png").string()));
}

TEST_F(ShellWindowTest, CheckListTicksByClickAndSyncsTheIds) {
  const int64_t d1 = make(3, {{"n", "Tür 1"}}), d2 = make(3, {{"n", "Tür 2"}});
  TItemList ticked;
  ticked.add(d2);
  TRecordListBox list(form.get(), true);
  list.resize(200, 200);
  list.show();
  fillLinkCheckListBox(&list, 3, &ticked, nullptr, true, 0, 0, 0, 0);
  ASSERT_EQ(list.model()->rowCount(), 2);
  auto state = [&](int row) { return list.model()->index(row, 0).data(Qt::CheckStateRole).toInt(); };
  EXPECT_EQ(state(0), Qt::Unchecked);  // ticked and unticked in one order
  EXPECT_EQ(state(1), Qt::Checked);
  // A click on the box ticks, a click on the text only selects.
  const QRect first = list.visualRect(list.model()->index(0, 0));
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(first.left() + 5, first.center().y()));
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(first.right() - 5, first.center().y()));
  EXPECT_EQ(state(0), Qt::Checked);
  list.setCurrentIndex(list.model()->index(1, 0));
  QTest::keyClick(&list, Qt::Key_Space);
  EXPECT_EQ(state(1), Qt::Unchecked);
  syncItemListFromCheckListBox(&list, &ticked);
  EXPECT_EQ(ids(&ticked), (std::vector<int64_t>{d1}));
}

TEST_F(ShellWindowTest, ComboBoxesAsTheServicesSeeThem) {
  QComboBox combo(form.get());
  TComboChoiceBox choice(&combo);
  choice.setItems({{"-", 0}, {"Haus", 17}});
  EXPECT_EQ(choice.itemIndex(), -1);
  selectComboItemById(&choice, 17);
  EXPECT_EQ(combo.currentText(), "Haus");
  EXPECT_EQ(getComboSelectedId(&choice, 0), 17);
  fillComboKeepSelection(&choice, {{"-", 0}, {"Anbau", 3}, {"Haus", 17}});
  EXPECT_EQ(combo.currentIndex(), 2);
  choice.setEnabled(false);
  EXPECT_FALSE(combo.isEnabled());
}

TEST_F(ShellWindowTest, OneMainWaitPanelAndNoneLeftByAnExport) {
  showPleaseWait();
  showPrintingWait();
  EXPECT_EQ(panelsOn(form.get()), 1);
  EXPECT_FALSE(tabs.enabled);
  hideMainWaitPanel();
  QApplication::processEvents();
  EXPECT_EQ(panelsOn(form.get()), 0);

  // The export's dialog is answered by a path that cannot be written.
  answerFileDialog("/nonexistent-folder/x.xlsx");
  TTableGrid grid(form.get());
  auto *table = new TTable;
  table->setCellTextAt(0, 0, "x");
  grid.setTable(table, true, true);
  QWidget panelParent(form.get());
  exportTableToFile(&grid, 0, 0, &panelParent);
  EXPECT_EQ(panelsOn(&panelParent), 0);
  EXPECT_TRUE(hooks.saw(UnitVT100::phraseText(74)));
}

// Printing a long list runs under the main wait panel: the progress the
// work reports through the hooks shows on that panel's bar.
TEST_F(ShellWindowTest, TheMainWaitPanelShowsTheProgressOfItsWork) {
  TUiHooks *before = setUiHooks(&installQtUiHooks());
  showPrintingWait();
  TWaitPanel *panel = form->findChild<TWaitPanel *>();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->progressBar, nullptr);
  uiHooks().progress("", 250, 1000);
  ASSERT_NE(panel->progressBar, nullptr);
  EXPECT_EQ(panel->progressBar->maximum(), 1000);
  EXPECT_EQ(panel->progressBar->value(), 250);
  hideMainWaitPanel();
  // Without any wait panel a report shows nothing and leaves nothing behind.
  uiHooks().progress("", 500, 1000);
  QApplication::processEvents();
  EXPECT_EQ(panelsOn(form.get()), 0);
  setUiHooks(before);
}

// A message or question during work (such as the desktop's refusal to
// open a document just printed) stands alone: the wait panels under it and
// the wait cursor are gone while it shows, and work that goes on after it
// shows its panel again.
TEST_F(ShellWindowTest, NoWaitPanelStaysBehindABox) {
  TUiHooks *before = setUiHooks(&installQtUiHooks());
  showPrintingWait();
  uiHooks().progress("", 250, 1000);
  uiHooks().beginWait("Ausdruck läuft ...", false);
  ASSERT_EQ(panelsOn(form.get()), 2);
  for (bool question : {false, true}) {
    SCOPED_TRACE(question);
    int shownPanels = -1;
    bool waitCursor = true;
    onModal([&](QWidget *box) {
      shownPanels = 0;
      for (TWaitPanel *panel : form->findChildren<TWaitPanel *>()) shownPanels += panel->isVisible() ? 1 : 0;
      waitCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
      clickButton(box, "OkBtn");
    });
    if (question)
      uiHooks().askQuestion(TMsgKind::Error, "", "Das Dokument konnte nicht geöffnet werden.", {mrOk}, mrOk);
    else
      uiHooks().showMessage(TMsgKind::Error, "", "Das Dokument konnte nicht geöffnet werden.");
    EXPECT_EQ(shownPanels, 0);
    EXPECT_FALSE(waitCursor);
    int visible = 0;
    for (TWaitPanel *panel : form->findChildren<TWaitPanel *>()) visible += panel->isVisible() ? 1 : 0;
    EXPECT_EQ(visible, 2);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  }
  uiHooks().endWait();
  hideMainWaitPanel();
  QApplication::processEvents();
  EXPECT_EQ(panelsOn(form.get()), 0);
  setUiHooks(before);
}

TEST_F(ShellWindowTest, ButtonRowAndCentredLabel) {
  QWidget row(form.get());
  row.setGeometry(0, 0, 700, 30);
  std::vector<QToolButton *> buttons;
  for (const char *caption :
       {"Neu", "Ändern", "Löschen", "Drucken", "Kopie", "Suche", "Ein sehr langer Knopftext mit vielen Wörtern"}) {
    auto *button = new QToolButton(&row);
    button->setText(caption);
    button->setGeometry(int(buttons.size()) * 10, 0, 20, 24);
    buttons.push_back(button);
  }
  row.show();
  std::vector<QWidget *> list = collectSpeedButtonsSorted(&row);
  ASSERT_EQ(list.size(), 8u);
  EXPECT_EQ(list[0], &row);
  layoutSpeedButtonRow(list);
  for (size_t i = 1; i < 6; ++i) EXPECT_EQ(buttons[i]->width(), buttons[0]->width());
  EXPECT_GT(buttons[6]->width(), buttons[5]->width());  // the outlier keeps its own width
  EXPECT_EQ(buttons[1]->x(), buttons[0]->x() + buttons[0]->width());

  QLabel label(form.get());
  QWidget reference(form.get());
  reference.setGeometry(100, 100, 400, 200);
  showCenteredInfoLabel(&label, "Keine Einträge", &reference);
  EXPECT_TRUE(label.isVisible());
  EXPECT_NEAR(label.geometry().center().x(), reference.geometry().center().x(), 2);

  QWidget panel(form.get());
  auto *top = new QLabel("oben", &panel), *below = new QLabel("unten", &panel);
  top->move(0, 10);
  below->move(0, 50);
  shiftControlsBelow(&panel, 40, 25);
  EXPECT_EQ(top->y(), 10);
  EXPECT_EQ(below->y(), 75);
}

}  // namespace

// A fill that makes the list longer than the view brings the vertical
// scroll bar; the rows then are as wide as the narrower view, with no
// horizontal scroll bar cutting the text at the right. Also when the fill
// happens while the page is hidden (an import) and the page is shown after.
TEST_F(ShellWindowTest, AFillThatBringsTheScrollBarKeepsTheRowsInTheView) {
  for (const bool hiddenWhileFilled : {false, true}) {
    QWidget area(form.get());
    area.setGeometry(0, 0, 400, 300);
    TRecordListBox list(&area);
    list.setGeometry(0, 0, 300, 200);
    area.show();
    TItemList few, many;
    few.add(make(5, {{"n", "Berg"}}));
    for (int i = 0; i < 40; ++i) many.add(make(5, {{"n", "Person " + std::to_string(i) + "\tAnlage Süd-Ost"}}));
    fillListingListBox(&list, 5, &few, nullptr, false, 0, 2147483647, nullptr);
    QApplication::processEvents();
    ASSERT_FALSE(list.verticalScrollBar()->isVisible());
    if (hiddenWhileFilled) area.hide();
    fillListingListBox(&list, 5, &many, nullptr, false, 0, 2147483647, nullptr);
    QApplication::processEvents();
    area.show();
    QApplication::processEvents();
    EXPECT_TRUE(list.verticalScrollBar()->isVisible()) << hiddenWhileFilled;
    EXPECT_FALSE(list.horizontalScrollBar()->isVisible()) << hiddenWhileFilled;
    EXPECT_EQ(list.visualRect(list.model()->index(0, 0)).right(), list.viewport()->rect().right()) << hiddenWhileFilled;
  }
}
