// Time travel from the journal page of the real main window: a building
// made, the time noted, the building renamed; the journal's popup item and
// its chosen-moment command start the read-only instance of the program,
// whose start line, opened as the program opens it, shows the old name and
// saves nothing.
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <chrono>
#include <filesystem>
#include <thread>

#include "base/Base32TimeUnit.h"
#include "base/DateUnit.h"
#include "base/FileCtrl2.h"
#include "base/LngUnit.h"
#include "base/ParamsUnit.h"
#include "base/PgmSetUnit.h"
#include "base/SettingsUnit.h"
#include "base/SysEnvUnit.h"
#include "data/HistoryUnit.h"
#include "data/MiniDBUnit.h"
#include "data/TimeBackUnit.h"
#include "data/UnitVT100.h"
#include "handover/FrameHistoryUnit.h"
#include "handover/ui/FrameHistoryUnitUi.h"
#include "handover/ui/HandoverShellUi.h"
#include "shell/ProgramBlockUnit.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/GridHelpers.h"
#include "shell/ui/QtUiHooksUnit.h"
#include "shell/ui/Unit1.h"
#include "shell/ui/WaitPanelUnit.h"
#include "tests/shell/ui/ModalTestSupport.h"
#include "tests/support/DataFolderFixture.h"
#include "tests/support/ui/ProgramWindowRun.h"
#include "tests/support/ui/WindowGrab.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> startedArgs;
bool recordStart(const std::string &, const std::vector<std::string> &args, const std::string &, bool) {
  startedArgs = args;
  return true;
}

std::string argValue(const std::string &name) {
  for (const std::string &arg : startedArgs)
    if (arg.compare(0, name.size() + 1, name + "=") == 0) return arg.substr(name.size() + 1);
  return "";
}

std::string fileText(const fs::path &path) {
  std::string bytes;
  loadFileToString(bytes, path.string());
  return bytes;
}

// As the pages do it: the change saved and its journal line written.
int64_t newBuilding(const std::string &name) {
  int64_t id = 0;
  changeUnderFolderLock(*DB, [&] { id = DB->newNamedRecord(2, name, ""); });
  journalLogNew(2, id, name, "");
  return id;
}
void renameBuilding(int64_t id, const std::string &oldName, const std::string &name) {
  changeUnderFolderLock(*DB, [&] { DB->setValue(id, "n", name); });
  journalLogRename(2, id, oldName, name);
}

// Waits into the next second: journal time stamps are whole seconds.
void nextSecond() { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); }

// The instance's window goes, and with it the modes its start line set.
void endInstance(TProgramWindowRun &run) {
  run.window.reset();
  timeTravelActive = false;
  timeTravelMoment = 0;
  readOnlyMode = false;
}

}  // namespace

TEST(JournalTimeTravelEndToEndTest, TheOldValueShowsInTheInstanceAndNothingIsSaved) {
  TProgramWindowRun run("vaultra-e2e-timetravel-");
  installHandoverWindows();
  const TProgramStarter previousStarter = setProgramStarter(recordStart);
  const fs::path data = run.home / "Daten/Data.qda";
  std::vector<std::string> lineArgs, chosenArgs;
  double noted = 0, changedAt = 0;
  {
    ASSERT_TRUE(run.open());
    TVaultraWindow &window = *run.window;
    run.login();
    ASSERT_TRUE(loggedIn);

    const int64_t building = newBuilding("Altbau");
    ASSERT_GT(building, 0);
    nextSecond();
    noted = sysNow();
    nextSecond();
    changedAt = sysNowUTC();
    renameBuilding(building, "Altbau", "Neubau");

    // The whole journal; the building's "Neu" line.
    showItemHistory(0, 0, "");
    auto *journal = dynamic_cast<TFrameHistory *>(FrameHistory);
    ASSERT_NE(journal, nullptr);
    journal->showJournalOf(0, 0, "", "");
    int newRow = -1;
    for (int row = 1; row < journal->HistoryGrid->RowCount(); ++row)
      if (journal->HistoryGrid->Cells(2, row) == "Neubau" &&
          journal->HistoryGrid->Cells(1, row) == FrameHistoryUnit::phraseText(2))
        newRow = row;
    ASSERT_GT(newRow, 0);
    journal->HistoryGrid->setRow(newRow);
    journal->GridPopupPopup();
    ASSERT_TRUE(journal->TimeBack1->isVisible());
    EXPECT_EQ(journal->TimeBack1->text().toStdString(),
              translateText("Datenbankstand zu diesem Zeitpunkt anzeigen …", lngGerman).text);
    startedArgs.clear();
    journal->TimeBack1->trigger();
    lineArgs = startedArgs;
    EXPECT_EQ(run.hooks.texts(), std::vector<std::string>{});

    // Any past moment: the dialog starts at the line's moment; the noted
    // time is typed in.
    onModal([&](QWidget *w) {
      auto *edit = w->findChild<QDateTimeEdit *>("TimeBackEdit");
      if (!edit) {
        ADD_FAILURE() << "no date and time";
        static_cast<QDialog *>(w)->reject();
        return;
      }
      int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
      decodeDate(noted, y, mo, d);
      decodeTime(noted, h, mi, s, ms);
      edit->setDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s)));
      grabTo(w, "journal-time-travel-dialog");
      w->findChild<QPushButton *>("OkBtn")->click();
    });
    startedArgs.clear();
    QTest::mouseClick(journal->TimeBackBtn, Qt::LeftButton);
    chosenArgs = startedArgs;
    EXPECT_EQ(run.hooks.texts(), std::vector<std::string>{});

    QTest::keyClick(window.form, Qt::Key_F10);
    QApplication::processEvents();
    EXPECT_TRUE(window.close());
  }
  run.window.reset();
  setProgramStarter(previousStarter);

  // Both start the read-only instance before the change, on this database.
  for (const auto *args : {&lineArgs, &chosenArgs}) {
    startedArgs = *args;
    ASSERT_FALSE(startedArgs.empty());
    const double moment = base32StrToDouble(argValue("timetravel"));
    EXPECT_GT(moment, 0);
    EXPECT_LT(moment, changedAt);
    EXPECT_EQ(argValue("datapath"), getPgmSet().dataFolder);
    EXPECT_NE(argValue("datafile").find("TimeTravel"), std::string::npos);
  }
  EXPECT_EQ(startedArgs.back(), "multistart");

  // The instance, opened as the program opens it with that start line.
  const std::string savedData = fileText(data);
  const std::string journalFolder = (run.home / "Daten/TimeTravel").string();
  getPgmParams().setItems(chosenArgs);
  readTimeTravelSwitch(getPgmParams());
  ASSERT_TRUE(timeTravelActive);
  {
    ASSERT_TRUE(run.open());
    if (!loggedIn) run.login();
    ASSERT_TRUE(loggedIn);
    EXPECT_EQ(DB->saveState, 4);
    const int64_t building = DB->findByName("Altbau", 2, 0);
    ASSERT_GT(building, 0) << "the building under its old name";
    EXPECT_EQ(DB->findByName("Neubau", 2, 0), 0);
    grabTo(run.window.get(), "journal-time-travel-instance");
    // Changed in the instance: never saved.
    DB->setValue(building, "n", "Anderswo");
    DB->flushCacheAndSaveDB();
    EXPECT_TRUE(run.window->close());
  }
  endInstance(run);
  EXPECT_EQ(fileText(data), savedData);
  EXPECT_EQ(fileText(data).find("Anderswo"), std::string::npos);
  std::error_code ec;
  for (const auto &entry : fs::recursive_directory_iterator(journalFolder, ec))
    if (entry.is_regular_file()) {
      EXPECT_EQ(fileText(entry.path()).find("Anderswo"), std::string::npos);
    }
}

// A store in which no user exists lets anybody in, and the main window was
// logged in without a user, in a language chosen in this run that no
// settings file keeps (the program is not installed). The time-travel
// instance logs in the same way by itself and speaks that language.
TEST(JournalTimeTravelEndToEndTest, AnInstanceOfAStoreWithoutUsersLogsInByItselfInTheLanguageInForce) {
  TProgramWindowRun run("vaultra-e2e-timetravel-nouser-");
  installHandoverWindows();
  const TProgramStarter previousStarter = setProgramStarter(recordStart);
  uint8_t inForce = 0;
  startedArgs.clear();
  {
    ASSERT_TRUE(run.open());
    run.login();
    ASSERT_TRUE(loggedIn);
    ASSERT_EQ(currentUserId, 0);
    inForce = lngEnvironment->currentLanguage == lngGerman ? lngEnglish : lngGerman;
    chooseLanguage(run.window.get(), inForce);
    ASSERT_EQ(lngEnvironment->currentLanguage, inForce);
    // The moment window's buttons speak the language in force.
    chooseLanguage(run.window.get(), lngEnglish);
    std::string cancel;
    onModal([&](QWidget *w) {
      if (auto *button = w->findChild<QPushButton *>("CancelBtn")) cancel = button->text().toStdString();
      static_cast<QDialog *>(w)->reject();
    });
    double moment = sysNow();
    EXPECT_FALSE(chooseTimeTravelMoment(run.window.get(), moment));
    EXPECT_EQ(cancel, "Cancel");
    chooseLanguage(run.window.get(), inForce);
    newBuilding("Altbau");
    EXPECT_EQ(buildTimeTravelStartLine(sysNowUTC(), ""), 0);
    EXPECT_TRUE(run.window->close());
  }
  run.window.reset();
  setProgramStarter(previousStarter);
  ASSERT_FALSE(startedArgs.empty());

  // The instance is a process of its own: none of this run's settings.
  resetSettingsStores();
  getPgmParams().setItems(startedArgs);
  readTimeTravelSwitch(getPgmParams());
  ASSERT_TRUE(timeTravelActive);
  {
    ASSERT_TRUE(run.open());
    QApplication::processEvents();
    EXPECT_TRUE(loggedIn) << "no OK pressed on the login page";
    EXPECT_EQ(lngEnvironment->currentLanguage, inForce);
    EXPECT_GT(DB->findByName("Altbau", 2, 0), 0);
    EXPECT_TRUE(run.window->close());
  }
  endInstance(run);
}

// The instance opens its month copy and replays the journal before its
// window has been drawn once. The wait panel of that work must sit in the
// middle of the window at the size the window is given from its first show
// on, not in the corner of a window that has not taken its size yet, where
// a short rebuild is over before the panel moves.
TEST(JournalTimeTravelEndToEndTest, TheInstancesWaitPanelIsCentredInItsWindowFromItsFirstShow) {
  TProgramWindowRun run("vaultra-e2e-timetravel-panel-");
  installHandoverWindows();
  const TProgramStarter previousStarter = setProgramStarter(recordStart);
  startedArgs.clear();
  {
    ASSERT_TRUE(run.open());
    run.login();
    newBuilding("Altbau");
    EXPECT_EQ(buildTimeTravelStartLine(sysNowUTC(), ""), 0);
    EXPECT_TRUE(run.window->close());
  }
  run.window.reset();
  setProgramStarter(previousStarter);
  ASSERT_EQ(argValue("window"), "small");

  struct TFirstShow : QObject {
    QSize windowShown;   // the main window at its first show
    QSize windowAtPanel;  // and when the panel first shows
    QRect panel, parent;
    bool eventFilter(QObject *watched, QEvent *event) override {
      if (event->type() != QEvent::Show) return false;
      if (auto *window = qobject_cast<TVaultraWindow *>(watched); window && !windowShown.isValid())
        windowShown = window->size();
      if (auto *shown = qobject_cast<TWaitPanel *>(watched); shown && !windowAtPanel.isValid()) {
        windowAtPanel = shown->window()->size();
        panel = shown->geometry();
        parent = shown->parentWidget()->rect();
      }
      return false;
    }
  } firstShow;
  getPgmParams().setItems(startedArgs);
  readTimeTravelSwitch(getPgmParams());
  qApp->installEventFilter(&firstShow);
  installQtUiHooks();  // the real wait panel
  // As the program opens it: the events of the window's first show are
  // handled before the second half of the set-up opens the database.
  run.window = std::make_unique<TVaultraWindow>();
  run.window->form->afterFormCreate1();
  processMessagesCounted();
  const bool opened = ensureLanguageLoaded();
  if (opened) run.window->form->afterFormCreate2();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  setUiHooks(&run.hooks);
  qApp->removeEventFilter(&firstShow);
  EXPECT_TRUE(opened);
  EXPECT_TRUE(firstShow.windowAtPanel.isValid()) << "no wait panel while the copy opened";
  const auto text = [](QSize size) { return std::to_string(size.width()) + "x" + std::to_string(size.height()); };
  if (opened) {
    // The window's bounds are those of its frame; until the frame's size is
    // known the window takes them whole.
    EXPECT_EQ(text(firstShow.windowShown), text(run.window->frameGeometry().size()))
        << "the window was shown before it took its size";
    EXPECT_EQ(text(firstShow.windowAtPanel), text(run.window->size())) << "the window had not taken its size yet";
    EXPECT_TRUE(firstShow.parent.contains(firstShow.panel)) << "the panel is cut off";
    EXPECT_LE((firstShow.panel.center() - firstShow.parent.center()).manhattanLength(), 2);
  }
  if (run.window) run.window->close();
  endInstance(run);
}

// The moment window's calendar names months and days in the program's
// language, like the rest of the window, whatever the system's is.
TEST(JournalTimeTravelEndToEndTest, TheCalendarSpeaksTheProgramsLanguage) {
  TProgramWindowRun run("vaultra-e2e-timetravel-calendar-");
  installHandoverWindows();
  ASSERT_TRUE(run.open());
  run.login();
  const QLocale system;
  struct Case {
    QLocale::Language system;
    uint8_t program;
    const char *month;
    const char *monday;
  } cases[] = {{QLocale::English, lngGerman, "März", "Mo."}, {QLocale::German, lngEnglish, "March", "Mon"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.month);
    QLocale::setDefault(QLocale(c.system));
    chooseLanguage(run.window.get(), c.program);
    std::string month, days = " ";
    onModal([&](QWidget *w) {
      auto *edit = w->findChild<QDateTimeEdit *>("TimeBackEdit");
      QCalendarWidget *calendar = edit ? edit->calendarWidget() : nullptr;
      if (calendar) {
        if (auto *button = calendar->findChild<QToolButton *>("qt_calendar_monthbutton"))
          month = button->text().toStdString();
        // The head row of the days.
        if (auto *view = calendar->findChild<QAbstractItemView *>("qt_calendar_calendarview"))
          for (int column = 0; column < view->model()->columnCount(); ++column)
            days += view->model()->index(0, column).data().toString().toStdString() + " ";
      }
      static_cast<QDialog *>(w)->reject();
    });
    double moment = encodeDateTime(2026, 3, 7, 9, 5, 4, 0);
    EXPECT_FALSE(chooseTimeTravelMoment(run.window.get(), moment));
    EXPECT_EQ(month, c.month);
    EXPECT_NE(days.find(std::string(" ") + c.monday + " "), std::string::npos) << days;
  }
  QLocale::setDefault(system);
  EXPECT_TRUE(run.window->close());
}

// The moment is written in the program's date order and separator, as the
// program's other dates are, not in the toolkit's locale with a month name.
TEST(JournalTimeTravelEndToEndTest, TheMomentIsWrittenInTheProgramsDateFormat) {
  const char order = dateOrder, separator = dateSeparator;
  const std::string display = dateDisplayFormat;
  const TPackedDateFormatter formatter = formatPackedDate;
  const QLocale locale;
  QLocale::setDefault(QLocale::c());
  QWidget parent;
  for (const char *format : {"dd.mm.yyyy", "mm/dd/yyyy", "yyyy-mm-dd", "dd-mm-yyyy"}) {
    SCOPED_TRACE(format);
    setDateOrderFromFormat(format);
    double moment = encodeDateTime(2026, 3, 7, 9, 5, 4, 0);
    std::string shown;
    onModal([&](QWidget *w) {
      if (auto *edit = w->findChild<QDateTimeEdit *>("TimeBackEdit")) shown = edit->text().toStdString();
      static_cast<QDialog *>(w)->reject();
    });
    EXPECT_FALSE(chooseTimeTravelMoment(&parent, moment));
    EXPECT_EQ(shown, formatPackedDate(packDate(2026, 3, 7)) + " 09:05:04");
  }
  QLocale::setDefault(locale);
  dateOrder = order;
  dateSeparator = separator;
  dateDisplayFormat = display;
  formatPackedDate = formatter;
}
