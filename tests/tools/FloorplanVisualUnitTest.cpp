#include "tools/FloorplanVisualUnit.h"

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
  EXPECT_EQ(small->bitmap->width, 4);
  EXPECT_EQ(v.views.get(TViewKey{0, 12, 0}), small);
  EXPECT_EQ(v.views.get(TViewKey{0, 0, 0}), v.views.item(0));  // zoom 0 is 100: the picture itself
  v.rotation = 90;
  v.zoom = 200;
  TPictureView *shown = v.render();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->bitmap->width, 40);
  EXPECT_EQ(shown->bitmap->height, 60);
  // Nothing changed: the same view again.
  const TSharedBitmap bitmap = shown->bitmap;
  EXPECT_EQ(v.render()->bitmap, bitmap);
  // Another selection draws it anew.
  v.selected = 99;
  EXPECT_NE(v.render()->bitmap, bitmap);
}

TEST_F(FloorplanVisualTest, TheCacheLetsTheOldestViewsGoButNeverThePictureOrTheShownOne) {
  TVisualFloorplan v;
  load(v, 100, 100);  // 30,000 bytes
  // Room for the picture and about three more views of 100 %.
  v.views.byteCap = 130'000;
  v.zoom = 100;
  v.render();  // shown: 100 % with symbols
  for (uint16_t rotation : {90, 180, 270}) v.views.get(TViewKey{rotation, 100, 0});
  EXPECT_LE(v.views.bytesHeld(), 130'000u);
  EXPECT_EQ(v.views.item(0)->zoom, 100);
  EXPECT_EQ(v.views.item(0)->withSymbols, 0);
  ASSERT_NE(v.views.find(TViewKey{0, 100, 1}), nullptr);  // the shown view stays
  EXPECT_EQ(v.views.find(TViewKey{90, 100, 0}), nullptr);  // the oldest other view went
  ASSERT_NE(v.views.find(TViewKey{270, 100, 0}), nullptr);
  // A view larger than the cap on its own still shows.
  v.zoom = 200;
  TPictureView *big = v.render();
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->bitmap->width, 200);
  EXPECT_NE(v.views.find(TViewKey{0, 200, 1}), nullptr);
  EXPECT_EQ(v.views.item(0)->bitmap->width, 100);
}

// The symbols are drawn straight into the zoomed picture, which keeps only
// the pixels beneath them: moving a symbol afterwards must give exactly the
// picture a fresh drawing gives, also where symbols overlap or leave the edge.
TEST_F(FloorplanVisualTest, ASymbolMovedAfterDrawingLeavesNoTraceAtAnyZoom) {
  // A plan with lines and a tinted room, so every pixel put back counts.
  TBitmap24 picture = newBitmap(160, 120, 0xF0F0F0);
  for (int32_t y = 0; y < 120; ++y)
    for (int32_t x = 0; x < 160; ++x)
      if (x % 40 < 2 || y % 30 < 2) std::fill_n(picture.pixel(x, y), 3, uint8_t(20 + x % 7));
      else if (x > 60 && y > 50) picture.pixel(x, y)[0] = uint8_t(100 + y);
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
  const int64_t moved = newDoorSymbol(plan, at(50, 40, 40, 2), kDoorSymbolType);
  ASSERT_NE(newDoorSymbol(plan, at(60, 45, 30, 5), kDoorSymbolType), 0);  // overlaps it
  ASSERT_NE(newDoorSymbol(plan, at(155, 5, 40, 0), kDoorSymbolType), 0);  // over the edge
  // What a visual that has never drawn this plan shows.
  const auto fresh = [&](uint16_t zoom) {
    TVisualFloorplan v;
    EXPECT_TRUE(v.views.load(path.string()));
    v.plan = plan;
    v.zoom = zoom;
    return v.render()->bitmap->data;
  };
  for (uint16_t zoom : {100, 150, 50, 12}) {
    ASSERT_TRUE(writeDoorCoord(moved, at(50, 40, 40, 2)));
    TVisualFloorplan v;
    ASSERT_TRUE(v.views.load(path.string()));
    v.plan = plan;
    v.zoom = zoom;
    const TSharedBitmap first = v.render()->bitmap;
    EXPECT_EQ(first->data, fresh(zoom)) << zoom;
    if (zoom != 100) {
      // One bitmap for the zoom, not the zoomed picture beside it.
      EXPECT_EQ(v.views.find(TViewKey{0, zoom, 0}), nullptr) << zoom;
      EXPECT_LT(v.views.bytesHeld(), v.views.item(0)->bytes() + 2 * first->data.size()) << zoom;
    }
    ASSERT_TRUE(writeDoorCoord(moved, at(100, 70, 50, 6)));
    const TSharedBitmap second = v.render()->bitmap;
    EXPECT_NE(second, first) << zoom;
    EXPECT_EQ(second->data, fresh(zoom)) << zoom;
    // The zoomed picture without symbols is as resampling makes it.
    TPictureView *plain = v.views.get(TViewKey{0, zoom, 0});
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->bitmap->data, zoom == 100 ? v.views.item(0)->bitmap->data
                                               : scaleBitmap(*v.views.item(0)->bitmap, zoom)->data)
        << zoom;
    // Turned, the symbols stay where they were drawn.
    v.rotation = 90;
    TBitmap24 turned;
    turnBitmap(*second, 90, turned);
    EXPECT_EQ(v.render()->bitmap->data, turned.data) << zoom;
  }
}

}  // namespace
