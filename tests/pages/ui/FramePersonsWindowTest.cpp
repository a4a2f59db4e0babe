// The persons page offscreen, through its widgets: the save cycle with its
// warnings, the delete check, the keys grid with bunch contents and the
// photo, and a picture of the page.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "data/HolderUnit.h"
#include "data/MandantUnit.h"
#include "data/HistoryUnit.h"
#include "pages/PersonPhotoUnit.h"
#include "pages/ui/FramePersonsUnitUi.h"
#include "pages/ui/ListingFrameUnitUi.h"
#include "shell/ui/GridHelpers.h"
#include "shell/ui/UnitVT100WinUi.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/pages/ui/PageWindowTestSupport.h"
#include "tools/LinkedFilesStore.h"
#include "tools/PictureFileHelpers.h"
#include "tests/support/ui/WindowGrab.h"

namespace {

// The page with the number warning answered by the test (its window would
// wait for the user).
class TTestPersons : public TFramePersons {
 public:
  int warnings = 0;
  bool tickDontShow = true;

 protected:
  bool warnNumberInUse(const std::string &) override {
    ++warnings;
    return tickDontShow;
  }
};

class PersonsWindowTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    setJournalFolder(dataFolder);
    personNumberWarningOff = false;
    listBunchContents = false;
    freePhotoStore();
    savedProgramFolder = programDataFolder;
    programDataFolder = dataFolder;  // the photo store's folder
    page = std::make_unique<TTestPersons>();
    showPageAlone(page.get(), tabPersons, 1100, 700);
  }
  void TearDown() override {
    page.reset();
    freePhotoStore();
    programDataFolder = savedProgramFolder;
    PagesTest::TearDown();
  }
  QStringList listTexts() { return listedTexts(page->ListingFrame); }
  // New person with the name typed, saved.
  void newPerson(const std::string &name, const std::string &number = "") {
    QTest::mouseClick(page->NewBtn, Qt::LeftButton);
    page->NameEd->setText(QString::fromStdString(name));
    page->NrEd->setText(QString::fromStdString(number));
    QTest::mouseClick(page->SaveBtn, Qt::LeftButton);
  }
  std::string field(int64_t id, const char *key) {
    std::string v;
    DB->getValue(v, id, key);
    return v;
  }
  void holdFor(int64_t item, OwnerType kind, int64_t person, int64_t cabinet) {
    std::string guid;
    int32_t token = 0;
    ASSERT_TRUE(DB->lockDatabaseFile(nullptr, token));
    DB->beginUpdate();
    EXPECT_TRUE(changeHolderQuantity(guid, item, false, TOwnerRef{kind, person}, 1, packDate(2026, 5, 2), 0, "", "",
                                     "", "", "", cabinet, ""));
    if (kind == owLost) DB->link(item, person, 4, 5);
    DB->endUpdate();
    DB->unlockDatabaseFile(token);
  }
  std::unique_ptr<TTestPersons> page;
  std::string savedProgramFolder;
};

TEST_F(PersonsWindowTest, SavesFieldsAndWarnsAfterTheSave) {
  const int64_t house = make(2, {{"n", "Haus A"}});
  page->refreshList();
  // A blank name is refused and the page stays in edit mode.
  newPerson("   ");
  EXPECT_EQ(page->editState(), 2);
  EXPECT_TRUE(hooks.saw("Namen"));
  QTest::mouseClick(page->CancelBtn, Qt::LeftButton);

  QTest::mouseClick(page->NewBtn, Qt::LeftButton);
  page->NameEd->setText("Berta");
  page->NrEd->setText("12");
  page->HouseCombo->setCurrentIndex(page->HouseCombo->findText("Haus A"));
  page->RemMemo->setPlainText("  zwei  Leerzeichen ");
  page->ExternCheck->setChecked(true);
  QTest::keyClicks(page->DateEd, "abc");
  EXPECT_EQ(page->DateEd->palette().color(QPalette::Base), QColor(0xFF, 0xA0, 0xA0));
  QTest::mouseClick(page->SaveBtn, Qt::LeftButton);
  const int64_t berta = page->currentId();
  ASSERT_NE(berta, 0);
  EXPECT_EQ(page->editState(), 0);
  EXPECT_EQ(field(berta, "r"), "  zwei  Leerzeichen ");
  EXPECT_EQ(field(berta, "Out"), "");
  EXPECT_EQ(field(berta, "ext"), "1");
  EXPECT_EQ(DB->getFirstLinkedId(berta, 2), house);
  EXPECT_EQ(journalActions(5, berta), (std::vector<std::string>{"New"}));
  EXPECT_TRUE(listTexts().join("|").contains("Berta"));

  // Same name: saved, then warned; number in use: warned once, then off.
  hooks.entries.clear();
  page->tickDontShow = true;
  newPerson("Berta", "12");
  const int64_t second = page->currentId();
  EXPECT_NE(second, berta);
  EXPECT_TRUE(hooks.saw("bereits eine Person mit diesem Namen"));
  EXPECT_EQ(page->warnings, 1);
  newPerson("Carla", "12");
  EXPECT_EQ(page->warnings, 1);

  // The department rename: nothing remembered before a save that changed it;
  // the right to change persons; forgotten at logout.
  page->showItem(berta);
  QTest::mouseClick(page->EdBtn, Qt::LeftButton);
  page->MaAbtEd->setEditText("Einkauf");
  QTest::mouseClick(page->SaveBtn, Qt::LeftButton);
  EXPECT_EQ(page->newDepartment, "Einkauf");
  userAuth->values[rightChangePersons] = rightNo;
  hooks.entries.clear();
  page->RenameDept1Click();
  EXPECT_TRUE(hooks.texts("question").empty());
  userAuth->values[rightChangePersons] = rightYes;
  page->releaseCache();
  hooks.entries.clear();
  page->RenameDept1Click();
  EXPECT_TRUE(hooks.saw(getPhraseByIDCR(174).substr(0, 10)));

  // A rename journals "Ren".
  page->showItem(berta);
  QTest::mouseClick(page->EdBtn, Qt::LeftButton);
  page->NameEd->setText("Berta B.");
  QTest::mouseClick(page->SaveBtn, Qt::LeftButton);
  EXPECT_EQ(journalActions(5, berta), (std::vector<std::string>{"New", "Ren"}));
}

// "PersonName" per user: a view chosen is stored; 9 changes nothing, x gives 3.
TEST_F(PersonsWindowTest, TheViewIsStoredPerUserAndReadBack) {
  const int64_t id = make(5, {{"n", "Hanna"}, {"Firm", "Acme"}});
  DB->rebuildDescriptionCache();
  page->setPersonNameView(4, true);
  std::string stored;
  DB->getIniValue(stored, currentUserId, "PersonName");
  EXPECT_EQ(stored, "4");
  EXPECT_TRUE(page->MaView[3]->isChecked());
  page->refreshList();
  std::string text;
  DB->getDescription(text, id, true, 9);
  EXPECT_NE(text.find("Acme"), std::string::npos);
  for (const auto &[value, view] : std::vector<std::pair<std::string, int32_t>>{{"9", 4}, {"x", 3}, {"1", 1}}) {
    ASSERT_TRUE(DB->setIniValueLocked(currentUserId, "PersonName", value));
    page->loadPersonNameView();
    EXPECT_EQ(page->personView, view) << value;
  }
  // Printing needs the right to print lists: without it no print order is made.
  userAuth->values[rightPrintAndExport] = rightNo;
  hooks.entries.clear();
  page->printPersons(false);
  EXPECT_EQ(page->printOrder, nullptr);
  EXPECT_FALSE(hooks.entries.empty());
  userAuth->values[rightPrintAndExport] = rightYes;
}

TEST_F(PersonsWindowTest, ARefusedBuildingLinkLeavesNoNamelessPerson) {
  const int64_t house = make(2, {{"n", "Haus B"}});
  page->refreshList();
  lockElsewhere({house});
  std::vector<int64_t> before;
  DB->getActiveIdsOfClass(5, nullptr);
  QTest::mouseClick(page->NewBtn, Qt::LeftButton);
  page->NameEd->setText("Dora");
  page->HouseCombo->setCurrentIndex(page->HouseCombo->findText("Haus B"));
  QTest::mouseClick(page->SaveBtn, Qt::LeftButton);
  EXPECT_EQ(page->editState(), 2);
  EXPECT_EQ(page->currentId(), 0);
  TItemList persons;
  DB->getActiveIdsOfClass(5, &persons);
  EXPECT_EQ(persons.count(), 0);
  releaseElsewhere();
  QTest::mouseClick(page->SaveBtn, Qt::LeftButton);
  EXPECT_NE(page->currentId(), 0);
  EXPECT_EQ(page->editState(), 0);
}

// Holdings the user does not see still block deactivation; lost ones do not.
TEST_F(PersonsWindowTest, DeactivationIsRefusedWhileHoldingsRemain) {
  const int64_t key = make(4, {{"n", "Haupt"}});
  const int64_t cabinet = make(8, {{"n", "Schrank"}});
  const int64_t other = make(8, {{"n", "Anderer"}});
  const int64_t lostKey = make(4, {{"n", "Weg"}});
  newPerson("Emil");
  const int64_t emil = page->currentId();
  holdFor(key, owAPerson, emil, other);
  holdFor(lostKey, owLost, emil, cabinet);
  // The user works with the first cabinet only: the key is not in the grid.
  DB->setValue(currentUserId, "saco", "1");
  link(currentUserId, 1, cabinet, 8);
  DB->flushCacheAndSaveDB();
  page->showItem(emil);
  EXPECT_EQ(page->holdingsTable->count(), 1);  // the header only
  hooks.answers = {mrYes};
  QTest::mouseClick(page->KillBtn, Qt::LeftButton);
  EXPECT_TRUE(DB->isActive(emil));
  EXPECT_TRUE(hooks.saw("kann nicht gelöscht werden"));

  // Only the lost holding left: the person goes, with "Del" in the journal.
  std::string guid;
  int32_t token = 0;
  ASSERT_TRUE(DB->lockDatabaseFile(nullptr, token));
  EXPECT_TRUE(changeHolderQuantity(guid, key, true, TOwnerRef{owAPerson, emil}, -1, 0, 0, "", "", "", "", "", other,
                                   ""));
  DB->flushCacheAndSaveDB();
  DB->unlockDatabaseFile(token);
  page->showItem(emil);
  hooks.answers = {mrYes};
  QTest::mouseClick(page->KillBtn, Qt::LeftButton);
  EXPECT_FALSE(DB->isActive(emil));
  EXPECT_EQ(journalActions(5, emil).back(), "Del");
}

// A person deleted by a bulk run while the page shows it: the refresh after
// the run leaves the editor empty, without Edit and Delete; with deleted
// entries listed, a deleted person is still shown when chosen.
TEST_F(PersonsWindowTest, APersonDeletedMeanwhileLeavesTheEditorAtTheRefresh) {
  newPerson("Emil");
  const int64_t emil = page->currentId();
  newPerson("Greta");
  page->showItem(emil);
  ASSERT_TRUE(page->EdBtn->isVisible());
  int32_t token = 0;
  ASSERT_TRUE(DB->lockDatabaseFile(nullptr, token));
  ASSERT_TRUE(DB->deactivateRecord(emil));
  DB->flushCacheAndSaveDB();
  DB->unlockDatabaseFile(token);

  page->refreshList();
  EXPECT_EQ(page->currentId(), 0);
  EXPECT_TRUE(page->NameEd->text().isEmpty());
  EXPECT_FALSE(page->EdBtn->isVisible());
  EXPECT_FALSE(page->KillBtn->isVisible());
  EXPECT_FALSE(listTexts().join("|").contains("Emil"));
  EXPECT_TRUE(listTexts().join("|").contains("Greta"));

  page->ShowDeletedEntries1Click(true);
  page->showItem(emil);
  page->refreshList();
  EXPECT_EQ(page->currentId(), emil);
  EXPECT_EQ(page->NameEd->text().toStdString(), "Emil");
}

TEST_F(PersonsWindowTest, KeysGridSubRowsSelectNoHoldingAndPhotoShows) {
  const int64_t cabinet = make(8, {{"n", "Schrank"}});
  const int64_t bunch = make(14, {{"n", "Bund"}});
  for (const char *name : {"K1", "K2", "K3"}) link(make(4, {{"n", name}}), 4, bunch, 14);
  DB->flushCacheAndSaveDB();
  newPerson("Fritz");
  const int64_t fritz = page->currentId();
  holdFor(bunch, owAPerson, fritz, cabinet);
  page->showItem(fritz);
  ASSERT_EQ(page->KeysGrid->rowCount(), 2);
  EXPECT_FALSE(page->ReturnBtn->isEnabled());
  selectGridRow(page->KeysGrid, 1);
  EXPECT_TRUE(page->ReturnBtn->isEnabled());
  page->ListBunchContent1Click(true);
  ASSERT_EQ(page->KeysGrid->rowCount(), 5);
  EXPECT_EQ(page->KeysGrid->Cells(0, 2), " > ");
  selectGridRow(page->KeysGrid, 3);
  EXPECT_FALSE(page->ReturnBtn->isEnabled());
  EXPECT_EQ(page->selectedHolding(false), nullptr);
  page->ListBunchContent1Click(false);

  // A photo: fitted, thumbnail shown, large on a click on the thumbnail.
  const std::string file = dataFolder + "face.png";
  QImage face(1200, 800, QImage::Format_RGB32);
  face.fill(QColor(200, 120, 40));
  ASSERT_TRUE(face.save(QString::fromStdString(file)));
  page->AddPhoto1Click(file);
  auto stored = loadPersonPhoto(fritz);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->width, 600);
  EXPECT_TRUE(page->largePhotoShown());
  grabTo(page.get(), "persons-page-photo");
  page->PhotoThumbClick();
  EXPECT_FALSE(page->largePhotoShown());
  page->ShowAllDoorsCheck->setChecked(true);
  grabTo(page.get(), "persons-page");
}

// The page fits the room a 1280 x 720 screen leaves for it (about 600
// pixels high) at the normal font and a zoom step or two above it, made at
// any of them; where the room is there, as on a 1600 x 1000 screen, the
// editor still shows all its fields without scrolling.
TEST_F(PersonsWindowTest, ThePageFitsASmallScreenAndTheEditorIsWholeOnALargeOne) {
  const int base = page->font().pointSize() > 0 ? page->font().pointSize() : 10;
  for (const int size : {base, base + 2, base + 4}) {
    SCOPED_TRACE(size);
    QWidget owner;
    QFont font = owner.font();
    font.setPointSize(size);
    owner.setFont(font);
    auto *made = new TFramePersons(&owner);
    made->ShowAllDoorsCheck->setChecked(true);  // the doors' list shown as well
    EXPECT_LE(made->minimumSizeHint().height(), 600);
  }
  page->resize(1578, 850);
  QApplication::processEvents();
  EXPECT_GE(page->EdPanel->viewport()->height(), page->EdContent->sizeHint().height());
}

// A zoom step reaches the page as a larger or smaller font: the held keys'
// columns still show their whole headings and entries.
// The up and down arrow keys in a date field step it as the arrows beside
// it do, so a date is set without the mouse; other keys type as usual.
TEST_F(PersonsWindowTest, TheArrowKeysStepADateFieldAsItsArrowsDo) {
  QTest::mouseClick(page->NewBtn, Qt::LeftButton);
  const struct {
    const char *typed;
    Qt::Key key;
    const char *shown;
  } cases[] = {{"31.02.2026", Qt::Key_Up, "01.03.2026"},
               {"15.03.2026", Qt::Key_Down, "14.03.2026"},
               {"31.12.2026", Qt::Key_Up, "01.01.2027"}};
  for (QLineEdit *field : {page->DateEd, page->InspectionEd})
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.typed));
      field->setText(c.typed);
      QTest::keyClick(field, c.key);
      EXPECT_EQ(field->text().toStdString(), c.shown);
    }
  QTest::keyClick(page->DateEd, Qt::Key_Home);
  QTest::keyClick(page->DateEd, Qt::Key_Delete);
  EXPECT_EQ(page->DateEd->text().toStdString(), "1.01.2027");
  QTest::mouseClick(page->CancelBtn, Qt::LeftButton);
}

TEST_F(PersonsWindowTest, HeldKeysColumnsFitTheirTextsAfterAZoomStep) {
  const int64_t cabinet = make(8, {{"n", "Schrank"}});
  newPerson("Fritz");
  const int64_t fritz = page->currentId();
  holdFor(make(4, {{"n", "Hauptschlüssel Verwaltung"}}), owAPerson, fritz, cabinet);
  page->showItem(fritz);
  ASSERT_EQ(page->KeysGrid->rowCount(), 2);
  const int base = page->font().pointSize() > 0 ? page->font().pointSize() : 10;
  for (const int size : {base + 4, base + 8, base}) {
    SCOPED_TRACE(size);
    QFont font = page->font();
    font.setPointSize(size);
    page->setFont(font);
    QApplication::processEvents();
    const QFontMetrics metrics(page->KeysGrid->font());
    for (int column = 0; column < page->KeysGrid->columnCount(); ++column)
      for (int row = 0; row < page->KeysGrid->rowCount(); ++row) {
        const QString text = QString::fromStdString(page->KeysGrid->Cells(column, row));
        EXPECT_LE(metrics.horizontalAdvance(text) + 4, page->KeysGrid->columnWidth(column)) << text.toStdString();
      }
  }
}

// The held keys are fitted to the grid's width: the last column reaches the
// grid's right edge when the keys are shown and after a zoom step.
TEST_F(PersonsWindowTest, HeldKeysReachTheRightEdgeOfTheirGrid) {
  const int64_t cabinet = make(8, {{"n", "Schrank"}});
  newPerson("Fritz");
  const int64_t fritz = page->currentId();
  holdFor(make(4, {{"n", "Haupt"}}), owAPerson, fritz, cabinet);
  page->showItem(fritz);
  QApplication::processEvents();
  ASSERT_EQ(page->KeysGrid->rowCount(), 2);
  const auto right = [this] {
    const int last = page->KeysGrid->columnCount() - 1;
    return page->KeysGrid->columnViewportPosition(last) + page->KeysGrid->columnWidth(last);
  };
  EXPECT_EQ(right(), page->KeysGrid->viewport()->width());
  QFont font = page->font();
  font.setPointSize((font.pointSize() > 0 ? font.pointSize() : 10) + 4);
  page->setFont(font);
  QApplication::processEvents();
  EXPECT_EQ(right(), page->KeysGrid->viewport()->width()) << "after a zoom step";
}

// The person's linked file comes from records any workstation writes: a
// stored name that leaves its folder, or a program, is never handed to the
// desktop; a sound file is opened, and a missing one shows its folder.
TEST_F(PersonsWindowTest, TheLinkedFileIsOpenedOnlyThroughAPathThatMayBeUsed) {
  const std::string docs = dataFolder + "outside/docs/";
  writeFileBytes(dataFolder + "outside/secret.txt", "secret");
  writeFileBytes(docs + "plan.pdf", "plan");
  writeFileBytes(docs + "tool", "\x7f" "ELF....");
  struct Case {
    const char *name;
    bool opened, shown;
  } cases[] = {
      {"plan.pdf", true, true}, {"../secret.txt", false, false}, {"tool", false, true}, {"gone.pdf", false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    newPerson(std::string("Person ") + c.name);
    const int64_t person = page->currentId();
    int32_t token = 0;
    ASSERT_TRUE(DB->lockDatabaseFile(nullptr, token));
    DB->beginUpdate();
    const int64_t folder = DB->newRecord(classFileFolder);
    DB->setValue(folder, "path", docs);
    const int64_t file = DB->newRecord(classFile);
    DB->setValue(file, "fnp", c.name);
    DB->link(file, folder, classFile, classFileFolder);
    DB->link(person, newLinkRecord(file), 5, classFileLink);
    DB->endUpdate();
    DB->unlockDatabaseFile(token);
    page->showItem(person);
    window.opened.clear();
    window.explored.clear();
    // The message boxes are read and closed as they come.
    QStringList boxes;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
        boxes << box->text();
        box->accept();
      }
    });
    closer.start(5);
    page->CallLinkedFile1->trigger();
    page->ShowLinkedFileFolder1->trigger();
    closer.stop();
    EXPECT_EQ(window.opened.size(), c.opened ? 1u : 0u);
    EXPECT_EQ(!window.explored.empty(), c.shown);
    for (const std::string &path : window.opened) EXPECT_EQ(path, docs + c.name);
    for (const std::string &path : window.explored) EXPECT_EQ(path.rfind(dataFolder + "outside/docs", 0), 0u) << path;
    EXPECT_EQ(boxes.filter("Datei nicht gefunden:").isEmpty(), c.opened) << boxes.join("|").toStdString();
  }
}

}  // namespace

// A shown person's name and department longer than their fields show from
// their beginning; the list's search text keeps its cursor at its end.
TEST_F(PersonsWindowTest, ALongNameShowsFromItsBeginning) {
  const std::string name = "Maximiliane Großmann-Überbrück von Schönfeld-Lüdenscheid zu Ährenwald";
  const std::string department = "Gebäudemanagement und Schließanlagen Nord";
  const int64_t id = make(5, {{"n", name}, {"Abt", department}});
  page->refreshList();
  page->ListingFrame->SeekCombo->setEditText("Max");
  page->NameEd->setFixedWidth(120);
  page->MaAbtEd->setFixedWidth(120);
  page->showItem(id);
  QApplication::processEvents();
  ASSERT_EQ(page->NameEd->text().toStdString(), name);
  EXPECT_EQ(page->NameEd->cursorPosition(), 0);
  ASSERT_EQ(page->MaAbtEd->currentText().toStdString(), department);
  EXPECT_EQ(page->MaAbtEd->lineEdit()->cursorPosition(), 0);
  EXPECT_EQ(page->ListingFrame->SeekCombo->lineEdit()->cursorPosition(), 3);
  grabTo(page.get(), "persons-long-name");
}

// Tab goes from the top of the page to the list's search box before any
// button of the page: a blank typed into the search box on the way must
// search, not press "Neu" and start a new person.
TEST_F(PersonsWindowTest, TabReachesTheSearchBoxBeforeTheButtons) {
  page->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
  QComboBox *search = page->ListingFrame->SeekCombo;
  // From the top of the page: no field has the focus yet.
  if (QWidget *focused = QApplication::focusWidget()) focused->clearFocus();
  ASSERT_TRUE(search->isVisible());
  QWidget *reached = nullptr;
  for (int tab = 0; tab < 40 && !reached; ++tab) {
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : page.get(), Qt::Key_Tab);
    QWidget *focus = QApplication::focusWidget();
    if (focus && (focus == search || search->isAncestorOf(focus))) reached = search;
    else if (focus && page->BtnPanel->isAncestorOf(focus)) reached = focus;
  }
  ASSERT_EQ(reached, search) << (reached ? reached->objectName().toStdString() : "nothing");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_EQ(page->editState(), 0);
}
