// The demo tour over the main window's page area, offscreen.
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include "base/PgmSetUnit.h"
#include "shell/PageFramesUnit.h"
#include "shell/ui/DemoTourUnitUi.h"
#include "tests/tools/ToolsTestSupport.h"
#include "tests/support/ui/WindowGrab.h"

namespace {

// A cylinders page with the control the tour outlines.
class TFakeCylsPage : public QWidget, public TFrameCylsPage {
 public:
  explicit TFakeCylsPage(QWidget *parent) : QWidget(parent) {
    setObjectName("FrameCyls");
    auto *tabs = new QTabWidget(this);
    tabs->setObjectName("LinkPageControl");
    tabs->addTab(new QWidget(), "Schlüssel");
    tabs->setGeometry(400, 120, 300, 200);
  }
  int32_t editState() const override { return 0; }
  int64_t currentId() const override { return 0; }
  void clearEditor() override {}
  bool selectItem(int64_t) override { return false; }
  void showItem(int64_t) override {}
  void refreshList() override {}
  void applyLanguage() override {}
  void leaveEditMode() override {}
  void printItem(bool) override {}
  bool execCommandLetter(char) override { return false; }
  void CancelBtnClick() override {}
  void selectFirstIfNone() override { ++selects; }
  void reshowCurrentCylinder() override {}
  void refreshLockingNames() override {}
  void defectCyls1Click() override {}
  int selects = 0;
};

class DemoTourUiTest : public ToolsDataTest {
 protected:
  void SetUp() override {
    ToolsDataTest::SetUp();
    savedSystemFolder_ = getPgmSet().systemFolder;
    getPgmSet().systemFolder = std::string(VAULTRA_FIXTURES) + "/../../resources/";
    host = new QWidget();
    host->resize(1000, 700);
    auto *tabs = new QTabBar(host);
    tabs->setObjectName("PageControl");
    tabs->addTab("Schlüssel");
    tabs->setGeometry(0, 30, 1000, 26);
    cyls = new TFakeCylsPage(host);
    cyls->setGeometry(0, 56, 1000, 644);
    setPageFrame(tabCylinders, cyls);
    shown.clear();
    previousHooks_ = installPageHooks({nullptr, [this](int32_t tab, bool) { shown.push_back(tab); }, nullptr});
    host->show();
    ui = std::make_unique<TDemoTourUi>(host);
  }
  void TearDown() override {
    ui.reset();
    installPageHooks(previousHooks_);
    delete host;  // the page forgets itself
    getPgmSet().systemFolder = savedSystemFolder_;
    ToolsDataTest::TearDown();
  }
  QWidget *host = nullptr;
  TFakeCylsPage *cyls = nullptr;
  std::unique_ptr<TDemoTourUi> ui;
  std::vector<int32_t> shown;

 private:
  std::string savedSystemFolder_;
  TPageHooks previousHooks_;
};

TEST_F(DemoTourUiTest, TheTourOverThePageAreaSavesNothingOfItsDemo) {
  ASSERT_TRUE(ui->tour.start());
  EXPECT_TRUE(ui->TourPanel->isVisible());
  EXPECT_TRUE(ui->NextBtn->isDefault());
  // Step 0 in the lower half of the page area, centred across the window.
  const int area = 700 - 30;
  EXPECT_EQ(ui->TourPanel->y(), 30 + tourPanelOffset(2, area, ui->TourPanel->height()));
  EXPECT_EQ(ui->TourPanel->x(), (1000 - ui->TourPanel->width()) / 2);
  EXPECT_EQ(ui->labels.size(), 3u);
  grabTo(host, "tour-step0");
  while (ui->tour.step < 12) ui->NextBtn->click();
  // Step 11: the cylinders page's link tabs, outlined with their tab row,
  // under the panel.
  const QWidget *target = cyls->findChild<QWidget *>("LinkPageControl");
  const QPoint at = target->mapTo(host, QPoint(0, 0));
  EXPECT_TRUE(ui->bars[0]->isVisible());
  EXPECT_EQ(ui->bars[0]->geometry(), QRect(at.x() - 12, at.y() - 12, 300 + 24, 12));
  EXPECT_GT(host->children().indexOf(ui->TourPanel), host->children().indexOf(ui->bars[0]));
  EXPECT_EQ(cyls->selects, 1);
  grabTo(host, "tour-step11");
  while (ui->NextBtn->isEnabled()) ui->NextBtn->click();
  // The last text stays up with "Tour beenden" as the default button.
  EXPECT_EQ(ui->tour.step, kTourStepCount);
  EXPECT_TRUE(ui->TourPanel->isVisible());
  EXPECT_TRUE(ui->EndBtn->isDefault());
  grabTo(host, "tour-step13");
  ui->EndBtn->click();
  EXPECT_FALSE(ui->TourPanel->isVisible());
  // The demo set went with the tour; none of it reached the file.
  EXPECT_EQ(DB->saveState, 0);
  EXPECT_EQ(DB->countActiveOfClass(4), 0);
  EXPECT_EQ(openStore()->countActiveOfClass(4), 0);
  EXPECT_NE(std::find(shown.begin(), shown.end(), tabPersons), shown.end());
}

// The person may click another tab while a step shows: the page made then
// must not cover the panel, and the outline of a control on a page no longer
// shown must not frame whatever lies there now.
TEST_F(DemoTourUiTest, ThePanelStaysOnTopAndTheOutlineGoesWithItsPage) {
  ASSERT_TRUE(ui->tour.start());
  while (ui->tour.step < 12) ui->NextBtn->click();
  ASSERT_TRUE(ui->bars[0]->isVisible());
  auto *other = new QWidget(host);
  other->setAutoFillBackground(true);
  other->setGeometry(cyls->geometry());
  cyls->hide();
  other->show();
  const QObjectList &children = host->children();
  EXPECT_GT(children.indexOf(ui->TourPanel), children.indexOf(other));
  for (QFrame *bar : ui->bars) EXPECT_FALSE(bar->isVisible());
  grabTo(host, "tour-other-page");
  other->hide();
  cyls->show();
  for (QFrame *bar : ui->bars) EXPECT_TRUE(bar->isVisible());
  EXPECT_GT(children.indexOf(ui->bars[0]), children.indexOf(other));
  EXPECT_GT(children.indexOf(ui->TourPanel), children.indexOf(ui->bars[0]));
  // A later step without outline keeps it away when the page comes again.
  ui->NextBtn->click();
  cyls->hide();
  cyls->show();
  for (QFrame *bar : ui->bars) EXPECT_FALSE(bar->isVisible());
  ui->EndBtn->click();
}

TEST_F(DemoTourUiTest, AStoreThatCannotSaveGetsNoData) {
  DB->saveState = 1;
  ui->tour.start();
  ui->NextBtn->click();
  EXPECT_EQ(DB->countActiveOfClass(5), 0);
  EXPECT_EQ(DB->saveState, 1);
  ui->EndBtn->click();
  EXPECT_FALSE(ui->TourPanel->isVisible());
}

}  // namespace
