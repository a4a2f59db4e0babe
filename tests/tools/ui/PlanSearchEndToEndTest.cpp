// The locking plan's "Suche ..." end to end in the program's main window on
// a fresh data folder seeded through the core: the extended search opens
// from the plan, a key found puts the plan on its column, a cylinder found on
// its row, and a hit the plan does not show is said in a message.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <memory>

#include "base/LngUnit.h"
#include "data/KeysystemUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "shell/MainMenuUnit.h"
#include "shell/UnitVT100Win.h"
#include "tests/shell/ui/ModalTestSupport.h"
#include "tests/support/DataFolderFixture.h"
#include "tests/support/ui/ProgramWindowRun.h"
#include "tests/tools/ui/SearchToolsTestSupport.h"
#include "tools/ui/PlanUnitUi.h"
#include "tools/ui/SeekUnitUi.h"
#include "tools/ui/ToolsWindowsUi.h"

namespace {

// Takes the text of the next message box and closes it (waits at most 5 s).
void readNextMessageBox(std::string &text) {
  auto *timer = new QTimer();
  auto started = std::make_shared<QElapsedTimer>();
  started->start();
  QObject::connect(timer, &QTimer::timeout, [timer, started, &text] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box && started->elapsed() < 5000) return;
    timer->stop();
    timer->deleteLater();
    if (!box) return;
    text = box->text().toStdString();
    box->accept();
  });
  timer->start(10);
}

TEST(PlanSearchEndToEndTest, GoesToTheFoundKeyOrCylinder) {
  TProgramWindowRun run("vaultra-plan-seek-e2e-");
  installToolsWindows(nullptr);
  ASSERT_TRUE(run.open());
  run.login();
  ASSERT_TRUE(loggedIn);

  const int64_t north = keysystemCodeForName("Nord");
  const int64_t south = keysystemCodeForName("Süd");
  ASSERT_NE(north, 0);
  ASSERT_NE(south, 0);
  int64_t master = 0, single = 0, foreign = 0, gate = 0, office = 0;
  changeUnderFolderLock(*DB, [&] {
    const std::string n = std::to_string(north);
    auto doorWithCylinder = [&](const std::string &doorName) {
      const int64_t door = DB->newNamedRecord(3, doorName, "");
      const int64_t cylinder = DB->newNamedRecord(6, "Zylinder " + doorName, "");
      DB->setValue(cylinder, "ks", n);
      DB->link(door, cylinder, 3, 6);
      return cylinder;
    };
    gate = doorWithCylinder("Eingang");
    office = doorWithCylinder("Büro");
    master = DB->newNamedRecord(4, "Generalschlüssel", "");
    single = DB->newNamedRecord(4, "Büroschlüssel", "");
    for (int64_t k : {master, single}) {
      DB->setValue(k, "ks", n);
      DB->setValue(k, "kt", "2");
    }
    DB->link(master, gate, 4, 6);
    DB->link(master, office, 4, 6);
    DB->link(single, office, 4, 6);
    foreign = DB->newNamedRecord(4, "Fremdschlüssel", "");
    DB->setValue(foreign, "ks", std::to_string(south));
    DB->setValue(foreign, "kt", "2");
  });
  refillKeysystemCombos();

  // Picks the one hit of the text in the search window the plan opens.
  auto searchFromPlan = [](TPlanForm *form, const char *text) {
    int32_t hits = -1;
    whenShown(findForm, [&](TFindForm *f) {
      f->SeekCombo->setCurrentText(text);
      f->SeekBtn->click();
      hits = f->Grid->rowCount();
      f->ShowBtn->click();
    });
    form->Find1->trigger();
    EXPECT_EQ(hits, 1) << text;
  };
  const std::string keyAbsent = translateText("Der Schlüssel ist in dieser Ansicht nicht vorhanden.", lngGerman).text;
  onModal([&](QWidget *w) {
    auto *form = dynamic_cast<TPlanForm *>(w);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->Find1->isEnabled()) << "the extended search is installed";
    form->KeysystemCombo->setCurrentIndex(form->KeysystemCombo->findData(qlonglong(north)));
    form->buildPlan();
    const TPlanMatrix &m = form->matrix;
    ASSERT_GE(m.columnOfKey(master), 0);
    ASSERT_GE(m.rowOfCylinder(office), 0);
    ASSERT_LT(m.columnOfKey(foreign), 0);
    form->selectCell(m.rowOfCylinder(gate), m.columnOfKey(master));

    searchFromPlan(form, "Büroschlüssel");
    EXPECT_EQ(form->currentColumn(), m.columnOfKey(single));
    EXPECT_EQ(form->currentRow(), m.rowOfCylinder(gate)) << "the row stays";

    searchFromPlan(form, "Zylinder Büro");
    EXPECT_EQ(form->currentRow(), m.rowOfCylinder(office));
    EXPECT_EQ(form->currentColumn(), m.columnOfKey(single)) << "the column stays";

    // A key of the other system is not in this view: said, nothing moves.
    std::string said;
    readNextMessageBox(said);
    searchFromPlan(form, "Fremdschlüssel");
    EXPECT_EQ(said, keyAbsent);
    EXPECT_EQ(form->currentRow(), m.rowOfCylinder(office));
    EXPECT_EQ(form->currentColumn(), m.columnOfKey(single));
    form->EscBtn->click();
  });
  EXPECT_TRUE(runMenuCommand(mcPlan1));
}

}  // namespace
