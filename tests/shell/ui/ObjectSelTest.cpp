// Picking a building or a door of a building's floor from a record store.
#include <QPushButton>

#include "data/RecordLookupUnit.h"
#include "shell/ui/GridHelpers.h"
#include "shell/ui/ObjectSelUnit.h"
#include "tests/data/CoreDataFixture.h"
#include "tests/shell/ui/ModalTestSupport.h"

namespace {

class ObjectSelTest : public CoreDataTest {};

TEST_F(ObjectSelTest, DoorsOfTheRequestedFloorOnly) {
  int64_t building = make(2, {{"n", "Hauptgebäude"}});
  int64_t other = make(2, {{"n", "Nebengebäude"}});
  int64_t d1 = make(3, {{"n", "Tür B"}, {"flr", "1"}, {"romn", "101"}, {"rom", "Büro"}});
  int64_t d2 = make(3, {{"n", "Tür A"}, {"flr", "1"}});
  int64_t d3 = make(3, {{"n", "Tür C"}, {"flr", "2"}});
  int64_t d4 = make(3, {{"n", "Tür D"}, {"flr", ""}});
  int64_t d5 = make(3, {{"n", "Tür E"}, {"flr", "1"}});
  // Only d1 and d2 fit building and floor "1": d3 is on floor 2, d4 has an empty floor, and d5 is
  // on floor 1 but linked to the other building.
  for (int64_t d : {d1, d2, d3, d4}) link(d, 3, building, 2);
  link(d5, 3, other, 2);
  DB->flushCacheAndSaveDB();

  std::vector<std::string> shown;
  // Armed before the window opens, because the selecting call returns only after it closes; shown
  // is filled by then.
  onModal([&](QWidget *w) {
    auto *win = static_cast<TObjectSelWin *>(w);
    // Row 0 is skipped, so two doors give a RowCount of 3.
    for (int r = 1; r < win->Grid->RowCount(); ++r)
      shown.push_back(win->Grid->Cells(0, r) + "|" + win->Grid->Cells(1, r));
    EXPECT_FALSE(win->AllBtn->isEnabled());
    // Rows follow the display text, not creation: "Tür A" (d2) is row 1 and "Tür B" (d1) row 2, so
    // d1 must come back.
    selectGridRow(win->Grid, 2);
    win->OkBtn->click();
  });
  EXPECT_EQ(selectDoorOfBuildingFloor(building, "1"), d1);
  // Stops here on a wrong count, since the next checks index both entries.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[0].find("Tür A"), std::string::npos);
  EXPECT_NE(shown[1].find("Tür B"), std::string::npos);
  EXPECT_NE(shown[1].find("| 101 Büro"), std::string::npos);

  onModal([&](QWidget *w) {
    auto *win = static_cast<TObjectSelWin *>(w);
    EXPECT_EQ(win->Grid->RowCount(), 2);  // none offered: the empty row only
    win->ESCBtn->click();
  });
  // The other building's one door is on floor 1; leaving by ESCBtn yields 0, not a record id.
  EXPECT_EQ(selectDoorOfBuildingFloor(other, "2"), 0);

  onModal([&](QWidget *w) {
    auto *win = static_cast<TObjectSelWin *>(w);
    EXPECT_EQ(win->Grid->RowCount(), 3);
    EXPECT_EQ(win->Grid->Objects(0, 1), building);  // sorted by display text
    selectGridRow(win->Grid, 2);
    win->OkBtn->click();
  });
  EXPECT_EQ(selectBuilding(), other);
}

}  // namespace
