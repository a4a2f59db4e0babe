// The import and export side end to end in the program's main window on a
// fresh data folder: logged in, persons imported from a hand-made CSV
// through "Personen importieren ...", a handover sheet through
// "Schlüsselübergabe importieren ..." with a saved profile, journalled, and
// "Datenbank exportieren ..." with its defaults read back by a second store.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QListWidget>
#include <QPushButton>

#include <filesystem>
#include <map>

#include "data/HistoryUnit.h"
#include "data/HolderUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "exchange/ui/DBExportUnitUi.h"
#include "exchange/ui/ImportUnitUi.h"
#include "shell/ui/BasicsWinUnit.h"
#include "tests/shell/ui/ModalTestSupport.h"
#include "tests/support/DataFolderFixture.h"
#include "tests/support/ui/ProgramWindowRun.h"

namespace fs = std::filesystem;

namespace {

// Opens the file in the import window, checks and imports it; false when
// the import button was not reached.
void checkAndImport(TImportForm *form, const std::string &file, bool &imported) {
  answerFileDialog(file);
  form->OpenBtn->click();
  form->CheckBtn->click();
  imported = form->ImportBtn->isEnabled();
  if (imported)
    form->ImportBtn->click();
  else
    form->reject();
}

TEST(ImportEndToEndTest, PersonsAndHandoversImportedAndTheDatabaseExportedFromTheMainWindow) {
  TProgramWindowRun run("vaultra-import-e2e-");
  installExchangeWindowHooks();
  ASSERT_TRUE(run.open());
  run.login();
  ASSERT_TRUE(loggedIn);
  const fs::path files = run.home / "Dateien";
  fs::create_directories(files);

  // Persons: name, department and number.
  writeFileBytes(files / "personen.ipo",
                 "DataFileName=personen.csv\r\nContainsColumnHeader=1\r\nPrimaryContentClass=5\r\nFields=166;169;170;\r\n");
  writeFileBytes(files / "personen.csv", "Name;Abteilung;Nr\r\nHans Müller;Einkauf;7\r\nAnna Berg;Lager;8\r\n");
  bool imported = false;
  onModal([&](QWidget *w) {
    auto *form = qobject_cast<TImportForm *>(w);
    ASSERT_NE(form, nullptr);
    checkAndImport(form, (files / "personen.ipo").string(), imported);
  });
  run.hooks.answers = {mrYes};  // the profile's data file is loaded
  run.action("ImportPersons1")->trigger();
  ASSERT_TRUE(imported) << run.hooks.texts().size();
  const int64_t hans = DB->findByName("Hans Müller", 5, 0);
  ASSERT_NE(hans, 0);
  std::string department;
  DB->getValue(department, hans, "Abt");
  EXPECT_EQ(department, "Einkauf");
  EXPECT_NE(DB->findByName("Anna Berg", 5, 0), 0);

  // A key in stock, issued to Hans from a handover sheet.
  int64_t key = 0;
  changeUnderFolderLock(*DB, [&] {
    key = DB->newNamedRecord(4, "K", "");
    DB->setValue(key, "cnt", "3");
    DB->setValue(key, "total", "3");
  });
  writeFileBytes(files / "ausgabe.ipo",
                 "DataFileName=ausgabe.csv\r\nContainsColumnHeader=0\r\nPrimaryContentClass=15\r\nFields=191;195;181;\r\n");
  writeFileBytes(files / "ausgabe.csv", "K;Hans Müller;01.03.2026\r\n");
  imported = false;
  onModal([&](QWidget *w) {
    auto *form = qobject_cast<TImportForm *>(w);
    ASSERT_NE(form, nullptr);
    checkAndImport(form, (files / "ausgabe.ipo").string(), imported);
  });
  run.hooks.answers = {mrYes};
  run.action("ImportTransfer1")->trigger();
  ASSERT_TRUE(imported) << (run.hooks.texts().empty() ? "" : run.hooks.texts().back());
  std::unique_ptr<TOwnersInfoList> held(getOwnersInfoList(key, 0, true));
  ASSERT_EQ(held->count(), 1);
  EXPECT_EQ(held->entry(0)->holderId, hans);
  std::string count;
  DB->getValue(count, key, "cnt");
  EXPECT_EQ(count, "2");
  actionJournal().files()->flushAll(true, false);
  TStringList lines;
  readActionJournalAllYears(4, key, &lines);
  ASSERT_GE(lines.Count(), 1);
  EXPECT_EQ(journalLineValue(lines.Strings(lines.Count() - 1), "a"), "Trans2");

  // The export with its defaults: the persons anonymised and inactive.
  const std::string chosen = (files / "Kopie.qda").string();
  onModal([&](QWidget *w) {
    auto *form = qobject_cast<TDBExportForm *>(w);
    ASSERT_NE(form, nullptr);
    answerFileDialog(chosen);
    form->SaveBtn->click();
  });
  run.action("DBExport1")->trigger();
  const fs::path target = files / "Kopie.qdaX";
  ASSERT_TRUE(fs::exists(target));
  TMiniDB copy;
  ASSERT_TRUE(copy.openFile(target.string(), ""));
  // Every person, active or not, by name.
  TItemList persons;
  copy.getIdsOfClass(5, &persons);
  std::map<std::string, bool> active;
  std::string name;
  for (int64_t person : persons) {
    copy.getName(name, person);
    active[name] = copy.isActive(person);
  }
  ASSERT_EQ(active.count("Person1"), 1u);
  EXPECT_FALSE(active["Person1"]);
  EXPECT_EQ(active.count("Hans Müller"), 0u);
}

}  // namespace
