#include "tools/FloorplanVisualUnit.h"

#include "tests/tools/FloorplanDrawingReference.h"
#include "tests/tools/ToolsTestSupport.h"
#include "tools/FloorplanDoorsUnit.h"
#include "tools/PictureFileHelpers.h"

namespace {

class FloorplanVisualTest : public ToolsDataTest {
 protected:
  // A visual with a picture of w x h loaded.
  void load(TVisualFloorplan &v, int w, int h) {
    const auto path = tempPath("plan.jpg");
    writeJpeg(path, newBitmap(w, h, 0xFFFFFF));
    ASSERT_TRUE(v.views.load(path.string()));
  }
};

TEST_F(FloorplanVisualTest, PointsBetweenPlanAndView) {
  struct Case {
    uint16_t rotation, zoom;
    int32_t px, py, vx, vy;
  } cases[] = {
      {90, 100, 10, 20, 280, 10}, {180, 100, 10, 20, 390, 280}, {270, 100, 10, 20, 20, 390},
      {0, 50, 11, 21, 6, 10},     {0, 200, 10, 20, 20, 40},     {90, 50, 10, 20, 140, 5},
  };
  TVisualFloorplan v;
  load(v, 400, 300);
  for (const Case &c : cases) {
    v.rotation = c.rotation;
    v.zoom = c.zoom;
    int32_t x = c.px, y = c.py;
    v.planToView(x, y);
    EXPECT_EQ(x, c.vx) << c.rotation << "/" << c.zoom;
    EXPECT_EQ(y, c.vy) << c.rotation << "/" << c.zoom;
    if (c.zoom == 100) {
      v.viewToPlan(x, y);
      EXPECT_EQ(x, c.px) << c.rotation;
      EXPECT_EQ(y, c.py) << c.rotation;
    }
  }
}

TEST_F(FloorplanVisualTest, AnUnreadablePictureLeavesTheLoadedOne) {
  TVisualFloorplan v;
  load(v, 40, 30);
  writeFileBytes(tempPath("broken.jpg"), std::string("\xFF\xD8\xFF", 3) + "broken");
  TPictureFileResult result;
  EXPECT_FALSE(v.views.load(tempPath("broken.jpg").string(), &result));
  EXPECT_EQ(v.views.width, 40);
  EXPECT_EQ(v.views.count(), 1);
  EXPECT_EQ(v.views.fileName, tempPath("plan.jpg").string());
}

TEST_F(FloorplanVisualTest, ViewsAreMadeOncePerZoomAndTurnedWithTheirSymbols) {
  TVisualFloorplan v;
  load(v, 30, 20);
  // Zoom 12 keeps the minimum of 4 pixels.
  TPictureView *small = v.views.get(TViewKey{0, 12, 0});
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->width, 4);
  EXPECT_EQ(small->wholeBitmap().width, 4);
  EXPECT_EQ(v.views.get(TViewKey{0, 12, 0}), small);
  EXPECT_EQ(v.views.get(TViewKey{0, 0, 0}), v.views.item(0));  // zoom 0 is 100: the picture itself
  v.rotation = 90;
  v.zoom = 200;
  const TSharedView shown = v.render();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->width, 40);
  EXPECT_EQ(shown->height, 60);
  const TBitmap24 whole = shown->wholeBitmap();
  EXPECT_EQ(whole.width, 40);
  EXPECT_EQ(whole.height, 60);
  // Nothing changed: the same view again.
  EXPECT_EQ(v.render(), shown);
  // Another selection draws it anew.
  v.selected = 99;
  const TSharedView again = v.render();
  EXPECT_NE(again, shown);
  EXPECT_NE(again->serial(), shown->serial());
}

// The views of a plan share its picture and hold no pixels of their own:
// taken through every zoom and turn, they hold the picture once and a
// little beside it, never a zoomed copy.
TEST_F(FloorplanVisualTest, EveryZoomAndTurnHoldsThePictureOnce) {
  TVisualFloorplan v;
  load(v, 600, 400);
  const uint64_t picture = uint64_t(600) * 400 * 3;
  for (uint16_t zoom : {12, 25, 50, 100, 150, 200})
    for (uint16_t rotation : {0, 90, 180, 270}) {
      v.zoom = zoom;
      v.rotation = rotation;
      const TSharedView shown = v.render();
      ASSERT_NE(shown, nullptr);
      EXPECT_EQ(shown->picture(), v.views.picture()) << zoom << "/" << rotation;
    }
  // Less than a tenth of the one view at 200 % besides the picture.
  EXPECT_LT(v.views.bytesHeld(), picture + picture * 4 / 10);
  EXPECT_EQ(v.views.count(), 6 + 6 * 4);  // a plain view per zoom, one with symbols per zoom and turn
}

// A view is made part by part, where the window shows it: every part must
// be exactly the whole drawing's pixels there, at every zoom and turn, grey
// or in colour, with symbols that overlap, leave the edge, are selected or
// moved in the editor and not stored yet.
TEST_F(FloorplanVisualTest, EveryPartOfAViewIsThePlainDrawingThere) {
  // A plan with lines and a tinted room, so every pixel counts.
  TBitmap24 picture = newBitmap(161, 119, 0xF0F0F0);
  for (int32_t y = 0; y < 119; ++y)
    for (int32_t x = 0; x < 161; ++x)
      if (x % 40 < 2 || y % 30 < 2) std::fill_n(picture.pixel(x, y), 3, uint8_t(20 + x % 7));
      else if (x > 60 && y > 50) picture.pixel(x, y)[0] = uint8_t(100 + y), picture.pixel(x, y)[2] = uint8_t(2 * x);
  const auto path = tempPath("lines.png");
  writePng(path, picture);
  int64_t house = 0;
  change([&](TMiniDB &) { house = named(2, "Hauptgebäude"); });
  const int64_t plan = newFloorplan(house, "EG", path.string());
  ASSERT_NE(plan, 0);
  const auto at = [](int32_t x, int32_t y, int32_t size, uint8_t rotation) {
    TDoorCoord c;
    c.x = x, c.y = y, c.size = size, c.rotation = rotation;
    return c;
  };
  const int64_t selected = newDoorSymbol(plan, at(50, 40, 40, 2), kDoorSymbolType);
  const int64_t overlapping = newDoorSymbol(plan, at(60, 45, 30, 5), kDoorSymbolType);
  ASSERT_NE(overlapping, 0);
  ASSERT_NE(newDoorSymbol(plan, at(158, 3, 40, 0), kDoorSymbolType), 0);   // over the edge
  ASSERT_NE(newDoorSymbol(plan, at(0, 118, 51, 3), kDoorSymbolType), 0);   // over the corner
  ASSERT_NE(newDoorSymbol(plan, at(-500, 40, 40, 1), kDoorSymbolType), 0);  // outside
  TDoorCoord editing = at(70, 60, 60, 7);  // moved in the editor, not stored
  editing.selected = true;

  TVisualFloorplan v;
  ASSERT_TRUE(v.views.load(path.string()));
  v.plan = plan;
  v.selected = selected;
  v.selectedPlacement = editing;
  for (bool grey : {false, true})
    for (uint16_t zoom : {12, 25, 50, 100, 150, 200})
      for (uint16_t rotation : {0, 90, 180, 270}) {
        v.settings.gray = grey;
        v.zoom = zoom;
        v.rotation = rotation;
        const TSharedView shown = v.render();
        ASSERT_NE(shown, nullptr);
        const TBitmap24 reference = planDrawingReference(picture, plan, zoom, rotation, grey, selected, &editing);
        const std::string what = std::to_string(zoom) + "/" + std::to_string(rotation) + (grey ? " grey" : "");
        ASSERT_EQ(shown->width, reference.width) << what;
        ASSERT_EQ(shown->height, reference.height) << what;
        EXPECT_EQ(shown->wholeBitmap().data, reference.data) << what;
        // Tiles of an odd side, the last ones cut at the edges, and parts
        // that reach beyond the view.
        for (int32_t side : {7, 64}) {
          TBitmap24 assembled = newBitmap(reference.width, reference.height, 0);
          for (int32_t y = 0; y < reference.height; y += side)
            for (int32_t x = 0; x < reference.width; x += side) {
              TBitmap24 part;
              shown->renderArea(x, y, side, side, part);
              ASSERT_EQ(part.width, std::min(side, reference.width - x)) << what;
              ASSERT_EQ(part.height, std::min(side, reference.height - y)) << what;
              for (int32_t row = 0; row < part.height; ++row)
                std::copy_n(part.pixel(0, row), size_t(part.width) * 3, assembled.pixel(x, y + row));
            }
          EXPECT_EQ(assembled.data, reference.data) << what << " in tiles of " << side;
        }
        TBitmap24 beyond;
        shown->renderArea(-5, reference.height - 3, 12, 10, beyond);
        ASSERT_EQ(beyond.width, 7) << what;
        ASSERT_EQ(beyond.height, 3) << what;
        for (int32_t row = 0; row < 3; ++row)
          EXPECT_TRUE(std::equal(beyond.pixel(0, row), beyond.pixel(0, row) + 21,
                                 reference.pixel(0, reference.height - 3 + row)))
              << what;
        shown->renderArea(reference.width, 0, 10, 10, beyond);
        EXPECT_EQ(beyond.width, 0) << what;
      }

  // Stored elsewhere meanwhile, a symbol is drawn at its new place in the
  // view made anew, and nowhere at the old one.
  ASSERT_TRUE(writeDoorCoord(overlapping, at(120, 90, 40, 4)));
  v.settings.gray = false;
  v.zoom = 150;
  v.rotation = 270;
  EXPECT_EQ(v.render()->wholeBitmap().data,
            planDrawingReference(picture, plan, 150, 270, false, selected, &editing).data);
}

}  // namespace
