#include "tools/FloorplanDoorsUnit.h"

#include "tests/tools/ToolsTestSupport.h"
#include "tools/PictureFileHelpers.h"

namespace {

class FloorplanDoorsTest : public ToolsDataTest {
 protected:
  void SetUp() override {
    ToolsDataTest::SetUp();
    doorSymbolColour = kDefaultDoorColour;
    selectedDoorSymbolColour = kDefaultSelectedDoorColour;
    change([&](TMiniDB &db) {
      house = named(2, "Hauptgebäude");
      door = named(3, "Tür 7");
      db.setValue(door, "flr", "1. OG");
      db.link(door, house, 3, 2);
    });
    plan = newFloorplan(house, "1. OG", "/plans/a.jpg");
    ASSERT_NE(plan, 0);
  }
  // A symbol with raw stored fields, as another program might have left it.
  int64_t rawSymbol(const std::string &xy, const std::string &dim, const std::string &rot = "") {
    int64_t id = 0;
    change([&](TMiniDB &db) {
      id = named(62, "Component");
      db.setValue(id, "xy", xy);
      db.setValue(id, "dim", dim);
      if (!rot.empty()) db.setValue(id, "rot", rot);
      db.link(plan, id, 61, 62);
    });
    return id;
  }
  TDoorCoord at(int32_t x, int32_t y, int32_t size, uint8_t rotation = 0, int64_t withDoor = 0) {
    TDoorCoord c;
    c.x = x, c.y = y, c.size = size, c.rotation = rotation, c.door = withDoor;
    return c;
  }
  int64_t house = 0, door = 0, plan = 0;
};

TEST_F(FloorplanDoorsTest, PictureFileAndLinkKeyNames) {
  struct Case {
    int64_t building;
    const char *floor, *file, *key;
  } cases[] = {
      {255, "1. OG", "00FF-312E204F47.jpg", "FpLnk312E204F47"},
      {1, "", "0001-.jpg", "FpLnk"},
      {0x12345, "  eg ", "12345-4547.jpg", "FpLnk4547"},
      // Upper-cased and written in Windows-1252: "ß" stays one byte, DF.
      {2, "Keller ß", "0002-4B454C4C455220DF.jpg", "FpLnk4B454C4C455220DF"},
  };
  for (const Case &c : cases) {
    std::string file, key;
    floorplanPictureFile(file, c.building, c.floor);
    floorplanLinkKey(key, c.floor);
    EXPECT_EQ(file, folder + "Images/Floorplan/" + c.file) << c.floor;
    EXPECT_EQ(key, c.key) << c.floor;
  }
}

TEST_F(FloorplanDoorsTest, LinksAndWhatCountsAsAPlan) {
  const std::filesystem::path linked = tempPath("plan.pdf");
  writeFileBytes(linked, "%PDF");
  std::string key, longKey, path;
  floorplanLinkKey(key, "EG");
  floorplanLinkKey(longKey, "Dachgeschoss!");  // 13 bytes: a key of 31 characters
  change([&](TMiniDB &db) {
    db.setValue(house, key, linked.string() + ";old remark");
    db.setValue(house, longKey, linked.string());
  });
  getFloorplanLink(path, house, "EG", true);
  EXPECT_EQ(path, linked.string());
  getFloorplanLink(path, house, "Dachgeschoss!", false);
  EXPECT_EQ(path, "");  // a key above 30 characters cannot be stored, so none is read
  EXPECT_TRUE(hasFloorplanPicture(house, "EG"));
  std::filesystem::remove(linked);
  getFloorplanLink(path, house, "EG", true);
  EXPECT_EQ(path, "");
  EXPECT_FALSE(hasFloorplanPicture(house, "EG"));
  // An active plan record alone is a plan; a picture alone too.
  EXPECT_TRUE(floorPlanExists(house, "1. OG"));
  EXPECT_FALSE(floorPlanExists(house, "2. OG"));
  std::string picture;
  floorplanPictureFile(picture, house, "2. OG");
  std::filesystem::create_directories(std::filesystem::path(picture).parent_path());
  writeJpeg(picture, newBitmap(8, 8, 0xFFFFFF));
  EXPECT_TRUE(floorPlanExists(house, "2. OG"));
}

TEST_F(FloorplanDoorsTest, PlacementsAsStored) {
  struct Case {
    const char *xy, *dim, *rot;
    bool complete;
    int32_t x, y, size, rotation;
  } cases[] = {
      {"10;20", "40", "2", true, 10, 20, 40, 2},
      {"10;abc", "40", "", false, 0, 0, 0, 0},  // y must be a number
      {"abc;20", "40", "", true, 0, 20, 40, 0},  // x falls back to 0
      {"10;20", "-1", "", false, 0, 0, 0, 0},
      {"10;20", "", "", false, 0, 0, 0, 0},
      {"10;20", "5000", "", false, 0, 0, 0, 0},  // far beyond any editor size
      {"10", "40", "", false, 0, 0, 0, 0},
      {"10;20", "40", "x", true, 10, 20, 40, 0},
      {"10;20", "40", "265", true, 10, 20, 40, 9},  // the low eight bits
  };
  for (const Case &c : cases) {
    const int64_t symbol = rawSymbol(c.xy, c.dim, c.rot);
    TDoorCoord coord;
    EXPECT_EQ(readDoorCoord(symbol, coord), c.complete) << c.xy << " " << c.dim;
    if (!c.complete) {
      // Neither drawn nor found.
      EXPECT_EQ(findDoorSymbolAt(plan, 10, 20), 0) << c.xy;
      TBitmap24 target = newBitmap(50, 50, 0xFFFFFF);
      EXPECT_FALSE(drawDoorSymbols(plan, target, 100, 0, nullptr));
    } else {
      EXPECT_EQ(coord.x, c.x);
      EXPECT_EQ(coord.y, c.y);
      EXPECT_EQ(coord.size, c.size);
      EXPECT_EQ(coord.rotation, c.rotation);
    }
    change([&](TMiniDB &db) { db.deactivateRecord(symbol); });
  }
}

TEST_F(FloorplanDoorsTest, HitTestIsStrictlyInsideTheSquare) {
  const int64_t symbol = newDoorSymbol(plan, at(100, 100, 40), kDoorSymbolType);
  ASSERT_NE(symbol, 0);
  struct Case {
    int32_t x, y;
    bool hit;
  } cases[] = {{100, 100, true}, {119, 100, true}, {120, 100, false}, {81, 81, true},
               {80, 100, false}, {100, 119, true}, {100, 120, false}, {119, 119, true}};
  for (const Case &c : cases) EXPECT_EQ(findDoorSymbolAt(plan, c.x, c.y), c.hit ? symbol : 0) << c.x << "," << c.y;
}

// The hit test keeps the placements it read while nothing changed; every
// change, here or at another workstation once reloaded, must show at once.
TEST_F(FloorplanDoorsTest, TheHitTestFollowsEveryMove) {
  const int64_t symbol = newDoorSymbol(plan, at(100, 100, 40), kDoorSymbolType);
  ASSERT_EQ(findDoorSymbolAt(plan, 100, 100), symbol);
  ASSERT_TRUE(writeDoorCoord(symbol, at(300, 300, 40)));
  EXPECT_EQ(findDoorSymbolAt(plan, 100, 100), 0);
  EXPECT_EQ(findDoorSymbolAt(plan, 300, 300), symbol);
  asOther([&](TMiniDB &db) { change([&](TMiniDB &s) { s.setValue(symbol, "xy", "500;500"); }, &db); });
  DB->reloadDB();
  EXPECT_EQ(findDoorSymbolAt(plan, 300, 300), 0);
  EXPECT_EQ(findDoorSymbolAt(plan, 500, 500), symbol);
  // A change not saved yet counts as well.
  DB->beginUpdate();
  DB->setValue(symbol, "xy", "700;700");
  EXPECT_EQ(findDoorSymbolAt(plan, 700, 700), symbol);
  EXPECT_EQ(findDoorSymbolAt(plan, 500, 500), 0);
  DB->endUpdate();
  EXPECT_EQ(findDoorSymbolAt(plan, 700, 700), symbol);
  // Another plan of the store has its own symbols.
  const int64_t other = newFloorplan(house, "EG", "/plans/eg.jpg");
  EXPECT_EQ(findDoorSymbolAt(other, 700, 700), 0);
  EXPECT_EQ(findDoorSymbolAt(plan, 700, 700), symbol);
  change([&](TMiniDB &db) { db.deactivateRecord(symbol); });
  EXPECT_EQ(findDoorSymbolAt(plan, 700, 700), 0);
}

TEST_F(FloorplanDoorsTest, SymbolsBlendIntoThePlan) {
  // Left third black (a line of the plan), middle grey, right white.
  TBitmap24 target = newBitmap(90, 30, 0xFFFFFF);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x) std::fill_n(target.pixel(x, y), 3, x < 30 ? 0 : 128);
  TSymbolMask bar;
  bar.size = 90;
  bar.dark.assign(90 * 90, 1);
  blendSymbol(bar, target, 45, 15, kDefaultDoorColour);  // $00E0FF: blue 0, green 224, red 255
  EXPECT_EQ(target.pixel(10, 10)[0], 0);                 // the black line stays visible
  EXPECT_EQ(target.pixel(10, 10)[2], 0);
  EXPECT_EQ(target.pixel(40, 10)[0], 64);  // grey: halfway to the colour
  EXPECT_EQ(target.pixel(40, 10)[1], 176);
  EXPECT_EQ(target.pixel(40, 10)[2], 191);
  EXPECT_EQ(target.pixel(80, 10)[0], 0);  // white: the colour itself
  EXPECT_EQ(target.pixel(80, 10)[1], 224);
  EXPECT_EQ(target.pixel(80, 10)[2], 255);
  // The mask is a bar through the centre: dark at the centre, light at the
  // corners, turned with the step.
  const TSymbolMask &flat = doorBars().getBitmap(40, 0);
  EXPECT_TRUE(flat.isDark(20, 20));
  EXPECT_TRUE(flat.isDark(35, 20));  // along the x axis at step 0
  EXPECT_FALSE(flat.isDark(20, 35));
  EXPECT_FALSE(flat.isDark(2, 2));
  const TSymbolMask &upright = doorBars().getBitmap(40, 4);  // 90 degrees
  EXPECT_TRUE(upright.isDark(20, 35));
  EXPECT_FALSE(upright.isDark(35, 20));
}

TEST_F(FloorplanDoorsTest, ZoomScalesSymbolsWithHalvesToEven) {
  EXPECT_EQ(zoomLength(11, 50), 6);
  EXPECT_EQ(zoomLength(21, 50), 10);
  EXPECT_EQ(zoomLength(40, 25), 10);
  EXPECT_EQ(zoomLength(40, 0), 40);
  ASSERT_NE(newDoorSymbol(plan, at(100, 60, 40, 9), kDoorSymbolType), 0);
  TBitmap24 target = newBitmap(100, 100, 0xFFFFFF);
  ASSERT_TRUE(drawDoorSymbols(plan, target, 25, 0, nullptr));
  EXPECT_TRUE(doorBars().holds(10, 1));  // size 40 at 25 %, rotation 9 as step 1
  EXPECT_NE(target.pixel(25, 15)[0], 0xFF);  // drawn at (25, 15)
}

TEST_F(FloorplanDoorsTest, TheSelectedSymbolIsDrawnWhereTheEditorHasIt) {
  const int64_t symbol = newDoorSymbol(plan, at(20, 20, 20), kDoorSymbolType);
  TDoorCoord moved = at(70, 20, 20);
  TBitmap24 target = newBitmap(100, 40, 0xFFFFFF);
  drawDoorSymbols(plan, target, 100, symbol, &moved);
  EXPECT_EQ(target.pixel(20, 20)[1], 0xFF);             // not at the stored place
  EXPECT_EQ(target.pixel(70, 20)[0], 0xFF);             // selected colour $FFE600: blue 255
  EXPECT_EQ(target.pixel(70, 20)[1], 0xE6);
}

TEST_F(FloorplanDoorsTest, SettingsRoundTripAndDefaults) {
  TFloorplanPropsRec s;
  ASSERT_TRUE(readPlanSettings(plan, s));
  EXPECT_EQ(s, TFloorplanPropsRec{});
  struct Case {
    uint8_t mode;
    const char *stored;
  } cases[] = {{1, "50"}, {2, "25"}, {0, ""}};
  for (const Case &c : cases) {
    TFloorplanPropsRec w{c.mode, true, 255, 65280};
    ASSERT_TRUE(writePlanSettings(plan, w));
    EXPECT_EQ(value(plan, "zoom"), c.stored);
    TFloorplanPropsRec r;
    readPlanSettings(plan, r);
    EXPECT_EQ(r, w);
  }
  change([&](TMiniDB &db) {
    db.setValue(plan, "zoom", "12");
    db.setValue(plan, "color1", "yellow");
  });
  readPlanSettings(plan, s);
  EXPECT_EQ(s.zoomMode, 0);
  EXPECT_EQ(s.doorColour, kDefaultDoorColour);
  EXPECT_FALSE(readPlanSettings(door, s));
}

TEST_F(FloorplanDoorsTest, WritingRelinksTheDoorAndPlanOfDoorFindsIt) {
  const int64_t symbol = newDoorSymbol(plan, at(5, 6, 30, 3), kDoorSymbolType);
  EXPECT_EQ(planOfDoor(door), 0);
  TDoorCoord c = at(15, 16, 50, 5, door);
  c.hint = "Notausgang";
  ASSERT_TRUE(writeDoorCoord(symbol, c));
  TDoorCoord r;
  ASSERT_TRUE(readDoorCoord(symbol, r));
  EXPECT_EQ(r.x, 15);
  EXPECT_EQ(r.size, 50);
  EXPECT_EQ(r.rotation, 5);
  EXPECT_EQ(r.hint, "Notausgang");
  EXPECT_EQ(r.door, door);
  EXPECT_EQ(planOfDoor(door), plan);
  int64_t other = 0;
  change([&](TMiniDB &) { other = named(3, "Tür 8"); });
  c.door = other;
  ASSERT_TRUE(writeDoorCoord(symbol, c));
  EXPECT_EQ(planOfDoor(door), 0);
  EXPECT_EQ(planOfDoor(other), plan);
  EXPECT_EQ(linked(symbol, 3), std::vector<int64_t>{other});
}

// ---- Two workstations on one folder -----------------------------------------------------

TEST_F(FloorplanDoorsTest, AHeldRecordLockRefusesTheWholeWriteAndNamesItsHolder) {
  const int64_t symbol = newDoorSymbol(plan, at(5, 6, 30), kDoorSymbolType);
  asOther([&](TMiniDB &db) {
    int32_t token = 0;
    ASSERT_TRUE(db.lockDatabaseFile(nullptr, token));
    ASSERT_TRUE(db.lockRecordForEdit(door, false, token, false));
    db.unlockDatabaseFile(token);
  });
  const std::string before = readFileBytes(folder + "Data.qda");
  EXPECT_FALSE(writeDoorCoord(symbol, at(50, 60, 30, 0, door)));  // linking the door needs its lock
  EXPECT_TRUE(hooks.saw("other"));
  EXPECT_EQ(readFileBytes(folder + "Data.qda"), before);
  DB->reloadDB();
  EXPECT_EQ(value(symbol, "xy"), "5;6");
  // Without a new door the door's lock is not needed.
  EXPECT_TRUE(writeDoorCoord(symbol, at(50, 60, 30)));
}

TEST_F(FloorplanDoorsTest, ASymbolRemovedElsewhereIsNotWrittenAgain) {
  const int64_t symbol = newDoorSymbol(plan, at(5, 6, 30), kDoorSymbolType);
  asOther([&](TMiniDB &db) { change([&](TMiniDB &s) { s.deactivateRecord(symbol); }, &db); });
  hooks.entries.clear();
  EXPECT_FALSE(writeDoorCoord(symbol, at(7, 8, 30)));
  ASSERT_EQ(hooks.texts().size(), 1u);
  EXPECT_FALSE(DB->isActive(symbol));
  EXPECT_EQ(value(symbol, "xy"), "5;6");
  // A plan removed elsewhere takes no new symbol.
  asOther([&](TMiniDB &db) { change([&](TMiniDB &s) { s.deactivateRecord(plan); }, &db); });
  EXPECT_EQ(newDoorSymbol(plan, at(1, 1, 30), kDoorSymbolType), 0);
}

TEST_F(FloorplanDoorsTest, TwoWorkstationsPlacingAFloorsFirstSymbolShareOnePlan) {
  int64_t theirs = 0;
  asOther([&](TMiniDB &) { theirs = newFloorplan(house, "EG", "/plans/eg.jpg"); });
  ASSERT_NE(theirs, 0);
  // This workstation has not seen it yet; the reload under the lock does.
  EXPECT_EQ(newFloorplan(house, "EG", "/plans/mine.jpg"), theirs);
  EXPECT_EQ(DB->countActiveOfClass(61), 2);  // "1. OG" and "EG"
  EXPECT_EQ(value(theirs, "jpg"), "/plans/eg.jpg");
}

}  // namespace
