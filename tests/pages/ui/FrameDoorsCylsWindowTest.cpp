// The doors and cylinders pages offscreen, through their widgets: a new
// door with a typed cylinder on a building's own system, the keys grid, the
// cylinders page's retire, revoke and the no-keys mark, and pictures of both.

#include <QAction>
#include <QMenu>
#include <functional>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "data/HolderUnit.h"
#include "data/StockCountUnit.h"
#include "handover/ui/DefectCylUnitUi.h"
#include "handover/ui/PinningFrameUnit.h"
#include "pages/ui/FrameCylsUnitUi.h"
#include "pages/ui/FrameDoors2UnitUi.h"
#include "pages/ui/ListingFrameUnitUi.h"
#include "shell/ui/TableGridUnit.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/pages/ui/KeyBoxRecorder.h"
#include "tests/shell/ui/ModalTestSupport.h"
#include "tests/support/ui/WindowGrab.h"
#include "tools/ui/FloorplanFrameUnitUi.h"

namespace {

// Puts both pages over one data folder with a building that has its own locking system. The
// building stores the plain number 1001, while a cylinder of that system stores the building's id
// plus 1001, which is why the tests compare with house + 1001.
class DoorsCylsWindowTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    house = make(2, {{"n", "Haus A"}, {"ks", "1001"}});
    refillKeysystemCombos();
    doors = std::make_unique<TFrameDoors2>();
    setPageFrame(tabDoors, doors.get());
    cyls = std::make_unique<TFrameCyls>();
    setPageFrame(tabCylinders, cyls.get());
    for (QWidget *page : {static_cast<QWidget *>(doors.get()), static_cast<QWidget *>(cyls.get())}) page->resize(1100, 700);
    doors->setupPage();
    cyls->setupPage();
    // The first call came before the pages were created and could not reach their boxes, so the
    // systems are filled in once more.
    refillKeysystemCombos();
    doors->show();
    doors->refreshList();
    QApplication::processEvents();
  }
  void TearDown() override {
    // The pages are taken out of the registry before they are destroyed, so that it keeps no
    // pointer to a deleted page.
    forgetPageFrame(doors.get());
    forgetPageFrame(cyls.get());
    doors.reset();
    cyls.reset();
    PagesTest::TearDown();
  }
  std::string value(int64_t id, const char *key) {
    std::string v;
    DB->getValue(v, id, key);
    return v;
  }
  int64_t house = 0;
  std::unique_ptr<TFrameDoors2> doors;
  std::unique_ptr<TFrameCyls> cyls;
};

}  // namespace

// No cylinder exists at the start: saving the door has to create one from the typed name, link it
// and give it the length and the system. The system is stored on the cylinder and the door's own
// "ks" stays empty, so a door shown again gets its system from the linked cylinder.
TEST_F(DoorsCylsWindowTest, NewDoorWithATypedCylinderOnTheBuildingsSystem) {
  QTest::mouseClick(doors->NewBtn, Qt::LeftButton);
  ASSERT_EQ(doors->editState(), 2);
  EXPECT_TRUE(doors->KeysystemCombo->isEnabled()) << "a new door's system can be chosen";
  QTest::keyClicks(doors->DoorNameEd, "Haupteingang");
  doors->BuildingCombo->setCurrentIndex(doors->BuildingCombo->findText("Haus A"));
  // The box's entry carries the building's plain number, not the code stored on the cylinder. The
  // lookup passes a qlonglong, as wide as the program's 64-bit ids.
  const int own = doors->KeysystemCombo->findData(QVariant::fromValue<qlonglong>(1001));
  ASSERT_GE(own, 0) << "the box offers the building's own system";
  doors->KeysystemCombo->setCurrentIndex(own);
  doors->CylCombo->setFocus();
  doors->CylCombo->setEditText("Z-1");
  QTest::keyClicks(doors->CylLenEd, "30/35");
  QTest::mouseClick(doors->SaveBtn, Qt::LeftButton);
  ASSERT_EQ(doors->editState(), 0);
  const int64_t door = doors->currentId();
  const int64_t cylinder = DB->getFirstLinkedId(door, 6);
  ASSERT_NE(cylinder, 0);
  EXPECT_EQ(DB->getKeysystemCodeIfPositive(cylinder), house + 1001);
  EXPECT_EQ(value(cylinder, "len"), "30/35");
  EXPECT_EQ(value(door, "ks"), "");
  EXPECT_TRUE(DB->isLinked(door, 2, house));
  // Shown again: the cylinder's fields, the system box on "am Gebäude".
  EXPECT_EQ(doors->CylCombo->currentText(), "Z-1");
  EXPECT_EQ(doors->KeysystemCombo->currentIndex(), own);
  EXPECT_TRUE(doors->InterestingCheck->isChecked());
  // Editing it: the linked cylinder carries the system, the box stays shut.
  QTest::mouseClick(doors->EdBtn, Qt::LeftButton);
  ASSERT_EQ(doors->editState(), 1);
  EXPECT_FALSE(doors->KeysystemCombo->isEnabled());
  doors->CancelBtnClick();

  // A key linked to the door appears in the keys grid.
  const int64_t key = make(4, {{"n", "S1"}, {"cnt", "1"}, {"total", "2"}});
  // DB->link takes both ids first and then their classes in the same order: key and door, then 4
  // and 3.
  DB->link(key, door, 4, 3);
  DB->flushCacheAndSaveDB();
  doors->showItem(door);
  // Row 0 holds the titles, so one key makes two rows and the key itself is row 1.
  ASSERT_EQ(doors->KeysGrid->table->count(), 2);
  EXPECT_EQ(doors->KeysGrid->table->row(1)->getCellText(0), " S1");
  doors->KeysGrid->setCurrentRow(1);
  EXPECT_EQ(doors->selectedKey(), key);
  EXPECT_FALSE(doors->createAsKey1->isEnabled());  // until the list menu opens on a door
  doors->ListingFrame->ListBox->selectId(door);
  // The signal is emitted directly in place of a right click. Its handler brings the menu's
  // actions up to date, and the menu is closed at once so that it does not stay open during the
  // next steps.
  emit doors->ListingFrame->ListBox->customContextMenuRequested(QPoint(4, 4));
  doors->ListPopup->close();
  EXPECT_TRUE(doors->createAsKey1->isEnabled());
  emit doors->KeysGrid->customContextMenuRequested(QPoint(4, 30));
  doors->KeysPopup->close();
  EXPECT_TRUE(doors->IssueKey1->isEnabled()) << "a key in the grid's row";
  grabTo(doors.get(), "doors-page");
}

// Follows the numbers of one cylinder with five pieces: two are lost, which leaves 5 - 2 = 3 in
// the count and one row with a 2 in the whereabouts list; revoking the loss removes the row and
// brings the count back to 5.
TEST_F(DoorsCylsWindowTest, CylinderRetireRevokeAndTheKeysMark) {
  const int64_t cylinder = make(6, {{"n", "Z-9"}, {"ccnt", "5"}, {"ks", std::to_string(house + 1001)}});
  cyls->show();
  cyls->refreshList();
  cyls->showItem(cylinder);
  EXPECT_EQ(cyls->TotalEd->text(), "5");
  EXPECT_EQ(cyls->CountEd->text(), "5");

  // The handler has to be in place before the command is triggered, because the modal dialog runs
  // its own event loop and trigger returns only once it is closed.
  onModal([](QWidget *w) {
    auto *form = qobject_cast<TDefectCylForm *>(w);
    ASSERT_NE(form, nullptr);
    form->CntEd->setText("2");
    // The entry for the loss is chosen by position, since its text depends on the language.
    form->ActionCombo->setCurrentIndex(1);
    form->OkBtn->click();
  });
  cyls->defectCyls1->trigger();
  EXPECT_EQ(cyls->CountEd->text(), "3");
  ASSERT_EQ(cyls->OwnersGrid->rowCount(), 1);
  EXPECT_EQ(cyls->OwnersGrid->item(0, 1)->text(), "2");
  // The list returned belongs to the caller, hence the unique_ptr.
  auto list = std::unique_ptr<TOwnersInfoList>(getOwnersInfoList(cylinder, 0, true));
  EXPECT_EQ(list->entry(0)->documentNumber, "0001");

  // Edit and save unchanged: the building's system stays.
  QTest::mouseClick(cyls->EdBtn, Qt::LeftButton);
  ASSERT_EQ(cyls->editState(), 1);
  QTest::mouseClick(cyls->SaveBtn, Qt::LeftButton);
  EXPECT_EQ(cyls->editState(), 0);
  EXPECT_EQ(DB->getKeysystemCodeIfPositive(cylinder), house + 1001);

  // Revoke the loss.
  cyls->OwnersGrid->selectRow(0);
  // The command works on the selected row and asks before it revokes, so both the selection and
  // the answer have to be ready before it is triggered.
  hooks.answers.push_back(mrYes);
  cyls->NotDamaged1->trigger();
  EXPECT_EQ(cyls->OwnersGrid->rowCount(), 0);
  EXPECT_EQ(cyls->CountEd->text(), "5");

  cyls->CylCannotKeys1->trigger();
  EXPECT_EQ(value(cylinder, "dnl"), "4");
  ASSERT_EQ(cyls->PinningFrame->captions.size(), 1u);
  // isVisible holds only while the whole page is shown, so this check relies on the show() at the
  // start of the test.
  EXPECT_TRUE(cyls->PinningFrame->captions[0]->isVisible());
  grabTo(cyls.get(), "doors-cyls-page");
}

// A click on a label has to open the stock window narrowed to what the page shows. Values arrive
// trimmed and in quotes: " L 7 " becomes "L 7" with quotes around it, its inner blank kept. The
// lock labels leave the length empty, whereas the length label passes the lock number along with
// the length.
TEST_F(DoorsCylsWindowTest, LockAndLengthLabelsOpenTheStockWindowOnTheirValues) {
  const std::string own = std::to_string(house + 1001);
  const int64_t cylinder = make(6, {{"n", "Z-7"}, {"k603", " L 7 "}, {"len", "30/35"}, {"ks", own}});
  const int64_t door = make(3, {{"n", "Nordtür"}});
  // The fixture's link takes each id followed by its class, unlike DB->link, which takes the two
  // ids first. The door has no lock number of its own, so the one expected for it comes from this
  // cylinder.
  link(door, 3, house, 2);
  link(door, 3, cylinder, 6);
  DB->flushCacheAndSaveDB();
  refillKeysystemCombos();
  TKeyBoxRecorder box;
  struct Case {
    const char *what;
    std::function<TClickLabel *()> prepare;  // shows the page, returns the label to click
    int64_t keysystem;
    std::string lock, length;
  } cases[] = {
      {"door's lock number",
       [&] {
         doors->showItem(door);
         return doors->LockLabel;
       },
       house + 1001, "\"L 7\"", ""},
      {"cylinder's lock number",
       [&] {
         cyls->showItem(cylinder);
         return cyls->LockLabel;
       },
       house + 1001, "\"L 7\"", ""},
      {"cylinder's length",
       [&] {
         cyls->showItem(cylinder);
         return cyls->LenLabel;
       },
       house + 1001, "\"L 7\"", "\"30/35\""},
      {"new cylinder without system: every system",
       [&] {
         // An emptied editor has no system to narrow to; the request then has to name all systems,
         // with lock and length left empty.
         cyls->clearEditor();
         return cyls->LockLabel;
       },
       kKeyBoxAll, "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The recorder serves all cases and keeps what it saw last. Asserting exactly one more run
    // makes sure the values below belong to this click and not to the case before.
    const int32_t before = box.seen.runs;
    QTest::mouseClick(c.prepare(), Qt::LeftButton);
    ASSERT_EQ(box.seen.runs, before + 1);
    EXPECT_EQ(box.seen.view, 10) << "all cylinders";
    EXPECT_EQ(box.seen.keysystem, c.keysystem);
    EXPECT_EQ(box.seen.lock, c.lock);
    EXPECT_EQ(box.seen.length, c.length);
  }
}

// Both pages show a building row above their list: it offers every building
// and narrows the list to the records in the one chosen (a cylinder through
// its door).
TEST_F(DoorsCylsWindowTest, BuildingFilterOffersEveryBuildingAndNarrowsTheList) {
  const int64_t other = make(2, {{"n", "Haus B"}});
  const int64_t inA = make(3, {{"n", "Tür A"}});
  const int64_t inB = make(3, {{"n", "Tür B"}});
  link(inA, 3, house, 2);
  link(inB, 3, other, 2);
  const int64_t cylA = make(6, {{"n", "Zyl A"}});
  const int64_t cylB = make(6, {{"n", "Zyl B"}});
  // The cylinders get no link to a building, so the filter has to go from the cylinder to its door
  // and from there to the house.
  link(cylA, 6, inA, 3);
  link(cylB, 6, inB, 3);
  DB->flushCacheAndSaveDB();
  // Haus B was made after SetUp had filled the boxes, so they are filled again.
  refillBuildingFilterCombos();
  const struct {
    const char *page;
    TFrameMother *frame;
    std::function<void()> refresh;
    const char *inHouseA;
  } cases[] = {{"doors", doors.get(), [this] { doors->refreshList(); }, "Tür A"},
               {"cylinders", cyls.get(), [this] { cyls->refreshList(); }, "Zyl A"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.page);
    c.frame->show();
    c.refresh();
    QApplication::processEvents();
    TListingFrame *listing = c.frame->ListingFrame;
    QComboBox *filter = listing->HouseCombo;
    ASSERT_TRUE(filter->isVisibleTo(c.frame));
    EXPECT_EQ(filter->currentText().toStdString(), "alle Gebäude") << "an empty box is no filter a person can read";
    EXPECT_EQ(listing->ListBox->recordModel()->rowCount(), 2);
    const int a = filter->findText("Haus A");
    ASSERT_GE(a, 0) << "the box offers the buildings";
    filter->setCurrentIndex(a);
    QApplication::processEvents();
    ASSERT_EQ(listing->ListBox->recordModel()->rowCount(), 1);
    // Compares only the beginning, because a list line may carry more than the record's name.
    EXPECT_TRUE(listing->ListBox->recordModel()->index(0, 0).data().toString().startsWith(c.inHouseA));
    // Index 0 is "alle Gebäude": the filter is lifted again before the page is hidden.
    filter->setCurrentIndex(0);
    c.frame->hide();
  }
}

// A cylinder chosen from the box's list stays in the box, shows its fields
// and is the one linked on save; the focus coming back from the list must
// not refill the box under the choice.
TEST_F(DoorsCylsWindowTest, ACylinderPickedFromTheListIsTakenAndLinked) {
  const std::string own = std::to_string(house + 1001);
  // Both cylinders are on the building's system, so the box offers both and a wrong choice would
  // show in the length, the lock number and the link.
  make(6, {{"n", "Z-1"}, {"len", "30/30"}, {"ks", own}});
  const int64_t second = make(6, {{"n", "Z-2"}, {"len", "30/35"}, {"k603", "L2"}, {"ks", own}});
  DB->flushCacheAndSaveDB();
  refillKeysystemCombos();
  // Focus events reach a widget only in an active window, and this test depends on the focus going
  // to the list and coming back.
  doors->window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(doors->window()));
  QTest::mouseClick(doors->NewBtn, Qt::LeftButton);
  ASSERT_EQ(doors->editState(), 2);
  QTest::keyClicks(doors->DoorNameEd, "Nord");
  doors->BuildingCombo->setCurrentIndex(doors->BuildingCombo->findText("Haus A"));
  doors->KeysystemCombo->setCurrentIndex(doors->KeysystemCombo->findData(QVariant::fromValue<qlonglong>(1001)));
  // Taking the focus is the step after which the box has to hold the cylinders of the system
  // chosen just before.
  doors->CylCombo->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  ASSERT_EQ(doors->CylCombo->count(), 3) << "\"-\" and the two cylinders of the system";
  doors->CylCombo->showPopup();
  QAbstractItemView *list = doors->CylCombo->view();
  QTRY_VERIFY(list->isVisible());
  QTest::qWait(QApplication::doubleClickInterval() + 100);  // the list ignores a release right after it opened
  const int row = doors->CylCombo->findText("Z-2");
  ASSERT_GE(row, 0);
  // visualRect counts in coordinates of the viewport, so press and release are sent there and not
  // to the list itself.
  const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
  QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
  QTRY_VERIFY(!list->isVisible());
  // Lets the box handle the returning focus before the checks; a refill that wipes the choice
  // would happen here.
  QApplication::processEvents();
  EXPECT_EQ(doors->CylCombo->currentText(), "Z-2");
  EXPECT_EQ(doors->CylLenEd->text(), "30/35");
  EXPECT_EQ(doors->CylLockEd->text(), "L2");
  EXPECT_FALSE(doors->KeysystemCombo->isEnabled()) << "the chosen cylinder carries the system";
  QTest::mouseClick(doors->SaveBtn, Qt::LeftButton);
  ASSERT_EQ(doors->editState(), 0);
  EXPECT_EQ(DB->getFirstLinkedId(doors->currentId(), 6), second);
  // Still two cylinders: saving linked the existing record and did not create a third one from the
  // text in the box.
  EXPECT_EQ(DB->countActiveOfClass(6), 2);
  EXPECT_EQ(doors->CylCombo->currentText(), "Z-2");
}

// The note that stands in for a missing floor plan is written anew in the
// language the user switches to, like the page's own texts.
TEST_F(DoorsCylsWindowTest, TheFloorPlanNoteFollowsALanguageSwitch) {
  lng.loadLngFile(VAULTRA_FIXTURES "/../../resources/System/Languages/Vaultra.lng", false);
  TFloorPlanFrame *plan = doors->FloorPlanFrame;
  const struct {
    const char *shown;
    std::function<void()> show;
    const char *english, *german;
  } cases[] = {
      {"before a building is chosen", [&] { plan->setup(); }, "Please choose a building.",
       "Bitte wählen Sie ein Gebäude."},
      {"a floor without a plan", [&] { plan->showPlan(house, "1. OG", 0); },
       "There is no floor plan for this floor yet.", "Für dieses Stockwerk ist noch kein Grundriss hinterlegt."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.shown);
    lng.setLanguage(lngEnglish, lngEnglish);
    doors->applyLanguage();
    c.show();
    EXPECT_EQ(plan->InfoLabel1->text().toStdString(), c.english);
    // Every round ends in German, so the shared language object is not left in English after the
    // test.
    lng.setLanguage(lngGerman, lngEnglish);
    doors->applyLanguage();
    EXPECT_EQ(plan->InfoLabel1->text().toStdString(), c.german);
  }
}

// The cylinder's whereabouts list shows its headings whole in either
// language, also while it has no rows ("Whereabouts" was cut to
// "hereabou" in English).
TEST_F(DoorsCylsWindowTest, TheWhereaboutsHeadingsAreWholeInBothLanguages) {
  lng.loadLngFile(VAULTRA_FIXTURES "/../../resources/System/Languages/Vaultra.lng", false);
  cyls->show();
  for (const uint8_t language : {lngEnglish, lngGerman}) {
    SCOPED_TRACE(int(language));
    lng.setLanguage(language, lngEnglish);
    cyls->applyLanguage();
    QApplication::processEvents();
    QHeaderView *header = cyls->OwnersGrid->horizontalHeader();
    for (int column = 0; column < 3; ++column)
      EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column))
          << cyls->OwnersGrid->horizontalHeaderItem(column)->text().toStdString();
  }
  // lng outlives the test, so the language goes back to German.
  lng.setLanguage(lngGerman, lngEnglish);
}

// A zoom step reaches the doors page as a larger or smaller font: the keys
// grid's title row below the editor still shows whole.
TEST_F(DoorsCylsWindowTest, TheKeysGridTitlesFitAfterAZoomStep) {
  doors->applyLanguage();
  QApplication::processEvents();
  TTableGrid *grid = doors->KeysGrid;
  ASSERT_GE(grid->model()->rowCount(), 1);
  // pointSize is -1 for a font set in pixels; 10 then serves as the base. With a base of 9 the
  // loop tries 13 and then 9.
  const int base = doors->font().pointSize() > 0 ? doors->font().pointSize() : 10;
  for (const int size : {base + 4, base}) {
    SCOPED_TRACE(size);
    QFont font = doors->font();
    font.setPointSize(size);
    doors->setFont(font);
    // The grid has to take over the new font and adjust its columns before it is measured; the
    // metrics are therefore made after this and from the grid's own font.
    QApplication::processEvents();
    const QFontMetrics metrics(grid->font());
    for (int column = 0; column < grid->model()->columnCount(); ++column) {
      const QString title = grid->model()->index(0, column).data().toString();
      // The cell's text starts 6 pixels into the cell.
      EXPECT_LE(metrics.horizontalAdvance(title) + 6, grid->columnWidth(column)) << title.toStdString();
    }
  }
}
