// The floor plan frame, its full-screen window and the properties dialog,
// offscreen through their real widgets.
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QImage>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstring>

#include "shell/UnitVT100Win.h"
#include "tests/shell/ui/ModalTestSupport.h"
#include "tests/tools/FloorplanDrawingReference.h"
#include "tests/tools/ToolsTestSupport.h"
#include "tools/PictureFileHelpers.h"
#include "tools/ui/FloorplanFormUnit.h"
#include "tools/ui/FloorplanFrameUnitUi.h"
#include "tools/ui/FloorplanPropsFormUnit.h"
#include "tests/support/ui/WindowGrab.h"

namespace {

// The open dialog answers with the file the test chose.
class TChoosingShellWindow : public TShellWindow {
 public:
  std::string chosen;
  int asked = 0;
  std::string chooseOpenFile(const std::string &, const std::string &, const std::string &) override {
    ++asked;
    return chosen;
  }
  bool openDocument(const std::string &) override { return true; }
};

class FloorplanWindowsTest : public ToolsDataTest {
 protected:
  void SetUp() override {
    ToolsDataTest::SetUp();
    doorSymbolColour = kDefaultDoorColour;
    selectedDoorSymbolColour = kDefaultSelectedDoorColour;
    previousWindow_ = setShellWindow(&shell);
    change([&](TMiniDB &db) {
      house = named(2, "Hauptgebäude");
      door = named(3, "Tür 7");
      db.setValue(door, "flr", "1. OG");
      db.link(door, house, 3, 2);
    });
    // A plan: white with a grid of dark lines and a blue room, 800 x 500.
    TBitmap24 plan = newBitmap(800, 500, 0xFFFFFF);
    for (int y = 0; y < 500; ++y)
      for (int x = 0; x < 800; ++x)
        if (x % 100 < 3 || y % 100 < 3) std::fill_n(plan.pixel(x, y), 3, 40);
        else if (x > 300 && x < 500 && y > 200 && y < 400) plan.pixel(x, y)[0] = 160, plan.pixel(x, y)[1] = 200;
    shell.chosen = tempPath("grundriss.png").string();
    writePng(shell.chosen, plan);

    page = new QWidget();
    page->setObjectName("DoorsPage");
    page->resize(900, 620);
    auto *layout = new QVBoxLayout(page);
    frame = new TFloorPlanFrame(page);
    layout->addWidget(frame);
    frame->setup();
    page->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    delete page;
    setShellWindow(previousWindow_);
    ToolsDataTest::TearDown();
  }
  void showWithPicture() {
    frame->showPlan(house, "1. OG", 0);
    frame->AddPlan1Click();
    QApplication::processEvents();
    ASSERT_TRUE(frame->TheDisplayImage->isVisible());
  }
  // The context menu at a view point, its items' states read, then closed.
  std::map<std::string, bool> menuAt(QPoint viewPoint) {
    frame->imageMenu(viewPoint, frame->TheDisplayImage->mapToGlobal(viewPoint));
    std::map<std::string, bool> enabled;
    for (QAction *a : frame->ImagePopup->actions())
      if (!a->objectName().isEmpty()) enabled[a->objectName().toStdString()] = a->isEnabled();
    frame->ImagePopup->hide();
    return enabled;
  }
  QPoint viewOf(int32_t x, int32_t y) {
    frame->logic.visual->planToView(x, y);
    return QPoint(x, y);
  }

  TChoosingShellWindow shell;
  TShellWindow *previousWindow_ = nullptr;
  QWidget *page = nullptr;
  TFloorPlanFrame *frame = nullptr;
  int64_t house = 0, door = 0;
};

TEST_F(FloorplanWindowsTest, NoPlanFirstThenThePictureAddedShowsAndPaintsWhatIsExposed) {
  EXPECT_TRUE(frame->NoPlanPanel->isVisible());
  EXPECT_EQ(frame->InfoLabel1->text().toStdString(), "Bitte wählen Sie ein Gebäude.");
  grabTo(page, "floorplan-empty");
  showWithPicture();
  EXPECT_FALSE(frame->NoPlanPanel->isVisible());
  EXPECT_EQ(frame->TheDisplayImage->size(), QSize(800, 500));
  // What the control paints is the view's pixels at their places.
  const QImage painted = frame->TheDisplayImage->grab(QRect(350, 250, 20, 20)).toImage();
  const TBitmap24 view = frame->TheDisplayImage->view()->wholeBitmap();
  const QColor c = painted.pixelColor(5, 5);
  EXPECT_NEAR(c.blue(), view.pixel(355, 255)[0], 2);
  EXPECT_NEAR(c.green(), view.pixel(355, 255)[1], 2);
  EXPECT_NEAR(c.red(), view.pixel(355, 255)[2], 2);
  grabTo(page, "floorplan-picture");
}

// Formats the program's own decoder does not read come through Qt's readers
// once a frame exists, under the same pixel limit, read from the header.
TEST_F(FloorplanWindowsTest, OtherFormatsComeThroughQtUnderTheSamePixelLimit) {
  QImage small(40, 30, QImage::Format_RGB888);
  small.fill(QColor(200, 100, 50));
  const std::string bmp = tempPath("plan ß.bmp").string();
  ASSERT_TRUE(small.save(QString::fromStdString(bmp), "BMP"));
  // A BMP header declaring 20,000 x 10,000 pixels and nothing behind it.
  std::string huge(54, '\0');
  const auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&huge[at], &v, 4); };
  huge[0] = 'B', huge[1] = 'M';
  put32(2, 54), put32(10, 54), put32(14, 40), put32(18, 20000), put32(22, 10000);
  huge[26] = 1, huge[28] = 24;
  const std::string hugeFile = tempPath("riesig.bmp").string();
  writeFileBytes(hugeFile, huge);

  TPictureFileResult result;
  auto bitmap = loadBGRABitmap(bmp, &result);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->width, 40);
  EXPECT_EQ(bitmap->height, 30);
  EXPECT_EQ(bitmap->pixel(5, 5)[0], 50);  // blue first
  EXPECT_EQ(bitmap->pixel(5, 5)[2], 200);

  EXPECT_FALSE(loadBGRABitmap(hugeFile, &result));
  EXPECT_EQ(result.result, plrTooLarge);
  EXPECT_EQ(result.width, 20000);
  EXPECT_EQ(result.height, 10000);
  EXPECT_NE(pictureTooLargeText(result, hugeFile).find("20000"), std::string::npos);

  // Added as the floor's plan, the BMP shows as a JPEG of its own.
  shell.chosen = bmp;
  showWithPicture();
  EXPECT_EQ(frame->TheDisplayImage->width(), 40);
}

TEST_F(FloorplanWindowsTest, TheEditorDisablesTheSymbolItemsAndCancelPutsTheSymbolBack) {
  showWithPicture();
  std::map<std::string, bool> items = menuAt(viewOf(200, 150));
  EXPECT_TRUE(items["InsertDoorSymbol1"]);
  EXPECT_FALSE(items["EditDoorSymbol1"]);
  frame->InsertDoorSymbol1->trigger();
  ASSERT_TRUE(frame->EdPanel->isVisible());
  EXPECT_EQ(frame->DoorEd->text().toStdString(), "---");
  grabTo(page, "floorplan-editor");
  // The menu with the editor open: insert, edit and delete disabled.
  items = menuAt(viewOf(200, 150));
  EXPECT_FALSE(items["InsertDoorSymbol1"]);
  EXPECT_FALSE(items["EditDoorSymbol1"]);
  EXPECT_FALSE(items["DeleteDoorSymbol1"]);
  EXPECT_TRUE(items["ZoomIn1"]);
  frame->EdSaveBtn->click();
  EXPECT_FALSE(frame->EdPanel->isVisible());
  // Moved with the buttons, then cancelled: back where it was stored.
  menuAt(viewOf(200, 150));
  frame->EditDoorSymbol1->trigger();
  for (int i = 0; i < 3; ++i) frame->PosLeftRight->nextButton->click();
  frame->SizeUpDown->nextButton->click();
  EXPECT_EQ(frame->logic.visual->selectedPlacement.x, 215);
  EXPECT_EQ(frame->logic.visual->selectedPlacement.size, 50);
  frame->EdCancelBtn->click();
  EXPECT_EQ(frame->logic.visual->selectedPlacement.x, 200);
  EXPECT_EQ(frame->logic.visual->selectedPlacement.size, 40);
}

TEST_F(FloorplanWindowsTest, PositionButtonsStopAtThePictureAt50And200Percent) {
  showWithPicture();
  menuAt(viewOf(790, 490));
  frame->InsertDoorSymbol1->trigger();
  for (int zoom : {50, 200}) {
    while (frame->logic.visual->zoom != zoom)
      (zoom < frame->logic.visual->zoom ? frame->ScreenZoomUpDown->previousButton
                                        : frame->ScreenZoomUpDown->nextButton)->click();
    EXPECT_EQ(frame->ZoomLabel->text().toStdString(), std::to_string(zoom) + "%");
    for (int i = 0; i < 6; ++i) frame->PosLeftRight->nextButton->click();
    for (int i = 0; i < 6; ++i) frame->PosUpDown->previousButton->click();
    EXPECT_EQ(frame->logic.visual->selectedPlacement.x, 800) << zoom;
    EXPECT_EQ(frame->logic.visual->selectedPlacement.y, 500) << zoom;
    grabTo(page, zoom == 50 ? "floorplan-50" : "floorplan-200");
    frame->EdCancelBtn->click();
    frame->logic.openSymbolEditor();
  }
  EXPECT_EQ(frame->TheDisplayImage->width(), 1600);
}

// The control paints, tile by tile, exactly the plain drawing of the plan
// (zoomed, symbols drawn in, turned) at each zoom and turn a person steps
// to, the first time and again from the kept tiles, grey or in colour.
TEST_F(FloorplanWindowsTest, EveryZoomAndTurnPaintsThePlainDrawing) {
  showWithPicture();
  menuAt(viewOf(790, 10));
  frame->InsertDoorSymbol1->trigger();
  frame->EdSaveBtn->click();
  menuAt(viewOf(200, 150));
  frame->InsertDoorSymbol1->trigger();
  for (int i = 0; i < 3; ++i) frame->RotateUpDown->nextButton->click();
  frame->EdSaveBtn->click();  // selected
  const TSharedBitmap picture = frame->logic.visual->views.picture();
  const int64_t plan = frame->logic.visual->plan;
  const auto painted = [&](const std::string &what) {
    const TVisualFloorplan &v = *frame->logic.visual;
    const TBitmap24 reference = planDrawingReference(*picture, plan, v.zoom, v.rotation, v.settings.gray, v.selected,
                                                     &v.selectedPlacement);
    ASSERT_EQ(frame->TheDisplayImage->size(), QSize(reference.width, reference.height)) << what;
    for (int pass = 0; pass < 2; ++pass) {
      const QImage shot = frame->TheDisplayImage->grab().toImage();
      for (int y = 0; y < reference.height; ++y)
        for (int x = 0; x < reference.width; ++x) {
          const uint8_t *p = reference.pixel(x, y);
          const QRgb seen = shot.pixel(x, y);
          ASSERT_TRUE(qRed(seen) == p[2] && qGreen(seen) == p[1] && qBlue(seen) == p[0])
              << what << " pass " << pass << " at " << x << "," << y;
        }
    }
  };
  for (bool grey : {false, true}) {
    if (grey) {
      ASSERT_TRUE(frame->logic.planProperties([](TFloorplanPropsRec &s) {
        s.gray = true;
        return true;
      }));
    }
    for (int zoomOut = 0; zoomOut < 3; ++zoomOut) {
      for (int turn = 0; turn < 4; ++turn) {
        painted(std::to_string(frame->logic.visual->zoom) + "/" + std::to_string(frame->logic.visual->rotation) +
                (grey ? " grey" : ""));
        frame->ScreenRotateUpDown->nextButton->click();
      }
      frame->ScreenZoomUpDown->previousButton->click();
    }
    while (frame->logic.visual->zoom < 150) frame->ScreenZoomUpDown->nextButton->click();
    frame->ScreenRotateUpDown->previousButton->click();
    painted("150/270" + std::string(grey ? " grey" : ""));
    frame->ScreenRotateUpDown->nextButton->click();
  }
}

// What the screen shows in the picture's box after a drag step: every pixel
// outside the panels over the picture is the view's pixel at the scroll
// position. The offscreen screen holds what was painted and scrolled.
std::string screenMismatch(TFloorPlanFrame *frame) {
  QWidget *window = frame->window();
  const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
  QWidget *viewport = frame->ScrollBox->viewport();
  const QPoint at = viewport->mapTo(window, QPoint(0, 0));
  const TBitmap24 view = frame->TheDisplayImage->view()->wholeBitmap();
  const QPoint offset = frame->TheDisplayImage->pos();
  QRegion covered;
  for (QWidget *panel : {static_cast<QWidget *>(frame->EdPanel), static_cast<QWidget *>(frame->HintPanel)})
    if (panel->isVisible()) covered += panel->geometry().translated(offset);
  for (int y = 0; y < viewport->height(); ++y)
    for (int x = 0; x < viewport->width(); ++x) {
      const int vx = x - offset.x(), vy = y - offset.y();
      if (vx < 0 || vy < 0 || vx >= view.width || vy >= view.height || covered.contains(QPoint(x, y))) continue;
      const uint8_t *p = view.pixel(vx, vy);
      const QRgb seen = shot.pixel(at + QPoint(x, y));
      if (qRed(seen) != p[2] || qGreen(seen) != p[1] || qBlue(seen) != p[0])
        return "view pixel " + std::to_string(vx) + "," + std::to_string(vy) + " scrolled to " +
               std::to_string(frame->scrollX()) + "," + std::to_string(frame->scrollY());
    }
  return "";
}

// The scroll bar on the screen against one drawn afresh at its value: a
// slider repainted only where it moved leaves no trace and no gap.
bool barOnScreenIsFresh(QScrollBar *bar) {
  QWidget *window = bar->window();
  const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
  const QImage fresh = bar->grab().toImage().convertToFormat(shot.format());
  return shot.copy(QRect(bar->mapTo(window, QPoint(0, 0)), bar->size())) == fresh;
}

// Dragging scrolls both ways in one move and paints the strips it exposes
// from the converted tiles, the scroll bars only where their sliders moved:
// the screen matches the view and fresh scroll bars at each step, also
// with the editor over the picture, with few tiles kept, and after the view
// is drawn anew at the same size (the tiles of the old view must not show).
TEST_F(FloorplanWindowsTest, DragStepsShowTheViewAndANewViewIsNotPaintedFromTheOldOnesTiles) {
  showWithPicture();
  while (frame->logic.visual->zoom < 200) frame->ScreenZoomUpDown->nextButton->click();
  ASSERT_EQ(frame->TheDisplayImage->size(), QSize(1600, 1000));
  frame->TheDisplayImage->tileCap = 4;
  const auto drag = [&](const std::vector<QPoint> &steps) {
    for (const QPoint &to : steps) {
      frame->setScroll(to.x(), to.y());
      QApplication::processEvents();
      ASSERT_EQ(screenMismatch(frame), "") << to.x() << "," << to.y();
      // The scroll bars say where the picture is, and show it.
      EXPECT_EQ(frame->ScrollBox->horizontalScrollBar()->value(), frame->scrollX());
      EXPECT_EQ(frame->ScrollBox->verticalScrollBar()->value(), frame->scrollY());
      EXPECT_TRUE(barOnScreenIsFresh(frame->ScrollBox->horizontalScrollBar())) << to.x() << "," << to.y();
      EXPECT_TRUE(barOnScreenIsFresh(frame->ScrollBox->verticalScrollBar())) << to.x() << "," << to.y();
    }
  };
  // Diagonal, back, one direction at a time, beyond the end.
  drag({{40, 30}, {47, 33}, {48, 33}, {300, 260}, {290, 250}, {290, 400}, {700, 400}, {5000, 5000}, {0, 0}});
  const QSize viewport = frame->ScrollBox->viewport()->size();
  const int side = TPlanImage::kTileSide;
  EXPECT_LE(frame->TheDisplayImage->tileCount(),
            size_t((viewport.width() / side + 2) * (viewport.height() / side + 2)));
  EXPECT_EQ(frame->scrollX(), 0);

  // The editor over the picture while dragging; away and back, the symbol's
  // part is kept in tiles. Moved, the symbol is drawn into a new view of the
  // same size; away and back again, its part must show the new view.
  frame->TheDisplayImage->tileCap = 192;
  menuAt(viewOf(200, 150));
  frame->InsertDoorSymbol1->trigger();
  ASSERT_TRUE(frame->EdPanel->isVisible());
  drag({{20, 10}, {700, 500}, {0, 0}});
  const TSharedView before = frame->TheDisplayImage->view();
  for (int i = 0; i < 4; ++i) frame->PosUpDown->previousButton->click();
  ASSERT_NE(frame->TheDisplayImage->view(), before);
  ASSERT_EQ(frame->TheDisplayImage->size(), QSize(1600, 1000));
  QApplication::processEvents();
  drag({{700, 500}, {0, 0}});
  grabTo(page, "floorplan-dragged");
}

TEST_F(FloorplanWindowsTest, FullScreenAndBackWithF8) {
  showWithPicture();
  const QRect before = frame->geometry();
  bool checked = false;
  onModal([&](QWidget *w) {
    checked = true;
    EXPECT_EQ(w->objectName().toStdString(), "FloorplanForm");
    EXPECT_EQ(frame->parentWidget(), w);
    EXPECT_TRUE(frame->TopPanel2->isVisible());
    EXPECT_TRUE(frame->FullScreenBtn->isEnabled());
    EXPECT_GT(frame->HouseCombo->count(), 1);
    grabTo(w, "floorplan-fullscreen");
    frame->FullScreenBtn->click();  // closes the window again
  });
  QTest::keyClick(frame, Qt::Key_F8);
  // The click is posted: it runs once the key's handling has ended.
  QTRY_VERIFY_WITH_TIMEOUT(checked, 5000);
  QApplication::processEvents();
  EXPECT_EQ(frame->parentWidget(), page);
  EXPECT_FALSE(frame->TopPanel2->isVisible());
  EXPECT_EQ(frame->geometry(), before);
  EXPECT_TRUE(frame->isVisible());
}

// On the doors page the plan stands in a column nested in the page's
// layout, hidden under the listing until asked for. The window opened for it
// while it is hidden (from another page) gives it back to that column, so
// the page's own button later shows it at the column's full size.
TEST_F(FloorplanWindowsTest, AHiddenFrameInANestedColumnGoesBackToItsColumn) {
  QWidget doors;
  doors.resize(900, 620);
  auto *outer = new QVBoxLayout(&doors);
  auto *top = new QHBoxLayout;
  auto *column = new QVBoxLayout;
  auto *listing = new QWidget(&doors);
  listing->setMinimumHeight(100);
  auto *nested = new TFloorPlanFrame(&doors);
  column->addWidget(listing, 1);
  column->addWidget(nested, 1);
  nested->setup();
  nested->hide();
  top->addLayout(column, 1);
  top->addWidget(new QWidget(&doors), 1);
  outer->addLayout(top, 2);
  doors.show();
  QApplication::processEvents();

  onModal([&](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); });
  showFullScreen(nested);
  EXPECT_EQ(nested->parentWidget(), &doors);
  EXPECT_FALSE(nested->isVisible());
  EXPECT_EQ(column->indexOf(nested), 1);
  EXPECT_EQ(column->stretch(1), 1);

  listing->hide();
  nested->show();
  QApplication::processEvents();
  EXPECT_GT(nested->height(), doors.height() / 2);
  EXPECT_GT(nested->width(), doors.width() / 3);
}

// The doors page shows the plan of a door without a building (or of no
// door) as no building: the note asks for one, and adding a plan asks for
// no file, as there is no floor to give it to.
TEST_F(FloorplanWindowsTest, WithoutABuildingTheNoteAsksForOneAndNoPlanIsAdded) {
  showWithPicture();
  const int askedBefore = shell.asked;
  frame->showPlan(0, "", 0);
  EXPECT_TRUE(frame->NoPlanPanel->isVisible());
  EXPECT_EQ(frame->InfoLabel1->text().toStdString(), "Bitte wählen Sie ein Gebäude.");
  frame->AddPlan1Click();
  EXPECT_EQ(shell.asked, askedBefore);
  EXPECT_TRUE(frame->NoPlanPanel->isVisible());
  // A building's floor without a plan: the note tells how to add one.
  frame->showPlan(house, "2. OG", 0);
  EXPECT_NE(frame->InfoLabel1->text().toStdString(), "Bitte wählen Sie ein Gebäude.");
}

TEST_F(FloorplanWindowsTest, TheWindowForADoorAndNothingForAFloorWithoutPicture) {
  EXPECT_FALSE(showDoorInFloorplan(door, true));  // no picture: nothing opens (no modal loop ran)
  showWithPicture();
  menuAt(viewOf(100, 100));
  frame->InsertDoorSymbol1->trigger();
  frame->logic.visual->selectedPlacement.door = door;
  frame->EdSaveBtn->click();
  // The door on its plan, its symbol selected, in the window; Escape closes.
  setDoorsPageFloorPlanFrame(frame);
  int64_t selected = 0;
  onModal([&](QWidget *w) {
    selected = frame->logic.visual->selected;
    QTest::keyClick(w, Qt::Key_Escape);
  });
  EXPECT_TRUE(showDoorInFloorplan(door, false));
  EXPECT_NE(selected, 0);
  EXPECT_EQ(frame->parentWidget(), page);
  setDoorsPageFloorPlanFrame(nullptr);
}

TEST_F(FloorplanWindowsTest, PropertiesDialogResetAndCancelKeepTheStoredColours) {
  TFloorplanPropsRec settings;
  settings.doorColour = 0x00FF00;
  onModal([&](QWidget *w) {
    auto *form = static_cast<TFloorplanPropsForm *>(w);
    EXPECT_EQ(form->ColorBox1->selected(), 0x00FF00u);
    grabTo(w, "floorplan-properties");
    clickButton(w, "ColorResetBtn");
    EXPECT_EQ(form->ColorBox1->selected(), kDefaultDoorColour);
    EXPECT_EQ(form->ColorBox2->selected(), kDefaultSelectedDoorColour);
    clickButton(w, "ESCBtn");
  });
  EXPECT_FALSE(editPlanSettings(settings));
  EXPECT_EQ(settings.doorColour, 0x00FF00u);
  onModal([&](QWidget *w) {
    auto *form = static_cast<TFloorplanPropsForm *>(w);
    form->ZoomCombo->setCurrentIndex(2);
    form->GrauCheck->setChecked(true);
    clickButton(w, "ColorResetBtn");
    clickButton(w, "SaveBtn");
  });
  ASSERT_TRUE(editPlanSettings(settings));
  EXPECT_EQ(settings.zoomMode, 2);
  EXPECT_TRUE(settings.gray);
  EXPECT_EQ(settings.doorColour, kDefaultDoorColour);
}

TEST_F(FloorplanWindowsTest, AForcedLogoutClosesTheWindow) {
  showWithPicture();
  bool shown = false;
  onModal([&](QWidget *) {
    shown = true;
    closeFloorplanWindows();
  });
  frame->FullScreenBtn->click();
  EXPECT_TRUE(shown);
  EXPECT_EQ(frame->parentWidget(), page);
}

}  // namespace
