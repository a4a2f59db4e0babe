// The groups, cabinets, users and help pages and the category dialog
// offscreen, through their widgets.

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <array>
#include <functional>

#include "pages/ui/CategFormUnitUi.h"
#include "pages/ui/FrameCabinetUnitUi.h"
#include "pages/ui/FrameGroupsUnitUi.h"
#include "pages/ui/FrameHelpUnitUi.h"
#include "pages/ui/FrameUsersUnitUi.h"
#include "pages/ui/ListingFrameUnitUi.h"
#include "pages/ui/ListingGridFrameUnitUi.h"
#include "data/UnitVT100.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/TableGridUnit.h"
#include "shell/ui/WebBrowserLazUnit.h"
#include "tests/documents/DocumentsTestSupport.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/pages/ui/PageWindowTestSupport.h"
#include "tests/support/ui/PopupContrast.h"
#include "tools/ui/AuthorisationsFormUnitUi.h"
#include "tools/ui/DisallowFormUnitUi.h"

namespace {

class RecordPagesWindowTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    setJournalFolder(dataFolder);
  }
  // The page registered as the program's page of its tab, shown and set up.
  template <class TPage>
  void showPage(TPage &page, int tab, int width = 1000, int height = 650) {
    setPageFrame(tab, &page);
    page.resize(width, height);
    page.show();
    page.setupPage();
  }
};

TEST_F(RecordPagesWindowTest, GroupsAndCabinets) {
  TFrameGroups groups;
  showPage(groups, tabGroups);
  QTest::mouseClick(groups.NewBtn, Qt::LeftButton);
  groups.NameEd->setText(QString::fromUtf8("Büro"));
  QTest::mouseClick(groups.SaveBtn, Qt::LeftButton);
  EXPECT_EQ(groups.editState(), 0);
  EXPECT_EQ(listedTexts(groups.ListingFrame), QStringList{QString::fromUtf8("Büro")});

  TFrameCabinet cabinet;
  showPage(cabinet, tabCabinets);
  const int64_t key = make(4, {{"n", "Haupt"}});
  QTest::mouseClick(cabinet.NewBtn, Qt::LeftButton);
  QTest::keyClicks(cabinet.NameEd, "Schrank 1");
  QTest::mouseClick(cabinet.SaveBtn, Qt::LeftButton);
  const int64_t id = cabinet.currentId();
  ASSERT_NE(id, 0);
  link(key, 4, id, 8);
  DB->setLinkValue(key, id, "po", "7");
  DB->setLinkValue(key, id, "ct", "1");
  DB->setLinkValue(key, id, "tl", "2");
  DB->flushCacheAndSaveDB();
  cabinet.showItem(id);
  TTable *table = cabinet.KeysListingGridFrame->Grid->table;
  ASSERT_GE(table->count(), 2);
  EXPECT_EQ(table->row(1)->getCellText(0), " 7");
  EXPECT_EQ(table->row(1)->getCellText(2), "\t1 /   2 ");
  {
    // The count (ending in a blank) stands 8 pixels in from the cell's right edge and the name
    // is centred on its row, on the first data row's white.
    TTableGrid *grid = cabinet.KeysListingGridFrame->Grid;
    grid->clearMarks();
    QApplication::processEvents();
    const QImage shot = grid->viewport()->grab().toImage();
    auto inkIn = [&](const QRect &area) {
      QRect ink;
      for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
          if (qGray(shot.pixel(x, y)) < 128) ink |= QRect(x, y, 1, 1);
      return ink;
    };
    const int viewRow = 1 - grid->fixedRows;
    const QRect count = grid->visualRect(grid->model()->index(viewRow, 2));
    const QRect name = grid->visualRect(grid->model()->index(viewRow, 1));
    EXPECT_EQ(shot.pixel(count.left() + 1, count.top() + 1), qRgb(255, 255, 255));
    const QRect countInk = inkIn(count.adjusted(0, 0, -1, -1));
    ASSERT_FALSE(countInk.isEmpty());
    EXPECT_GE(count.right() - countInk.right(), 8);
    EXPECT_LE(count.right() - countInk.right(), 8 + QFontMetrics(grid->font()).horizontalAdvance(' ') + 3);
    const QRect nameInk = inkIn(name.adjusted(0, 0, -1, -1));
    ASSERT_FALSE(nameInk.isEmpty());
    EXPECT_GE(nameInk.left() - name.left(), 2);
    EXPECT_NEAR(nameInk.center().y(), name.center().y(), 3);
  }
  // A key counted out of the cabinet meanwhile shows its new count: saved
  // while another page was in front, or by a handover while the page stays
  // in front.
  struct CountCase {
    const char *way;
    const char *count;
    std::function<void()> before, after;
  };
  const CountCase countCases[] = {
      {"page shown again", "0", [&] { cabinet.hide(); }, [&] { cabinet.show(); }},
      {"handover", "2", [] {}, [] { refreshAfterTransfer(); }},
  };
  for (const CountCase &c : countCases) {
    SCOPED_TRACE(c.way);
    c.before();
    DB->setLinkValue(key, id, "ct", c.count);
    DB->flushCacheAndSaveDB();
    c.after();
    ASSERT_GE(table->count(), 2);
    EXPECT_EQ(table->row(1)->getCellText(2), std::string("\t") + c.count + " /   2 ");
  }
  // The grid as printed: the rows shown, trimmed, the heading row first.
  std::unique_ptr<TTable> printed = cabinet.keyGridTable();
  ASSERT_EQ(printed->count(), table->count());
  EXPECT_EQ(printed->row(0)->kind, rkHeader);
  EXPECT_EQ(printed->row(1)->getCellText(0), "7");
  EXPECT_EQ(printed->row(1)->getCellText(1), "Haupt");
  EXPECT_TRUE(cabinet.PrintBtn->isVisible());
  EXPECT_TRUE(cabinet.PrintBtn->isEnabled());
  // The button reaches the page's print: the print-or-export window opens.
  TScriptedShell shell;
  shell.onPrintSelect = [](TPrintSelectFrame &) { return 2; };
  setDocumentsShell(&shell);
  QTest::mouseClick(cabinet.PrintBtn, Qt::LeftButton);
  EXPECT_EQ(shell.printSelectRuns, 1);
  setDocumentsShell(nullptr);
}

TEST_F(RecordPagesWindowTest, CabinetKeyGridHeadingSortingColumnsAndDoubleClick) {
  TFrameCabinet cabinet;
  showPage(cabinet, tabCabinets);
  const int64_t cab = make(8, {{"n", "Schrank"}});
  // A building with its own locking system: the keys' names carry it after a tab.
  const int64_t house = make(2, {{"n", "Anlage Süd-Öst"}, {"ks", "1001"}});
  // Enough keys to scroll; the hooks run against the names, one name is
  // wider than a column may grow.
  std::vector<int64_t> keys;
  for (int i = 1; i <= 30; ++i) {
    const std::string name = i == 30 ? "Zentralschlüssel für sämtliche Außentüren im Südflügel" : "Key " + std::to_string(i);
    const int64_t key = make(4, {{"n", name}, {"ks", std::to_string(house + 1001)}});
    link(key, 4, cab, 8);
    DB->setLinkValue(key, cab, "po", std::to_string(31 - i));
    DB->setLinkValue(key, cab, "ct", "1");
    DB->setLinkValue(key, cab, "tl", "12");
    keys.push_back(key);
  }
  DB->flushCacheAndSaveDB();
  cabinet.showItem(cab);
  QApplication::processEvents();
  TTableGrid *grid = cabinet.KeysListingGridFrame->Grid;
  TTable *table = grid->table;
  QHeaderView *header = grid->horizontalHeader();

  // The heading row is the grid's fixed heading, not a row to select, and
  // stays in view when the rows scroll.
  EXPECT_EQ(grid->fixedRows, 1);
  ASSERT_EQ(table->count(), 31);
  EXPECT_EQ(grid->model()->rowCount(), 30);
  EXPECT_TRUE(header->isVisible());
  EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), toQ(table->row(0)->getCellText(0)));
  EXPECT_EQ(table->row(1)->idA, keys[29]) << "hook 1 first";
  grid->setFocus();
  grid->selectSingleRow(1);
  QTest::keyClick(grid, Qt::Key_Up);
  EXPECT_EQ(grid->currentRow(), 1);
  EXPECT_FALSE(grid->isRowMarked(0));
  grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
  QApplication::processEvents();
  EXPECT_GT(grid->verticalScrollBar()->maximum(), 0);
  EXPECT_TRUE(header->isVisible());
  EXPECT_LE(header->geometry().bottom(), grid->viewport()->geometry().top());

  // A click on a heading sorts by that column, a second one the other way.
  auto clickHeading = [&](int col) {
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(col) + 5, header->height() / 2));
  };
  clickHeading(1);
  EXPECT_EQ(table->row(1)->idA, keys[0]);
  EXPECT_EQ(table->row(2)->idA, keys[1]);
  EXPECT_EQ(table->row(30)->idA, keys[29]);
  clickHeading(1);
  EXPECT_EQ(table->row(1)->idA, keys[29]);
  EXPECT_EQ(table->row(30)->idA, keys[0]);
  // The names descending put the hooks in ascending order: the hooks'
  // heading then turns them round.
  clickHeading(0);
  EXPECT_EQ(table->row(1)->idA, keys[0]);

  // The columns as wide as their texts as drawn (the part after the tab 8
  // pixels after the name), at most 300 pixels of text, filling the grid
  // without running past it, also after the page narrows.
  const QFontMetrics metrics(grid->font());
  const int pad = grid->font().pointSize() + 4;
  auto checkColumns = [&](const char *when) {
    SCOPED_TRACE(when);
    int sum = 0;
    for (int c = 0; c < 3; ++c) sum += grid->columnWidth(c);
    EXPECT_EQ(sum, grid->viewport()->width());
    EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
  };
  cabinet.resize(1500, 650);
  QApplication::processEvents();
  checkColumns("wide");
  const QString shortName = toQ(table->row(2)->getCellText(1));
  const qsizetype tab = shortName.indexOf('\t');
  ASSERT_GT(tab, 0);
  EXPECT_GE(grid->columnWidth(1),
            metrics.horizontalAdvance(shortName.left(tab)) + 8 + metrics.horizontalAdvance(shortName.mid(tab + 1)) + 10);
  EXPECT_EQ(grid->columnWidth(1), 300 + pad) << "the long name";
  EXPECT_GE(grid->columnWidth(0), metrics.horizontalAdvance(toQ(table->row(0)->getCellText(0))) + 10);
  cabinet.resize(760, 650);
  QApplication::processEvents();
  checkColumns("narrow");
  EXPECT_LT(grid->columnWidth(1), 300 + pad);
  cabinet.resize(1500, 650);
  QApplication::processEvents();
  checkColumns("wide again");
  EXPECT_EQ(grid->columnWidth(1), 300 + pad);

  // A double click shows the key on the keys page and brings that page to
  // the front, unless its tab is hidden.
  auto doubleClickRow = [&](int32_t row) {
    grid->scrollToTop();
    QApplication::processEvents();
    const QRect cell = grid->visualRect(grid->model()->index(row - grid->fixedRows, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  };
  tabs.active = tabCabinets;
  tabs.visible[size_t(tabKeys)] = false;
  doubleClickRow(2);
  EXPECT_EQ(tabs.active, tabCabinets);
  EXPECT_FALSE(tabs.visible[size_t(tabKeys)]);
  tabs.visible[size_t(tabKeys)] = true;
  tabs.shown.clear();
  doubleClickRow(2);
  EXPECT_EQ(tabs.active, tabKeys);
  ASSERT_FALSE(tabs.shown.empty());
  EXPECT_EQ(tabs.shown.front(), std::make_pair(int32_t(tabKeys), false));
  // A key deleted (here or at another workstation) since the grid was
  // filled has no page: the page in front stays.
  tabs.active = tabCabinets;
  tabs.shown.clear();
  ASSERT_TRUE(DB->deleteRecord(table->row(2)->idA));
  doubleClickRow(2);
  EXPECT_EQ(tabs.active, tabCabinets);
  EXPECT_TRUE(tabs.shown.empty());
}

namespace {
// The journal page as far as the users page calls on it.
class TJournalRecorder : public TFrameHistoryPage {
 public:
  std::vector<std::string> shown;
  void showItemJournal(int32_t kind, int64_t itemId, const std::string &name, const std::string &) override {
    shown.push_back(std::to_string(kind) + " " + std::to_string(itemId) + " " + name);
  }
  void printList() override {}
  void clearHistoryGrid() override {}
  void applyHolderTerms() override {}
};
}  // namespace

TEST_F(RecordPagesWindowTest, UsersPageWithTheRightsDialog) {
  TFrameUsers users;
  showPage(users, tabUsers, 900, 600);
  installAuthorisationsDialog();
  QTest::mouseClick(users.UserNewBtn, Qt::LeftButton);
  QTest::keyClicks(users.UserNameEd, "Bert");
  users.UserPW1Ed->setText("geheim");
  users.UserPW2Ed->setText("geheim");
  QTest::mouseClick(users.UserSaveBtn, Qt::LeftButton);
  ASSERT_EQ(usersEditState, 0);
  const int64_t bert = selectedUserId;
  // The rights dialog: all "Nein", OK.
  QTimer::singleShot(0, [] {
    TAuthorisationsForm *dialog = authorisationsForm();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->AllNoBtn, Qt::LeftButton);
    QTest::mouseClick(dialog->OkBtn, Qt::LeftButton);
  });
  QTest::mouseClick(users.AuthorisationsBtn, Qt::LeftButton);
  // Opened while viewing, OK leaves the user open for editing: the button
  // under the mouse is still "Speichern", and that click writes the rights.
  EXPECT_EQ(usersEditState, 1);
  ASSERT_TRUE(users.UserSaveBtn->isVisible());
  EXPECT_FALSE(users.UserNewBtn->isVisible());
  TUserAuth before;
  fillUserAuthAtLogin(&before, bert);
  EXPECT_EQ(before.values[rightChangePersons], rightYes) << "written before the save";
  QTest::mouseClick(users.UserSaveBtn, Qt::LeftButton);
  EXPECT_EQ(usersEditState, 0);
  EXPECT_EQ(selectedUserId, bert);
  TUserAuth next;
  fillUserAuthAtLogin(&next, bert);
  EXPECT_EQ(next.values[rightChangePersons], rightNo);
  // "Journal": the journal page filtered to the user.
  TJournalRecorder journal;
  FrameHistory = &journal;
  ASSERT_TRUE(users.UserHistoryBtn->isVisible());
  QTest::mouseClick(users.UserHistoryBtn, Qt::LeftButton);
  FrameHistory = nullptr;
  EXPECT_EQ(journal.shown, (std::vector<std::string>{"1 " + std::to_string(bert) + " Bert"}));
  setAuthorisationsDialog(nullptr);
}

// The rights dialog colours each choice box by its answer (pale red for
// "Nein", pale green for a yes): the chosen entry of its open list must
// still stand out from that colour, as in every other list.
TEST_F(RecordPagesWindowTest, TheChosenEntryOfAnOpenRightsListIsReadable) {
  TFrameUsers users;
  showPage(users, tabUsers, 900, 600);
  installAuthorisationsDialog();
  QTest::mouseClick(users.UserNewBtn, Qt::LeftButton);
  QTest::keyClicks(users.UserNameEd, "Bert");
  QTest::mouseClick(users.UserSaveBtn, Qt::LeftButton);
  ASSERT_EQ(usersEditState, 0);
  bool looked = false;
  QTimer::singleShot(0, [&looked] {
    TAuthorisationsForm *dialog = authorisationsForm();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->AllNoBtn, Qt::LeftButton);
    QComboBox *combo = dialog->combos[0];
    for (const int chosen : {0, 1}) {
      SCOPED_TRACE(chosen == 0 ? "no" : "yes");
      combo->setCurrentIndex(chosen);
      expectChosenEntryReadable(combo, chosen);
    }
    looked = true;
    QTest::mouseClick(dialog->CancelBtn, Qt::LeftButton);
  });
  QTest::mouseClick(users.AuthorisationsBtn, Qt::LeftButton);
  EXPECT_TRUE(looked);
  setAuthorisationsDialog(nullptr);
}

// A list click that reaches the users page while it edits (the list selects
// an entry of its own, as the demo tour does) neither drops what was typed
// nor moves the edit, and its lock, to another user.
TEST_F(RecordPagesWindowTest, AUsersListClickWhileEditingKeepsTheEdit) {
  const int64_t anna = make(1, {{"n", "Anna"}});
  const int64_t bert = make(1, {{"n", "Bert"}});
  TFrameUsers users;
  showPage(users, tabUsers, 900, 600);
  for (const bool isNew : {true, false}) {
    SCOPED_TRACE(isNew ? "new" : "edited");
    if (isNew) {
      QTest::mouseClick(users.UserNewBtn, Qt::LeftButton);
      ASSERT_EQ(users.ListingFrame->ListBox->selectedId(), 0);
    } else {
      users.showUser(bert);
      ASSERT_TRUE(users.startEditUser());
      users.ListingFrame->ListBox->selectId(anna);
    }
    users.UserNameEd->setText("Getippt");
    if (isNew)
      users.ListingFrame->selectFirstEntry();
    else
      emit users.ListingFrame->listBoxClicked();
    EXPECT_EQ(usersEditState, isNew ? 2 : 1);
    EXPECT_EQ(selectedUserId, isNew ? 0 : bert);
    EXPECT_EQ(users.UserNameEd->text(), "Getippt");
    users.UserCancelBtnClick();
    EXPECT_EQ(users.editLockCount(), 0);
    EXPECT_EQ(heldCount(bert), 0);
    EXPECT_EQ(heldCount(anna), 0);
  }
}

// Locking systems and buildings often have long names: the restrictions
// dialog shows them whole, in the list of what the user sees and in the list
// of what is hidden from him.
TEST_F(RecordPagesWindowTest, TheRestrictionsDialogShowsLongNamesWhole) {
  const std::string longName = "Hauptgebäude Süd – Verwaltungsflügel, Tiefgarage";
  const std::array<std::string, 501> savedNames = keysystemNames;
  for (std::string &name : keysystemNames) name.clear();
  keysystemNames[1] = "Nord";
  keysystemNames[2] = longName;
  make(2, {{"n", longName}});
  const int64_t user = make(1, {{"n", "Bert"}});
  installRestrictionsDialog();
  std::vector<std::string> cut;
  QTimer::singleShot(0, [&] {
    TDisallowForm *dialog = disallowForm();
    ASSERT_NE(dialog, nullptr);
    // The long system hidden: both lists of the systems hold a long name.
    dialog->AllBox1->setCurrentRow(1);
    QTest::mouseClick(dialog->DisallowBtn1, Qt::LeftButton);
    QApplication::processEvents();
    for (QListWidget *list : {dialog->AllBox1, dialog->DisBox1, dialog->AllBox2})
      for (int row = 0; row < list->count(); ++row)
        if (list->visualItemRect(list->item(row)).right() > list->viewport()->width() ||
            list->horizontalScrollBar()->maximum() > 0)
          cut.push_back(list->objectName().toStdString() + ": " + list->item(row)->text().toStdString());
    QTest::mouseClick(dialog->UndoBtn, Qt::LeftButton);
    QTest::mouseClick(dialog->CloseBtn, Qt::LeftButton);
  });
  showRestrictionsDialog(user);
  EXPECT_EQ(cut, std::vector<std::string>{});
  keysystemNames = savedNames;
}

TEST_F(RecordPagesWindowTest, HelpKeepsOneViewerAndCategoriesArePicked) {
  TFrameHelp help;
  help.setupPage();
  TAWebBrowser *first = help.viewer();
  ASSERT_NE(first, nullptr);
  help.setupPage();
  EXPECT_EQ(help.viewer(), first);

  const int64_t fire = make(17, {{"n", "Brandschutz"}});
  TItemList selection;
  selection.add(fire);
  QTimer::singleShot(0, [] {
    TCategForm *dialog = categForm();
    ASSERT_NE(dialog, nullptr);
    dialog->SelNone1->trigger();
    QTest::mouseClick(dialog->OkBtn, Qt::LeftButton);
  });
  EXPECT_TRUE(showCategDialog(3, false, nullptr, &selection));
  EXPECT_EQ(selection.count(), 0);
}

}  // namespace
