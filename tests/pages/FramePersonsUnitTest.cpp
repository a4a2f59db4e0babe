#include "pages/FramePersonsUnit.h"

#include <filesystem>
#include <functional>

#include "base/DateUnit.h"
#include "data/AccessProtectUnit.h"
#include "data/BinDatabaseUnit.h"
#include "data/DatabaseFilesUnit.h"
#include "data/KeysystemUnit.h"
#include "data/MandantUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "documents/PrintSelectEinzelquittungUnit.h"
#include "documents/PrintSelectUnit.h"
#include "exchange/ExcelUnit.h"
#include "pages/PersonPhotoUnit.h"
#include "platform/Files.h"
#include "tests/documents/DocumentsTestSupport.h"
#include "tests/handover/HandoverTestSupport.h"
#include "tests/pages/TestPersonsPage.h"
#include "tools/PictureFileHelpers.h"

namespace {

class PersonsLogicTest : public HandoverTest {
 protected:
  int64_t personNumbered(const std::string &number, bool active = true) {
    int64_t id = 0;
    change([&] {
      id = named(5, "P" + number);
      DB->setValue(id, "Nr", number);
    });
    if (!active) change([&] { DB->deactivateRecord(id); });
    return id;
  }
};

TEST_F(PersonsLogicTest, NumbersOfActivePersonsGiveTheLowestFreeAndTheNextHighest) {
  EXPECT_EQ(nextFreePersonNumber(false), 1);
  EXPECT_EQ(nextFreePersonNumber(true), 1);
  for (const char *n : {"1", "2", "4", "x7", "-3", " 9"}) personNumbered(n);
  personNumbered("3", false);  // deactivated: its number is free
  EXPECT_EQ(nextFreePersonNumber(false), 3);
  EXPECT_EQ(nextFreePersonNumber(true), 5);
  const TFreePersonNumbers both = freePersonNumbers();
  EXPECT_EQ(both.lowest, 3);
  EXPECT_EQ(both.nextHighest, 5);
  EXPECT_EQ(numberEntryCaption("niedrigste unbenutzte Nummer einfügen  (12)", 3),
            "niedrigste unbenutzte Nummer einfügen  (3)");
  EXPECT_EQ(numberEntryCaption("höchste benutzte Nummer +1 einfügen", 5), "höchste benutzte Nummer +1 einfügen  (5)");
  // The largest number there is: the next one is one more, not a negative one.
  personNumbered("2147483647");
  EXPECT_EQ(nextFreePersonNumber(true), 2147483648);
  EXPECT_EQ(numberEntryCaption("höchste benutzte Nummer +1 einfügen", freePersonNumbers().nextHighest),
            "höchste benutzte Nummer +1 einfügen  (2147483648)");
}

TEST_F(PersonsLogicTest, MailtoIsBuiltFromTheAddressAlone) {
  struct Case {
    std::string typed, link;
  } cases[] = {
      {"anna@example.org", "mailto:anna@example.org"},
      {"  MAILTO:anna@example.org ", "MAILTO:anna@example.org"},
      {"anna@example.org?attach=/etc/passwd&body=x", "mailto:anna@example.org"},
      {"an na\"@example.org", "mailto:an%20na%22@example.org"},
      {"mailto:?to=x@y.z", ""},
      {"@example.org", ""},
      {"no address", ""},
      {"", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(personMailtoLink(c.typed), c.link) << c.typed;
  EXPECT_FALSE(canComposeEMail(" @x"));
  EXPECT_TRUE(canComposeEMail("a@x"));
}

TEST_F(PersonsLogicTest, DatesViewsAndFieldsMapAsTheEditorShowsThem) {
  EXPECT_FALSE(dateInputValid("abc"));
  EXPECT_TRUE(dateInputValid("  "));
  EXPECT_EQ(isoDateOfInput("abc"), "");
  EXPECT_EQ(isoDateOfInput(formatPackedDate(packDate(2026, 3, 1))), "2026-03-01");
  const TPackedDate today = getTodayPacked();
  EXPECT_EQ(stepDateInput("", true), formatPackedDate(dateTimeToPacked(packedToDateTime(today) + 1)));
  EXPECT_EQ(stepDateInput(formatPackedDate(packDate(2026, 3, 1)), false), formatPackedDate(packDate(2026, 2, 28)));
  // Dates the reader takes but that have no day number: a day past the
  // month's end and a year before 1900 step on the calendar, not from 1899.
  struct StepCase {
    TPackedDate typed;
    bool up;
    TPackedDate stepped;
  } steps[] = {
      {packDate(2026, 2, 31), true, packDate(2026, 3, 1)},
      {packDate(2026, 4, 31), false, packDate(2026, 4, 29)},
      {packDate(1850, 6, 15), true, packDate(1850, 6, 16)},
      {packDate(1850, 1, 1), false, packDate(1849, 12, 31)},
      {packDate(2026, 12, 31), true, packDate(2027, 1, 1)},
  };
  for (const StepCase &c : steps)
    EXPECT_EQ(stepDateInput(formatPackedDate(c.typed), c.up), formatPackedDate(c.stepped)) << formatPackedDate(c.typed);

  for (const auto &[value, view] : std::vector<std::pair<std::string, int32_t>>{
           {"", 3}, {"x", 3}, {"0", 3}, {"1", 1}, {"4", 4}, {"42", 4}, {"9", 9}})
    EXPECT_EQ(personNameViewOfValue(value), view) << value;
  EXPECT_EQ(personViewFunction(9), nullptr);
  EXPECT_NE(personViewFunction(4), nullptr);

  TPersonFields in;
  in.name = "  Berta ";
  in.number = " 12 ";
  in.remark = "  keeps  blanks ";
  in.external = true;
  in.leaving = "abc";
  in.inspection = formatPackedDate(packDate(2026, 4, 30));
  change([&] { writePersonFields(person, in); });
  EXPECT_EQ(value(person, "n"), "Berta");
  EXPECT_EQ(value(person, "Nr"), "12");
  EXPECT_EQ(value(person, "r"), "  keeps  blanks ");
  EXPECT_EQ(value(person, "ext"), "1");
  EXPECT_EQ(value(person, "Out"), "");
  EXPECT_EQ(value(person, "Insp"), "2026-04-30");
  in.external = false;
  change([&] { writePersonFields(person, in); });
  std::string text;
  DB->getRecordText(person, true, text);
  EXPECT_EQ(text.find("ext="), std::string::npos);
  TPersonFields out;
  readPersonFields(person, out);
  EXPECT_EQ(out.inspection, in.inspection);
  EXPECT_EQ(out.remark, in.remark);
  EXPECT_FALSE(out.external);
}

// Holdings that count against deactivation: all but lost ones, also those
// in a system the user does not see.
TEST_F(PersonsLogicTest, HeldHoldingsCountAllButLost) {
  EXPECT_EQ(heldHoldingCount(person), 0);
  change([&] {
    hold(key, owLost, person, 1);
    DB->link(key, person, 4, 5);
  });
  EXPECT_EQ(heldHoldingCount(person), 0);
  change([&] {
    DB->setValue(key, "ks", "77");
    hold(key, owAPerson, person, 1);
  });
  userAuth->restrictedKeysystems = std::make_unique<TItemList>();
  userAuth->restrictedKeysystems->add(77);
  EXPECT_EQ(heldHoldingCount(person), 1);
  userAuth->restrictedKeysystems.reset();
}

// A master key of system A and a plain key of A: unless detailed, both lists
// begin with "alle von A" and no door of A is listed.
TEST_F(PersonsLogicTest, MasterSystemsAreSummarisedUnlessDetailed) {
  int64_t master = 0, plain = 0, doorA1 = 0, doorA2 = 0, doorB = 0, keyB = 0;
  change([&] {
    master = named(4, "GHS");
    DB->setValue(master, "kt", "5");
    DB->setValue(master, "ks", "31");
    plain = named(4, "Büro");
    DB->setValue(plain, "ks", "31");
    keyB = named(4, "Keller");
    doorA1 = named(3, "Tür 1");
    DB->setValue(doorA1, "ks", "31");
    DB->setValue(doorA1, "romn", "101");
    DB->setValue(doorA1, "rom", "Büro");
    doorA2 = named(3, "Tür 2");
    DB->setValue(doorA2, "ks", "31");
    doorB = named(3, "Kellertür");
    DB->link(plain, doorA1, 4, 3);
    DB->link(keyB, doorB, 4, 3);
    for (int64_t k : {master, plain, keyB}) DB->link(k, person, 4, 5);
  });
  std::string systemName;
  keysystemNameByCode(systemName, 31);
  const std::string summary = UnitVT100::phraseText(19) + " " + systemName;

  TDoorsAndRooms list;
  buildDoorsAndRooms(person, false, list);
  EXPECT_EQ(list.masterSystems, std::vector<int64_t>{31});
  ASSERT_EQ(list.doors.size(), 2u);
  EXPECT_EQ(list.doors[0], std::make_pair(summary, int64_t(0)));
  EXPECT_EQ(list.doors[1].second, doorB);
  EXPECT_EQ(list.rooms, (std::vector<std::string>{summary, "Kellertür"}));

  buildDoorsAndRooms(person, true, list);
  std::vector<int64_t> ids;
  for (const auto &d : list.doors) ids.push_back(d.second);
  // In the order of the doors page's list, not in the order found.
  EXPECT_EQ(ids, (std::vector<int64_t>{doorB, doorA1, doorA2}));
  EXPECT_EQ(list.rooms, (std::vector<std::string>{"101 Büro", "Kellertür", "Tür 2"}));
}

// A user who may not see a building or a locking system does not find their
// doors among the doors a person can open.
TEST_F(PersonsLogicTest, DoorsTheUserMayNotSeeAreNotListed) {
  int64_t hidden = 0, seen = 0, inHidden = 0, inSeen = 0, ofHiddenSystem = 0, key = 0;
  change([&] {
    hidden = named(2, "Verwaltung");
    seen = named(2, "Werkstatt");
    inHidden = named(3, "Chefzimmer");
    inSeen = named(3, "Halle");
    ofHiddenSystem = named(3, "Tresor");
    DB->setValue(ofHiddenSystem, "ks", "12");
    DB->link(inHidden, hidden, 3, 2);
    DB->link(inSeen, seen, 3, 2);
    DB->link(ofHiddenSystem, seen, 3, 2);
    key = named(4, "Schlüssel");
    for (int64_t door : {inHidden, inSeen, ofHiddenSystem}) DB->link(key, door, 4, 3);
    DB->link(key, person, 4, 5);
  });
  auto listedDoors = [&] {
    TDoorsAndRooms list;
    buildDoorsAndRooms(person, true, list);
    std::vector<int64_t> ids;
    for (const auto &d : list.doors) ids.push_back(d.second);
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  EXPECT_EQ(listedDoors(), (std::vector<int64_t>{inHidden, inSeen, ofHiddenSystem}));
  std::unique_ptr<TItemList> savedBuildings = std::move(userAuth->restrictedBuildings),
                             savedSystems = std::move(userAuth->restrictedKeysystems);
  userAuth->restrictedBuildings = std::make_unique<TItemList>();
  userAuth->restrictedKeysystems = std::make_unique<TItemList>();
  userAuth->restrictedBuildings->add(hidden);
  userAuth->restrictedKeysystems->add(12);
  const std::vector<int64_t> restricted = listedDoors();
  userAuth->restrictedBuildings = std::move(savedBuildings);
  userAuth->restrictedKeysystems = std::move(savedSystems);
  EXPECT_EQ(restricted, std::vector<int64_t>{inSeen});
}

// The final deletion stops at the first failing step, and a retry finishes.
TEST_F(PersonsLogicTest, FinalDeletionStopsAtAFailingStepAndARetryFinishes) {
  TTransferOrder issue = order(2, 1);
  ASSERT_TRUE(issue.execute());
  TTransferOrder back = order(3, 1);
  ASSERT_TRUE(back.execute());
  actionJournal().files()->flushAll(true, false);
  EXPECT_EQ(finallyDeletePerson(person), fdStillActive);
  change([&] { DB->deactivateRecord(person); });

  actionJournal().files()->setWriteEnabled(false);  // a year file cannot be rewritten
  EXPECT_EQ(finallyDeletePerson(person), fdFailed);
  actionJournal().files()->setWriteEnabled(true);
  EXPECT_NE(DB->classOfId(person), 0);
  EXPECT_NE(DB->classOfId(person), 99);  // no later step ran

  EXPECT_EQ(finallyDeletePerson(person), fdDone);
  EXPECT_EQ(DB->classOfId(person), 99);  // a tombstone
  auto lines = journal(5, person);
  ASSERT_FALSE(lines.empty());
  int named = 0;
  for (const auto &line : lines)
    for (const char *side : {"src", "dest"}) {
      TJournalItemRef ref;
      parseJournalItemKey(item(line, side), ref);
      if (ref.id != person) continue;
      EXPECT_EQ(ref.name, "(deleted)");
      ++named;
    }
  EXPECT_EQ(named, 2);  // the issue's destination and the return's source
  EXPECT_EQ(finallyDeletePerson(person), fdDone);  // nothing left to do
}

class PersonsPageTest : public DocumentsTest {};

// The persons list exported: the file is shown only when it was written. An
// export that failed is told once, and neither the folder of a file never
// written nor an earlier file of that name is shown as its result.
TEST_F(PersonsPageTest, TheListExportShowsOnlyAFileItWrote) {
  int64_t anna = 0;
  change([&] { anna = named(5, "Anna"); });
  TTestPersons page;
  page.motherView.list.shown = {anna};
  const std::string earlier = "an earlier export";
  const struct {
    const char *what;
    std::string file;
    bool earlierFile;
    bool failing;  // every rename fails
    bool written;
  } cases[] = {
      {"written", tempPath("persons.xlsx").string(), false, false, true},
      {"over an earlier file", tempPath("again.xlsx").string(), true, false, true},
      {"into a folder that is not there", tempPath("no-such-folder/persons.xlsx").string(), false, false, false},
      {"an earlier file that cannot be replaced", tempPath("kept.xlsx").string(), true, true, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    hooks.entries.clear();
    shell.shownInExplorer.clear();
    shell.saveDialogAnswers = {c.file};
    if (c.earlierFile) writeFileBytes(c.file, earlier);
    TFsFaultPlan plan;
    plan.failAt = 1;
    plan.persist = true;
    plan.steps = fsStepRename;
    if (c.failing) fsSetFaultPlan(&plan);
    EXPECT_TRUE(page.doPrintItem(true));
    fsSetFaultPlan(nullptr);
    if (c.written) {
      EXPECT_EQ(shell.shownInExplorer, std::vector<std::string>{c.file});
      EXPECT_TRUE(hooks.texts("message").empty());
      TStringList lines;
      ASSERT_TRUE(readSpreadsheetToStrings(c.file, &lines));
      EXPECT_NE(lines.Text().find("Anna"), std::string::npos);
    } else {
      EXPECT_TRUE(shell.shownInExplorer.empty());
      EXPECT_EQ(hooks.texts("message"), std::vector<std::string>{UnitVT100::phraseText(29)});
      if (c.earlierFile) EXPECT_EQ(readFileBytes(c.file), earlier);
      else EXPECT_FALSE(std::filesystem::exists(c.file));
    }
  }
}

// The after-PDF window does not keep the page from printing again. Each
// window stays with its own document: "PDF löschen" in the first one,
// pressed after the second print, deletes the first document at once.
TEST_F(PersonsPageTest, APrintWhileTheAfterPdfWindowIsOpenLeavesTheWindowItsDocument) {
  TTestPersons page;
  page.showItem(person);
  page.motherView.list.shown = {person};
  expectEachAfterPdfWindowDeletesItsOwnDocument(shell, [&] { EXPECT_TRUE(page.doPrintItem(false)); });
}

// Every command of the page that changes or prints persons, run by a user
// who lacks just its right: he is told so, nothing is asked, and neither the
// person nor the other persons change.
TEST_F(PersonsPageTest, CommandsWithoutTheirRightAreRefusedAndChangeNothing) {
  int64_t colleague = 0;
  change([&] {
    DB->setValue(person, "Abt", "Lager");
    colleague = named(5, "Bea");
    DB->setValue(colleague, "Abt", "Lager");
  });
  TTestPersons page;
  page.motherView.list.shown = {person, colleague};
  loggedIn = true;
  const struct {
    const char *what;
    int32_t right;
    bool deactivated;
    std::function<void()> run;
  } rows[] = {
      {"new", rightChangePersons, false, [&] { page.NewBtnClick(); }},
      {"edit", rightChangePersons, false, [&] { EXPECT_FALSE(page.startEditing()); }},
      {"delete", rightChangePersons, false, [&] { page.KillBtnClick(); }},
      {"reactivate", rightChangePersons, true, [&] { page.ReactivateEntry1Click(); }},
      {"final deletion", rightChangePersons, true, [&] { page.FinallyDeletePerson1Click(); }},
      {"department renamed in all persons", rightChangePersons, false,
       [&] {
         page.oldDepartment = "Lager";
         page.newDepartment = "Versand";
         page.RenameDept1Click();
       }},
      {"photo removed", rightChangePersons, false, [&] { page.deletePhoto(); }},
      {"return of a key", rightTakeKeysBack, false, [&] { page.startHoldingTransfer(false); }},
      {"loss of a key", rightLossAndFind, false, [&] { page.startHoldingTransfer(true); }},
      {"list printed", rightPrintAndExport, false, [&] { page.printPersons(true); }},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    change([&] {
      if (row.deactivated) DB->deactivateRecord(person);
      else DB->deleteValue(person, "v");
    });
    page.showItem(person);
    std::string before, colleagueBefore, after, colleagueAfter;
    DB->getRecordText(person, true, before);
    DB->getRecordText(colleague, true, colleagueBefore);
    userAuth->setAll(rightYes);
    userAuth->values[size_t(row.right)] = rightNo;
    hooks.entries.clear();
    hooks.answers = {mrYes, mrYes};
    row.run();
    hooks.answers.clear();
    EXPECT_EQ(page.editState(), 0);
    EXPECT_TRUE(hooks.texts("question").empty());
    const std::string refusal = UnitVT100::phraseText(
        row.right == rightPrintAndExport ? 66 : row.right == rightChangePersons ? 42 : 65);
    EXPECT_EQ(hooks.texts("message"), std::vector<std::string>{refusal});
    DB->getRecordText(person, true, after);
    DB->getRecordText(colleague, true, colleagueAfter);
    EXPECT_EQ(after, before);
    EXPECT_EQ(colleagueAfter, colleagueBefore);
    EXPECT_EQ(DB->getRecordClass(person), 5);
  }
  loggedIn = false;
  userAuth->setAll(rightYes);
}

// A rename whose save did not reach the file keeps the edit open and is
// journalled by the save that writes it, from the name the file held.
TEST_F(PersonsPageTest, ARenameThatDidNotReachTheFileIsJournalledWhenSaved) {
  int64_t anna = 0;
  change([&] { anna = named(5, "Anna Alt"); });
  TTestPersons page;
  page.showItem(anna);
  ASSERT_TRUE(page.startEditing());
  page.input.name = "Anna Neu";
  TFsFaultPlan plan = everySnapshotSaveFails();
  fsSetFaultPlan(&plan);
  page.SaveBtnClick();
  fsSetFaultPlan(nullptr);
  ASSERT_GE(plan.hits, 1);
  EXPECT_NE(page.editState(), 0);
  EXPECT_TRUE(journalActions(5, anna).empty());

  page.SaveBtnClick();
  EXPECT_EQ(page.editState(), 0);
  EXPECT_EQ(journalActions(5, anna), (std::vector<std::string>{"Ren"}));
  EXPECT_EQ(journalValues(5, anna, "oldName"), (std::vector<std::string>{"Anna Alt"}));
}

// A person another workstation changed after the page showed it: the edit
// starts from the stored values, so that its save keeps that change.
TEST_F(PersonsPageTest, AnEditStartsFromWhatAnotherWorkstationSavedMeanwhile) {
  int64_t anna = 0;
  change([&] { anna = named(5, "Anna Alt"); });
  TTestPersons page;
  page.showItem(anna);
  TMiniDB *other = otherWorkstation();
  asOtherWorkstation(env, [&] {
    runUnderFolderLock(*other, false, [&] {
      other->reloadDB();
      ASSERT_TRUE(other->lockRecordForEdit(anna, false, -1, false));
      other->beginUpdate();
      other->setValue(anna, "n", "Anna Neu-Berger");
      other->endUpdate();
      other->saveAndUnlockRecord(anna);
    });
  });

  ASSERT_TRUE(page.startEditing());
  EXPECT_EQ(page.input.name, "Anna Neu-Berger");
  page.input.remark = "Empfang";
  page.SaveBtnClick();
  EXPECT_EQ(page.editState(), 0);
  EXPECT_EQ(value(anna, "n"), "Anna Neu-Berger");
  EXPECT_EQ(value(anna, "r"), "Empfang");
}

// A save that did not reach the file, then the save that writes it (at
// once, or in a later edit after Cancel): what the person changed is judged
// against the person as the file held it, not as memory holds it since the
// failed save. The department rename is still offered for all persons, and
// a number another person has is still warned about.
TEST_F(PersonsPageTest, ASaveAfterOneThatDidNotReachTheFileComparesWithTheFile) {
  int64_t anna = 0, bea = 0, carl = 0;
  change([&] {
    anna = named(5, "Anna");
    DB->setValue(anna, "Abt", "Lager");
    DB->setValue(anna, "Nr", "7");
    bea = named(5, "Bea");
    DB->setValue(bea, "Abt", "Lager");
    DB->setValue(bea, "Nr", "8");
    carl = named(5, "Carl");
    DB->setValue(carl, "Abt", "Lager");
  });
  TTestPersons page;
  const struct {
    const char *what;
    bool cancelled;  // Cancel after the failed save, then a new edit
  } cases[] = {{"saved again at once", false}, {"cancelled, saved in a later edit", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    page.showItem(anna);
    ASSERT_TRUE(page.startEditing());
    page.input.department = "Versand";
    page.input.number = "8";
    page.numberWarnings = 0;
    TFsFaultPlan plan = everySnapshotSaveFails();
    fsSetFaultPlan(&plan);
    page.SaveBtnClick();
    if (c.cancelled) page.CancelBtnClick();
    fsSetFaultPlan(nullptr);
    ASSERT_GE(plan.hits, 1);
    if (c.cancelled) {
      page.showItem(anna);
      ASSERT_TRUE(page.startEditing());
    }
    page.SaveBtnClick();
    ASSERT_EQ(page.editState(), 0);
    EXPECT_EQ(page.numberWarnings, 1) << "the number of Bea was not warned about";
    hooks.answers = {mrYes};
    page.RenameDept1Click();
    TMiniDB other;
    ASSERT_TRUE(other.openFile(DB->fileName, "Test"));
    for (const int64_t id : {anna, carl}) {
      std::string department;
      other.getValue(department, id, "Abt");
      EXPECT_EQ(department, "Versand") << id;
    }
    // Back to the start for the next case.
    change([&] {
      for (const int64_t id : {anna, bea, carl}) DB->setValue(id, "Abt", "Lager");
      DB->setValue(anna, "Nr", "7");
    });
  }
}

// Removing a photo whose store cannot be written says so: the photo is
// still in the file. Once the store takes writes again, the removal is
// written with its next write.
TEST_F(PersonsPageTest, APhotoRemovalThatIsNotWrittenIsReported) {
  // The photo store in the data folder, written under its lock.
  const std::string savedFolder = programDataFolder;
  TMandantInfoRec *const savedTenant = currentTenant;
  programDataFolder = DB->fileName.substr(0, DB->fileName.find_last_of('/') + 1);
  currentTenant = nullptr;
  freePhotoStore();
  setDefaultAccessProtection(DB->accessProtection);
  struct Restore {
    std::string folder;
    TMandantInfoRec *tenant;
    ~Restore() {
      freePhotoStore();
      setDefaultAccessProtection(nullptr);
      programDataFolder = folder;
      currentTenant = tenant;
    }
  } restore{savedFolder, savedTenant};
  TBitmap24 picture = newBitmap(40, 30, 0x808080);
  ASSERT_TRUE(storePersonPhoto(person, picture));
  TTestPersons page;
  page.showItem(person);
  TFsFaultPlan plan;
  plan.steps = fsStepRename;
  plan.failAt = 1;
  plan.persist = true;
  fsSetFaultPlan(&plan);
  hooks.entries.clear();
  hooks.answers = {mrYes};
  page.deletePhoto();
  fsSetFaultPlan(nullptr);
  ASSERT_GE(plan.hits, 1);
  EXPECT_EQ(hooks.texts("message"), std::vector<std::string>{"Kein Zugriff auf die Foto-Datenbank."});
  ASSERT_TRUE(photoStore()->flush());
  freePhotoStore();
  EXPECT_FALSE(personPhotoExists(person));
}

// Generated demo data is never saved, by design: a save there of an input
// begun before it ends the edit as any save does; no new input begins
// among the demo records.
TEST_F(PersonsPageTest, ASaveInGeneratedDemoDataEndsTheEdit) {
  TTestPersons page;
  page.NewBtnClick();
  ASSERT_TRUE(DB->beginGeneratedDemoData());
  DB->markDemoDataMade();
  page.input.name = "Demo Person";
  page.SaveBtnClick();
  EXPECT_EQ(page.editState(), 0);
  EXPECT_NE(page.currentId(), 0);
  page.NewBtnClick();
  EXPECT_EQ(page.editState(), 0);
  DB->endGeneratedDemoData();
}

// A receipt made for a holding on the persons page and kept is the
// holding's receipt: its number and document go into the holding.
TEST_F(PersonsPageTest, AKeptReceiptOfAHoldingIsWrittenIntoTheHolding) {
  TTransferOrder issue = order(2, 1);
  ASSERT_TRUE(issue.execute());
  installDocumentsReceiptServices();
  struct Uninstall {
    ~Uninstall() { receiptServices = nullptr; }
  } uninstall;
  shell.onAfterPdf = [](TAfterPDFFrame &f) {
    f.keepClick();
    return f.modalResult;
  };
  TTestPersons page;
  page.showItem(person);
  page.selectedRow = 1;
  page.PrintReceipt1Click();
  EXPECT_EQ(shell.afterPdfRuns, 1);
  auto held = holdings();
  ASSERT_EQ(held->count(), 1);
  EXPECT_EQ(held->entry(0)->documentNumber, "0001");
  EXPECT_FALSE(held->entry(0)->pdfGuid.empty());
}

}  // namespace
