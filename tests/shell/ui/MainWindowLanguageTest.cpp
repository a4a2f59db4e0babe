// The main window switched between German and English through its language
// menu: every page shows the texts of the language in force only (no phrase
// of the other language is left behind or shown untranslated), and the lists
// filled from phrases keep their choice by its meaning, so the persons list
// keeps its rows.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <map>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "base/LngUnit.h"
#include "handover/ui/FrameLimitsUnitUi.h"
#include "handover/ui/KeysAndHoldersFrameUnitUi.h"
#include "shell/ui/WindowFrameUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "pages/ui/FramePersonsUnitUi.h"
#include "pages/ui/ListingFrameUnitUi.h"
#include "shell/PageFramesUnit.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/ProgramParts.h"
#include "shell/ui/Unit1.h"
#include "shell/ui/ZoomUnit.h"
#include "tests/support/DataFolderFixture.h"
#include "tests/support/ui/LanguageScan.h"
#include "tests/support/ui/ProgramWindowRun.h"
#include "tests/support/ui/WindowGrab.h"

namespace {

const struct {
  int32_t tab;
  const char *name;
} kPages[] = {
    {tabBuildings, "Buildings"}, {tabDoors, "Doors"},       {tabCylinders, "Cylinders"},
    {tabGroups, "Groups"},       {tabKeys, "Keys"},         {tabCabinets, "Cabinets"},
    {tabPersons, "Persons"},     {tabTransfer, "Handover"}, {tabDeadlines, "Deadlines"},
    {tabHistory, "Journal"},     {tabUsers, "Users"},       {tabHelp, "Help"},
};

// Every page in turn, scanned for texts of the other language.
std::vector<std::string> foreignTexts(QWidget *window, uint8_t language) {
  std::set<std::string> found;
  TLanguageScan scan(language, recordNames());
  for (const auto &page : kPages) {
    showPage(page.tab, true);
    QApplication::processEvents();
    for (const std::string &text : scan.scan(window)) found.insert(std::string(page.name) + ": " + text);
    const std::string grab = std::string("language-") + (language == lngGerman ? "de-" : "en-") + page.name;
    grabTo(window, grab.c_str());
  }
  return {found.begin(), found.end()};
}

int personsListed() {
  auto *page = dynamic_cast<TFramePersons *>(FramePersons);
  return page ? page->ListingFrame->ListBox->model()->rowCount() : -1;
}

// The program's window opened on a fresh folder and logged in.
void openLoggedIn(TProgramWindowRun &run) {
  installProgramParts();
  ASSERT_TRUE(run.open());
  run.login();
  ASSERT_TRUE(loggedIn);
}

}  // namespace

TEST(MainWindowLanguageTest, EveryPageShowsOnlyTheLanguageInForceAndTheListsKeepTheirChoice) {
  TProgramWindowRun run("vaultra-language-");
  installProgramParts();
  ASSERT_TRUE(run.open());
  QWidget *window = run.window.get();

  // The login page before anybody logged in: its hint that no user exists
  // yet is written anew in each language.
  auto *loginBox = window->findChild<QGroupBox *>("LoginGroupBox");
  ASSERT_NE(loginBox, nullptr);
  for (const uint8_t language : {lngGerman, lngEnglish}) {
    chooseLanguage(window, language);
    EXPECT_EQ(TLanguageScan(language).scan(window), std::vector<std::string>{});
    const QString hint = QString::fromStdString(getPhraseByIDCR(66)).simplified();
    int hintLabels = 0;
    for (QLabel *label : loginBox->findChildren<QLabel *>())
      if (label->objectName().isEmpty() && label->isVisible()) {
        ++hintLabels;
        EXPECT_TRUE(hint.contains(label->text().simplified())) << label->text().toStdString();
      }
    EXPECT_GT(hintLabels, 0);
  }
  run.login();
  ASSERT_TRUE(loggedIn);
  changeUnderFolderLock(*DB, [&] {
    for (const auto &[name, department, company] :
         {std::tuple{"Abel", "Einkauf", "Nordbau"}, std::tuple{"Berg", "Verkauf", ""}}) {
      const int64_t person = DB->newRecord(5);
      DB->setValue(person, "n", name);
      DB->setValue(person, "Abt", department);
      DB->setValue(person, "Firm", company);
    }
  });

  // The pages are made in English; the deadlines page shows its empty-list text.
  chooseLanguage(window, lngEnglish);
  showPage(tabPersons, true);
  QApplication::processEvents();
  auto *persons = dynamic_cast<TFramePersons *>(FramePersons);
  ASSERT_NE(persons, nullptr);
  persons->ListingFrame->fillList();
  ASSERT_EQ(personsListed(), 2);
  showPage(tabDeadlines, true);
  auto *deadlines = dynamic_cast<TFrameLimits *>(FrameLimits);
  ASSERT_NE(deadlines, nullptr);
  deadlines->SeekBtn->click();
  QApplication::processEvents();
  ASSERT_TRUE(deadlines->LimitsNoResultsPanel->isVisible());
  EXPECT_EQ(foreignTexts(window, lngEnglish), std::vector<std::string>{});

  // The toolkit's own texts (file dialogs, standard buttons) follow too,
  // where its translations are installed.
  const bool toolkitGerman =
      QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_de.qm");
  for (const uint8_t language : {lngGerman, lngEnglish}) {
    SCOPED_TRACE(language == lngGerman ? "to German" : "back to English");
    chooseLanguage(window, language);
    if (toolkitGerman)
      EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:").toStdString(),
                language == lngGerman ? "Suchen in:" : "Look in:");
    EXPECT_EQ(personsListed(), 2);
    // "All" is still chosen in every filter, in the new language.
    EXPECT_EQ(persons->ListingFrame->DeptCombo->currentIndex(), 0);
    EXPECT_EQ(persons->ListingFrame->CompanyCombo->currentIndex(), 0);
    EXPECT_EQ(foreignTexts(window, language), std::vector<std::string>{});
  }

  // "Schlüssel und Besitzer", open while the language changes: its filters'
  // "all" entries, sort choices, titles and captions follow the switch.
  const auto keysAndHolders = [] {
    for (QWidget *w : QApplication::allWidgets())
      if (auto *frame = qobject_cast<TKeysAndHoldersFrame *>(w); frame && frame->isVisible() && frame->hostWindow &&
                                                                   frame->hostWindow->loopStatus)
        return frame;
    return static_cast<TKeysAndHoldersFrame *>(nullptr);
  };
  bool looked = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    TKeysAndHoldersFrame *frame = keysAndHolders();
    if (!frame || looked) return;
    looked = true;
    for (const uint8_t language : {lngEnglish, lngGerman}) {
      SCOPED_TRACE(language == lngGerman ? "keys and holders in German" : "keys and holders in English");
      chooseLanguage(window, language);
      EXPECT_EQ(frame->CabCombo->itemText(0).toStdString(), translateText("alle anzeigen", lngGerman).text);
      EXPECT_EQ(frame->CabCombo->currentIndex(), 0);
      EXPECT_EQ(TLanguageScan(language, recordNames()).scan(frame), std::vector<std::string>{});
    }
    frame->EscBtn->click();
  });
  poll.start(20);
  auto *keysAndHoldersItem = window->findChild<QAction *>("KeysAndHoldersMenu1");
  ASSERT_NE(keysAndHoldersItem, nullptr);
  keysAndHoldersItem->trigger();
  poll.stop();
  EXPECT_TRUE(looked);

  // A chosen department stays chosen by its value.
  persons->ListingFrame->DeptCombo->setCurrentIndex(persons->ListingFrame->DeptCombo->findText("Verkauf"));
  QApplication::processEvents();
  EXPECT_EQ(personsListed(), 1);
  chooseLanguage(window, lngGerman);
  EXPECT_EQ(persons->ListingFrame->DeptCombo->currentText().toStdString(), "Verkauf");
  EXPECT_EQ(personsListed(), 1);
}

// Every list's empty search box carries the grey hint in the language in
// force, on whichever page and whenever that page was first shown.
TEST(MainWindowLanguageTest, EveryEmptyListSearchBoxShowsItsHint) {
  TProgramWindowRun run("vaultra-search-hint-");
  ASSERT_NO_FATAL_FAILURE(openLoggedIn(run));
  QWidget *window = run.window.get();
  for (const uint8_t language : {lngGerman, lngEnglish}) {
    SCOPED_TRACE(language == lngGerman ? "German" : "English");
    chooseLanguage(window, language);
    const QString hint = QString::fromStdString(UnitVT100::phraseText(124));
    int searchBoxes = 0;
    for (const auto &page : kPages) {
      SCOPED_TRACE(page.name);
      showPage(page.tab, true);
      QApplication::processEvents();
      for (QComboBox *search : window->findChildren<QComboBox *>("SeekCombo")) {
        if (!search->isVisible() || !search->currentText().isEmpty()) continue;
        ++searchBoxes;
        auto *label = search->findChild<QLabel *>("hintLabel");
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->text().toStdString(), hint.toStdString());
        // The hint reads as the box's own text would: in its font, on its middle.
        EXPECT_EQ(label->font().toString().toStdString(), search->font().toString().toStdString());
        EXPECT_NEAR(label->geometry().center().y(), search->rect().center().y(), 2);
      }
    }
    EXPECT_GE(searchBoxes, 6);
  }
}

// The menus are worked by keyboard alone: in either language every item of
// the bar and of each menu carries a letter of its own, and Alt with the
// bar's letter opens that menu.
TEST(MainWindowLanguageTest, EveryMenuItemHasALetterOfItsOwnInEitherLanguage) {
  TProgramWindowRun run("vaultra-menu-letters-");
  ASSERT_NO_FATAL_FAILURE(openLoggedIn(run));
  QWidget *window = run.window.get();
  auto *bar = window->findChild<QMenuBar *>("MainMenu1");
  ASSERT_NE(bar, nullptr);
  const auto lettersUnique = [](QWidget *owner, const std::string &where) {
    std::map<QString, QStringList> letters;
    for (QAction *a : owner->actions()) {
      if (a->isSeparator() || !a->isVisible() || a->text().isEmpty()) continue;
      const QString letter = QKeySequence::mnemonic(a->text()).toString();
      EXPECT_FALSE(letter.isEmpty()) << where << ": " << a->text().toStdString();
      if (!letter.isEmpty()) letters[letter] << a->text();
    }
    for (const auto &[letter, texts] : letters)
      EXPECT_EQ(texts.size(), 1) << where << " " << letter.toStdString() << ": " << texts.join(" | ").toStdString();
  };
  for (const uint8_t language : {lngGerman, lngEnglish}) {
    SCOPED_TRACE(language == lngGerman ? "German" : "English");
    chooseLanguage(window, language);
    for (const int32_t tab : {tabKeys, tabPersons, tabDoors}) {
      showPage(tab, true);
      lettersUnique(bar, "bar");
      for (QAction *top : bar->actions()) {
        QMenu *menu = top->menu();
        if (!menu) continue;
        emit menu->aboutToShow();  // the items' states as on opening
        lettersUnique(menu, menu->objectName().toStdString());
        emit menu->aboutToHide();
      }
    }
    // Alt and the letter shown in the bar's "Edit" title open that menu.
    auto *edit = window->findChild<QMenu *>("Edit1");
    ASSERT_NE(edit, nullptr);
    const QKeySequence altLetter = QKeySequence::mnemonic(edit->title());
    ASSERT_FALSE(altLetter.isEmpty());
    window->activateWindow();
    QTest::keyClick(window, Qt::Key(altLetter[0].key()), Qt::AltModifier);
    QTRY_VERIFY(edit->isVisible());
    edit->hide();
    QApplication::processEvents();
  }
}

// The keys page's row of sub-tabs shows every tab whole in either language,
// with the cylinders tab chosen while the language changes, after the bunch
// tab was shown and hidden again: no tab is pushed out of the row's left
// edge, where its first letters would be cut off.
TEST(MainWindowLanguageTest, TheKeysPageSubTabsShowWholeInEitherLanguage) {
  TProgramWindowRun run("vaultra-language-");
  ASSERT_NO_FATAL_FAILURE(openLoggedIn(run));
  QWidget *window = run.window.get();
  int64_t bunch = 0, key = 0;
  changeUnderFolderLock(*DB, [&] {
    bunch = DB->newRecord(14);
    DB->setValue(bunch, "n", "Bund");
    key = DB->newRecord(4);
    DB->setValue(key, "n", "S1");
  });
  chooseLanguage(window, lngGerman);
  showPage(tabKeys, true);
  QApplication::processEvents();
  gotoRecord(bunch, true);
  QApplication::processEvents();
  gotoRecord(key, true);
  QApplication::processEvents();
  auto *tabs = window->findChild<QTabWidget *>("LinkPageControl");
  ASSERT_NE(tabs, nullptr);
  tabs->setCurrentWidget(window->findChild<QWidget *>("LinkCylsSheet"));
  QApplication::processEvents();
  for (const uint8_t language : {lngEnglish, lngGerman, lngEnglish}) {
    SCOPED_TRACE(language == lngGerman ? "German" : "English");
    chooseLanguage(window, language);
    QApplication::processEvents();
    QTabBar *bar = tabs->tabBar();
    for (int i = 0; i < bar->count(); ++i) {
      if (!bar->isTabVisible(i)) continue;
      const QRect r = bar->tabRect(i);
      EXPECT_GE(r.left(), 0) << bar->tabText(i).toStdString();
      EXPECT_LE(r.right(), bar->width() - 1) << bar->tabText(i).toStdString();
      EXPECT_GE(r.width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i))) << bar->tabText(i).toStdString();
    }
    grabTo(tabs, language == lngGerman ? "keys-subtabs-de" : "keys-subtabs-en");
  }
}

// The other record pages' rows of sub-tabs, too, in a window of the size the
// test gives it.
TEST(MainWindowLanguageTest, EveryPageSubTabRowShowsWholeInEitherLanguage) {
  TProgramWindowRun run("vaultra-language-");
  ASSERT_NO_FATAL_FAILURE(openLoggedIn(run));
  QWidget *window = run.window.get();
  int rows = 0;
  for (const uint8_t language : {lngGerman, lngEnglish}) {
    chooseLanguage(window, language);
    for (const auto &page : kPages) {
      SCOPED_TRACE(std::string(page.name) + (language == lngGerman ? " German" : " English"));
      showPage(page.tab, true);
      QApplication::processEvents();
      auto *frame = dynamic_cast<QWidget *>(pageFrameOfTab(page.tab));
      if (!frame) continue;
      for (QTabWidget *tabs : frame->findChildren<QTabWidget *>()) {
        if (!tabs->isVisible()) continue;
        ++rows;
        QTabBar *bar = tabs->tabBar();
        for (int i = 0; i < bar->count(); ++i) {
          if (!bar->isTabVisible(i)) continue;
          const QRect r = bar->tabRect(i);
          EXPECT_GE(r.left(), 0) << tabs->objectName().toStdString() << ": " << bar->tabText(i).toStdString();
          EXPECT_LE(r.right(), bar->width() - 1) << tabs->objectName().toStdString() << ": "
                                                 << bar->tabText(i).toStdString();
        }
      }
    }
  }
  EXPECT_GE(rows, 10);
}

// At the narrowest width the window allows, every filter box above a record
// list shows its longest entry whole ("(alle Schließanlagen)" with its
// closing bracket), in either language.
TEST(MainWindowLanguageTest, TheListFilterBoxesShowTheirLongestEntryWholeAtTheNarrowestWindow) {
  TProgramWindowRun run("vaultra-filter-width-");
  ASSERT_NO_FATAL_FAILURE(openLoggedIn(run));
  QWidget *window = run.window.get();
  // The font a wide screen gets: larger than the one the pages were built in.
  const int normal = currentZoomSize();
  zoomTo(12, false);
  int boxes = 0;
  for (const uint8_t language : {lngGerman, lngEnglish, lngGerman}) {
    chooseLanguage(window, language);
    for (const auto &page : kPages) {
      SCOPED_TRACE(std::string(page.name) + (language == lngGerman ? " German" : " English"));
      showPage(page.tab, true);
      QApplication::processEvents();
      window->resize(300, window->height());
      QApplication::processEvents();
      auto *frame = dynamic_cast<QWidget *>(pageFrameOfTab(page.tab));
      if (!frame) continue;
      for (QWidget *listing : frame->findChildren<QWidget *>()) {
        if (listing->objectName() != "ListingFrame" && listing->objectName() != "ListingGridFrame") continue;
        for (QComboBox *box : listing->findChildren<QComboBox *>()) {
          if (!box->isVisible() || box->isEditable() || box->count() == 0) continue;
          ++boxes;
          int longest = 0;
          QString longestText;
          for (int i = 0; i < box->count(); ++i)
            if (const int w = box->fontMetrics().horizontalAdvance(box->itemText(i)); w > longest) {
              longest = w;
              longestText = box->itemText(i);
            }
          QStyleOptionComboBox option;
          option.initFrom(box);
          option.editable = false;
          const QRect text = box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                          QStyle::SC_ComboBoxEditField, box);
          EXPECT_GE(text.width(), longest) << box->objectName().toStdString() << ": "
                                           << longestText.toStdString() << " at window width " << window->width();
        }
      }
      if (page.tab == tabKeys) grabTo(window, language == lngGerman ? "narrow-keys-de" : "narrow-keys-en");
    }
  }
  zoomTo(normal, false);
  EXPECT_GE(boxes, 10);
}
