// The window "Datensätze erzeugen", offscreen through its widgets.
#include <set>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "shell/PageFramesUnit.h"
#include "shell/UnitVT100Win.h"
#include "tests/tools/ToolsTestSupport.h"
#include "tools/DemoDataGenerator.h"
#include "tools/ui/DemoDataFormUnitUi.h"
#include "tests/support/ui/WindowGrab.h"

namespace {

class DemoDataWindowTest : public ToolsDataTest {
 protected:
  void SetUp() override {
    ToolsDataTest::SetUp();
    addBlocks({{"// ID=28", "DE=Es wurden %1 Datensätze erzeugt.", "EN=%1 records were created."},
               {"// ID=27", "DE=Viele Datensätze.", "EN=Many records."}});
    lng.setLanguage(lngGerman, lngEnglish);
    seedDemoRandom(7);
    change([&](TMiniDB &) { house = named(2, "Hauptgebäude"); });
    demoDataTotal = 0;
  }
  void TearDown() override {
    delete demoDataForm();
    demoDataTotal = 0;
    ToolsDataTest::TearDown();
  }
  int64_t house = 0;
};

TEST_F(DemoDataWindowTest, FromTheMenuWithoutRandomLinksAndASecondOpeningKeepsTheEntries) {
  showDemoDataWindow(false);
  TDemoDataForm *form = demoDataForm();
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(form->windowFlags() & Qt::Tool);
  EXPECT_FALSE(form->RandomLinksCheck->isEnabled());
  EXPECT_FALSE(form->RandomLinksCheck->isChecked());
  EXPECT_EQ(form->ClassBox->count(), 4);
  EXPECT_EQ(form->CntEd->text().toStdString(), "100");
  grabTo(form, "demo-data");
  // Doors: the building choice, not the locking system.
  form->ClassBox->setCurrentIndex(demoClassIndexOf(3));
  form->ClassBoxClick();
  EXPECT_TRUE(form->HouseCombo->isEnabled());
  EXPECT_FALSE(form->KeysystemCombo->isEnabled());
  EXPECT_EQ(form->NameEd->text().toStdString(), "Tür");
  form->CntEd->setText("abc");
  showDemoDataWindow(false);
  EXPECT_EQ(form->CntEd->text().toStdString(), "abc");
  EXPECT_EQ(demoDataForm(), form);
}

TEST_F(DemoDataWindowTest, MakesTheRecordsTellsHowManyAndTheBigTotalOnClosing) {
  showDemoDataWindow(false);
  TDemoDataForm *form = demoDataForm();
  form->ClassBox->setCurrentIndex(demoClassIndexOf(3));
  form->ClassBoxClick();
  form->HouseCombo->setCurrentIndex(form->HouseCombo->findText("Hauptgebäude"));
  form->CntEd->setText("25000");
  form->OkBtn->click();
  EXPECT_EQ(form->CntEd->text().toStdString(), "20000");
  EXPECT_TRUE(hooks.saw("Es wurden 20000 Datensätze erzeugt."));
  EXPECT_EQ(DB->countActiveOfClass(3), 20000);
  EXPECT_TRUE(form->OkBtn->isEnabled());  // enabled again after the run
  hooks.entries.clear();
  form->EscBtn->click();
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(hooks.saw("Viele Datensätze."));
}

// The record types are phrases: English in the English program, and a
// language switch refills the list keeping the chosen type by its class.
TEST_F(DemoDataWindowTest, TheTypeListShowsTheLanguageInForceAndFollowsASwitch) {
  auto captions = [](QComboBox *box) {
    std::vector<std::string> texts;
    for (int i = 0; i < box->count(); ++i) texts.push_back(box->itemText(i).toStdString());
    return texts;
  };
  lng.setLanguage(lngEnglish, lngEnglish);
  showDemoDataWindow(false);
  TDemoDataForm *form = demoDataForm();
  EXPECT_EQ(captions(form->ClassBox), (std::vector<std::string>{"Keys", "Lock cylinders", "Doors", "Persons"}));
  form->ClassBox->setCurrentIndex(demoClassIndexOf(5));
  lng.setLanguage(lngGerman, lngEnglish);
  retranslateDemoDataWindow();
  EXPECT_EQ(captions(form->ClassBox), (std::vector<std::string>{"Schlüssel", "Schließzylinder", "Türen", "Personen"}));
  EXPECT_EQ(form->ClassBox->currentData().toInt(), 5);
}

// A larger application font makes the window's texts larger too.
TEST_F(DemoDataWindowTest, ALargerApplicationFontReachesTheControls) {
  const QFont saved = QApplication::font();
  QFont bigger = saved;
  bigger.setPixelSize(20);
  QApplication::setFont(bigger);
  showDemoDataWindow(false);
  TDemoDataForm *form = demoDataForm();
  for (QWidget *w : std::initializer_list<QWidget *>{form->Label3, form->ClassBox, form->RandomLinksCheck, form->OkBtn})
    EXPECT_EQ(QFontInfo(w->font()).pixelSize(), 20) << w->objectName().toStdString();
  QApplication::setFont(saved);
}

// The window opens active with the focus on its first field, over a main
// window that had it, so the person goes on by keyboard; Escape closes it
// as "Schließen" does, from any field.
TEST_F(DemoDataWindowTest, OpensWithTheFocusAndEscapeClosesIt) {
  QWidget main;
  auto *mainField = new QLineEdit(&main);
  main.show();
  main.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  mainField->setFocus();
  showDemoDataWindow(false);
  TDemoDataForm *form = demoDataForm();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  EXPECT_EQ(QApplication::focusWidget(), form->ClassBox);
  QTest::keyClick(form->CntEd, Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());

  // Closed with the focus on "Schließen", opened again on its first field:
  // a blank typed at once must not close it.
  form->EscBtn->setFocus();
  showDemoDataWindow(false);
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  EXPECT_EQ(QApplication::focusWidget(), form->ClassBox);
  form->CntEd->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());
}

// After a run the main window shows the doors page, but a doors tab the user
// has hidden in the view stays hidden; the class's own page, which the class
// choice shows even when hidden, stays in front then.
TEST_F(DemoDataWindowTest, AHiddenDoorsTabStaysHiddenAfterARun) {
  struct Case {
    const char *name;
    uint8_t recordClass;
    bool doorsHidden;
    int32_t shownAfter;
    bool doorsHiddenAfter;
  } cases[] = {
      {"keys made, doors hidden", 4, true, tabKeys, true},
      {"keys made, doors shown", 4, false, tabDoors, false},
      {"doors made, doors hidden", 3, true, tabDoors, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::set<int32_t> hidden;
    if (c.doorsHidden) hidden.insert(tabDoors);
    int32_t shown = -1;
    TPageHooks fake;
    fake.showPage = [&](int32_t tab, bool makeVisible) {
      if (hidden.count(tab) && !makeVisible) return;
      hidden.erase(tab);
      shown = tab;
    };
    const TPageHooks before = installPageHooks(fake);
    showDemoDataWindow(false);
    TDemoDataForm *form = demoDataForm();
    form->ClassBox->setCurrentIndex(demoClassIndexOf(c.recordClass));
    form->ClassBoxClick();
    form->CntEd->setText("2");
    form->OkBtn->click();
    installPageHooks(before);
    EXPECT_EQ(shown, c.shownAfter);
    EXPECT_EQ(hidden.count(tabDoors) > 0, c.doorsHiddenAfter);
    form->hide();
  }
}

// The tab row of the main window: the tabs shown and the one in front.
class TFakeTabRow : public TPageControlAccess {
 public:
  std::set<int32_t> visible;
  int32_t active = tabKeys, previous = -1;
  int32_t activeTab() const override { return active; }
  bool isTabVisible(int32_t tab) const override { return visible.count(tab) > 0; }
  void setTabVisible(int32_t tab, bool shown) override {
    if (shown) visible.insert(tab);
    else visible.erase(tab);
  }
  void setTabCaption(int32_t, const std::string &) override {}
  void setEnabled(bool) override {}
  int32_t previousTab() const override { return previous; }
};

// The class choice shows its page even when the user hides its tab in the
// view; the view stays the user's choice: the tab, shown while the window
// is open (so the view menu ticks it), is hidden again when the window
// closes, and the saved view keeps it hidden, unless the user switched that
// tab in the view menu meanwhile.
TEST_F(DemoDataWindowTest, ATabTheClassChoiceShowedIsHiddenAgainWhenTheWindowCloses) {
  struct Case {
    const char *name;
    bool hiddenInView;
    bool viewSavedMeanwhile;  // another tab switched in the view menu while the window was open
    bool takenInView;         // the tab itself switched off and on in the view menu meanwhile
    bool shownAfter;
  } cases[] = {
      {"hidden in the view", true, false, false, false},
      {"hidden, the view saved meanwhile", true, true, false, false},
      {"hidden, then chosen in the view meanwhile", true, false, true, true},
      {"shown in the view", false, false, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TFakeTabRow row;
    row.visible = {tabBuildings, tabDoors, tabKeys, tabPersons, tabDeadlines, tabHistory};
    if (!c.hiddenInView) row.visible.insert(tabCylinders);
    TPageHooks fake;
    fake.showPage = [&](int32_t tab, bool makeVisible) {
      if (!row.isTabVisible(tab) && !makeVisible) return;
      row.visible.insert(tab);
      if (row.active != tab) row.previous = row.active;
      row.active = tab;
    };
    TPageControlAccess *const rowBefore = std::exchange(pageControl, &row);
    const TPageHooks hooksBefore = installPageHooks(fake);
    saveTabVisibility();
    showDemoDataWindow(false);
    TDemoDataForm *form = demoDataForm();
    form->ClassBox->setCurrentIndex(demoClassIndexOf(6));
    form->ClassBoxClick();
    form->CntEd->setText("2");
    form->OkBtn->click();
    EXPECT_TRUE(row.isTabVisible(tabCylinders)) << "shown while the window is open";
    if (c.viewSavedMeanwhile) toggleTabVisibility(tabCabinets, true);
    if (c.takenInView) {
      toggleTabVisibility(tabCylinders, true);
      toggleTabVisibility(tabCylinders, true);
    }
    form->close();
    EXPECT_EQ(row.isTabVisible(tabCylinders), c.shownAfter);
    EXPECT_TRUE(row.isTabVisible(row.active)) << row.active;
    EXPECT_EQ(tabVisibilityFlag(tabCylinders, -1) == 1, c.shownAfter) << viewTabText;
    installPageHooks(hooksBefore);
    pageControl = rowBefore;
  }
}

TEST_F(DemoDataWindowTest, LogoutHidesIt) {
  showDemoDataWindow(true);
  EXPECT_TRUE(demoDataForm()->RandomLinksCheck->isChecked());
  hideDemoDataWindow();
  EXPECT_FALSE(demoDataForm()->isVisible());
}

}  // namespace
