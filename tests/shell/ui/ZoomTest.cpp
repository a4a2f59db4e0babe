// Zoom of fonts and hand-placed geometry over the stored 100 % bounds, and
// the component attachments the zoom keeps its data in.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>
#include <memory>

#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/ComponentAttachmentUnit.h"
#include "shell/ui/WindowFrameUnit.h"
#include "shell/ui/ZoomUnit.h"
#include "tests/support/TestSupport.h"

namespace {

class ZoomTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    base = getZoomInfoFontSize(zoomEnvironment().zoomInfo);
    if (zoomEnvironment().zoomInfo.curFont.font) base = zoomEnvironment().zoomInfo.origFont100.font->pointSize();
  }
  void TearDown() override {
    zoomTo(base, false);
    VaultraTest::TearDown();
  }
  int base = 10;
};

TEST_F(ZoomTest, HandPlacedControlsScaleFromTheirHundredPercentBounds) {
  QWidget form;
  auto *button = new QPushButton("OK", &form);
  button->setGeometry(40, 20, 100, 30);
  auto *grid = new QTableWidget(3, 2, &form);
  grid->setGeometry(0, 60, 300, 100);
  grid->setColumnWidth(0, 50);
  grid->setColumnWidth(1, 130);  // widened by the user
  zoomFormOrFrame(&form, 1);
  EXPECT_EQ(zoomX(40), 40);

  zoomTo(base * 2, false);
  double f = zoomEnvironment().zoomInfo.widthFactor;
  double g = zoomEnvironment().zoomInfo.heightFactor;
  ASSERT_GT(f, 1.2);
  EXPECT_EQ(zoomX(40), static_cast<int>(std::nearbyint(40 * f)));
  EXPECT_EQ(button->x(), static_cast<int>(std::nearbyint(40 * f)));
  EXPECT_EQ(button->y(), static_cast<int>(std::nearbyint(20 * g)));
  EXPECT_EQ(form.font().pointSize(), base * 2);
  // Column widths scale by the step's ratio instead of being reset.
  EXPECT_NEAR(grid->columnWidth(0), 50 * f, 1.0);
  EXPECT_NEAR(grid->columnWidth(1), 130 * f, 1.0);

  // Moved by hand and stored with division: the new place holds at 100 %.
  button->move(200, 100);
  zoomEnvironment().storeOriginalBounds(button, true);
  zoomTo(base, false);
  EXPECT_NEAR(button->x(), 200 / f, 1.0);
  EXPECT_NEAR(button->y(), 100 / g, 1.0);
  EXPECT_EQ(form.font().pointSize(), base);
  EXPECT_NEAR(grid->columnWidth(0), 50, 1.0);
  EXPECT_NEAR(grid->columnWidth(1), 130, 1.0);
}

TEST_F(ZoomTest, SizesOutsideTheRangeAreRefusedOrClamped) {
  QWidget form;
  zoomFormOrFrame(&form, 1);
  uint16_t generation = zoomGeneration;
  zoomTo(4, false);
  zoomTo(101, false);
  EXPECT_EQ(zoomGeneration, generation);
  zoomTo(40, false);
  EXPECT_EQ(form.font().pointSize(), 36);
}

TEST_F(ZoomTest, FitToScreenHeightLowersTheZoomUntilTheWindowFits) {
  QWidget main;
  main.show();
  QWidget *before = zoomEnvironment().mainWindow;
  zoomEnvironment().mainWindow = &main;
  int available = main.screen()->availableGeometry().height();
  // Large enough that 740 zoomed pixels no longer fit the screen.
  int big = base + 4;
  zoomTo(big, false);
  while (big < 100 && zoomY(740) < available) zoomTo(big += 4, false);
  ASSERT_GE(zoomY(740), available);
  int size = currentZoomSize();

  uint16_t generation = zoomGeneration;
  fitZoomToScreenHeight(300);  // below 400: nothing
  EXPECT_EQ(zoomGeneration, generation);

  fitZoomToScreenHeight(900);  // counts as 700 + 40
  EXPECT_TRUE(zoomY(740) < available || currentZoomSize() <= 6);
  EXPECT_EQ((size - currentZoomSize()) % 2, 0);  // in steps of 2
  EXPECT_LT(currentZoomSize(), size);
  zoomEnvironment().mainWindow = before;
}

TEST_F(ZoomTest, LaidOutAndModeTwoFramesKeepTheirPlace) {
  QWidget form;
  auto *layout = new QVBoxLayout(&form);
  auto *label = new QLabel("Text", &form);
  layout->addWidget(label);
  QWidget frame(&form);
  frame.setGeometry(5, 6, 70, 80);
  setZoomMode(&frame, 2);
  form.resize(300, 200);
  form.show();
  zoomFormOrFrame(&form, 1);
  QRect before = frame.geometry();
  zoomTo(base + 6, false);
  EXPECT_EQ(frame.geometry(), before);                  // mode 2: bounds kept
  EXPECT_EQ(label->font().pointSize(), base + 6);       // fonts follow
  EXPECT_EQ(findComponentInfo(&frame)->zoomMode, 2);
}

// A zoom step gives list boxes and the lists of combo boxes the program's
// list row height, which follows the zoom font; an owner-drawn list keeps
// its own painting.
TEST_F(ZoomTest, ListAndComboItemsTakeTheListRowHeight) {
  QWidget form;
  auto *list = new QListWidget(&form);
  list->setGeometry(0, 0, 200, 150);
  list->addItems({"Haus A", "Haus B"});
  auto *tabbed = new TTabbedItemDelegate(list);
  list->setItemDelegate(tabbed);
  auto *combo = new QComboBox(&form);
  combo->setGeometry(0, 160, 200, 24);
  combo->addItems({"Nord", "Süd"});
  form.show();
  zoomFormOrFrame(&form, 1);
  for (const int size : {base * 2, base + 4, base}) {
    zoomTo(size, false);
    ASSERT_GT(listRowHeight, 0);
    EXPECT_EQ(list->sizeHintForRow(0), listRowHeight) << size;
    EXPECT_EQ(list->visualItemRect(list->item(1)).height(), listRowHeight) << size;
    EXPECT_EQ(combo->view()->sizeHintForRow(0), listRowHeight) << size;
  }
  // The list's own delegate still paints its items.
  QPixmap shot = list->grab();
  EXPECT_FALSE(shot.isNull());
  EXPECT_NE(list->itemDelegate(), nullptr);
  EXPECT_EQ(tabbed->parent(), list);
}

// A dialog is a window of its own: the window system or the user places it,
// so a zoom step keeps its place (a dialog not yet shown still opens over
// its parent), and its size follows the zoom: the size the program gave it,
// scaled, or the size its layout asks for at the new font. Back at the
// normal font it has its normal size again.
TEST_F(ZoomTest, WindowsKeepTheirPlaceAndReturnToTheirNormalSize) {
  struct Case {
    const char *name;
    bool sizedByCode;  // the program gave the window its size before registering it
    bool shownFirst;   // opened (and so placed) before the zoom steps
  };
  const Case cases[] = {
      {"sized, shown", true, true},
      {"sized, not yet shown", true, false},
      {"laid out, shown", false, true},
      {"laid out, not yet shown", false, false},
  };
  QWidget parent;
  parent.setGeometry(60, 50, 600, 450);
  parent.show();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QDialog dialog(&parent);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel("Vorname Nachname  >>  Nachname, Vorname", &dialog));
    layout->addWidget(new QPushButton("Abbrechen", &dialog));
    if (c.sizedByCode) dialog.resize(dialog.sizeHint().width() + 10, dialog.sizeHint().height() + 10);
    zoomFormOrFrame(&dialog, 1);
    QPoint place;
    if (c.shownFirst) {
      dialog.show();
      dialog.move(90, 80);
      QApplication::processEvents();
      place = dialog.pos();
    }
    const QSize normal = c.shownFirst || c.sizedByCode ? dialog.size() : dialog.sizeHint();

    zoomTo(base * 2, false);
    QApplication::processEvents();
    if (c.shownFirst) EXPECT_EQ(dialog.pos(), place);
    if (c.sizedByCode) {
      EXPECT_NEAR(dialog.width(), normal.width() * zoomEnvironment().zoomInfo.widthFactor, 1.0);
    } else if (c.shownFirst) {
      EXPECT_GT(dialog.width(), normal.width());
    }

    zoomTo(base, false);
    QApplication::processEvents();
    if (c.shownFirst) {
      EXPECT_EQ(dialog.pos(), place);
    } else {
      // Never placed: the dialog opens over its parent, not in a corner.
      dialog.show();
      QApplication::processEvents();
      EXPECT_TRUE(parent.frameGeometry().contains(dialog.geometry().center()))
          << dialog.x() << "," << dialog.y();
    }
    EXPECT_EQ(dialog.size(), normal);
  }
}

TEST_F(ZoomTest, WindowFrameSizesFollowTheZoom) {
  TWindowFrame frame;
  zoomFormOrFrame(&frame, 1);
  EXPECT_EQ(frame.WindowBar->maximumHeight(), 34);
  zoomTo(base * 2, false);
  EXPECT_EQ(frame.WindowBar->maximumHeight(), zoomY(34));
  EXPECT_GT(zoomY(34), 34);
  EXPECT_EQ(frame.OkBtn->minimumWidth(), zoomX(117));
  EXPECT_EQ(frame.TitleLabel->font().pointSize(), base * 2);
}

// --- Component attachments ---------------------------------------------------

struct Counted : TComponentAttachment {
  explicit Counted(int *deaths, bool removeSelf = false) : deaths(deaths), removeSelf(removeSelf) {
    ownedByMount = true;
  }
  ~Counted() override {
    ++*deaths;
    if (removeSelf && mount) componentMap().removeAttachment(mount->component, 7);
  }
  int *deaths;
  bool removeSelf;
};

TEST(ComponentAttachmentTest, AttachmentsLiveAndDieWithTheirComponent) {
  int deaths = 0;
  auto *object = new QObject;
  auto *a = new Counted(&deaths, true);
  componentMap().setAttachment(object, 7, a);
  componentMap().setAttachment(object, 7, a);  // the same again: nothing
  EXPECT_EQ(deaths, 0);
  EXPECT_EQ(componentMap().getAttachment(object, 7), a);
  auto *b = new Counted(&deaths);
  componentMap().setAttachment(object, 7, b);  // replaces and frees the old one
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(componentMap().getAttachment(object, 7), b);
  componentMap().setAttachment(object, 8, new Counted(&deaths, true));
  EXPECT_EQ(componentMap().listAttachments(-12345).size(), 0u);
  delete object;  // frees both, once each, though one removes itself
  EXPECT_EQ(deaths, 3);
  EXPECT_EQ(componentMap().findMount(object), nullptr);

  // Two objects in one bucket keep separate mounts.
  std::vector<std::unique_ptr<QObject>> objects;
  QObject *x = nullptr, *y = nullptr;
  for (int i = 0; i < 600 && !y; ++i) {
    objects.push_back(std::make_unique<QObject>());
    for (size_t j = 0; j + 1 < objects.size() && !y; ++j) {
      auto bucket = [](QObject *o) { return (reinterpret_cast<uintptr_t>(o) >> 5) & 255; };
      if (bucket(objects[j].get()) == bucket(objects.back().get())) x = objects[j].get(), y = objects.back().get();
    }
  }
  ASSERT_NE(y, nullptr);
  int d2 = 0;
  componentMap().setAttachment(x, 1, new Counted(&d2));
  componentMap().setAttachment(y, 1, new Counted(&d2));
  EXPECT_NE(componentMap().findMount(x), componentMap().findMount(y));
  EXPECT_EQ(componentMap().listAttachments(1).size(), 2u);
  objects.clear();
  EXPECT_EQ(d2, 2);
}

}  // namespace
