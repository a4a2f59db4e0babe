// The search and record tools end to end in the program's main window on a
// fresh data folder: logged in through the login page; a person with a
// department; Ctrl+F finds her; a file attached to her is listed; the
// detailed change log shows her creation and goes back to her; the tenant's
// next form number is stored for other workstations. (The persons page that
// will show her comes with its own part of the program; until then the
// person is made through the store and the jumps end at the record.)
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QTableWidget>
#include <filesystem>

#include "base/LngUnit.h"
#include "base/TableUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "shell/MainMenuUnit.h"
#include "shell/SettingsUnit.h"
#include "shell/ui/TableGridUnit.h"
#include "shell/ui/Unit1.h"
#include "shell/ui/WindowFrameUnit.h"
#include "tests/support/DataFolderFixture.h"
#include "tests/support/ui/ProgramWindowRun.h"
#include "tests/support/ui/TopFrameRunner.h"
#include "tests/tools/ui/SearchToolsTestSupport.h"
#include "tools/LinkedFilesStore.h"
#include "tools/ui/ChangeLogUnitUi.h"
#include "tools/ui/LinkedFilesFrameUnitUi.h"
#include "tools/ui/MandantInfoUnitUi.h"
#include "tools/ui/SeekUnitUi.h"
#include "tools/ui/ToolsWindowsUi.h"

namespace fs = std::filesystem;

namespace {

std::string attachedFile;
bool pickAttachedFile(const std::string &, std::string &chosen) {
  chosen = attachedFile;
  return true;
}

TEST(SearchToolsEndToEndTest, FindAttachLogAndTenant) {
  TProgramWindowRun run("vaultra-search-e2e-");
  const fs::path &home = run.home;
  installToolsWindows(nullptr);
  {
    ASSERT_TRUE(run.open());
    TVaultraWindow &window = *run.window;
    run.login();
    ASSERT_TRUE(loggedIn);
    ASSERT_NE(DB, nullptr);
    ASSERT_NE(DB->timebackLog, nullptr) << "the change log reads the time-travel journal";

    int64_t erika = 0;
    changeUnderFolderLock(*DB, [&] {
      erika = DB->newNamedRecord(5, "Erika Muster", "");
      DB->setValue(erika, "Abt", "Verwaltung");
    });

    // Ctrl+F: "verwaltung", "anzeigen".
    QAction *seek = window.findChild<QAction *>("Seek1");
    ASSERT_NE(seek, nullptr);
    EXPECT_EQ(seek->shortcut().toString().toStdString(), "Ctrl+F");
    int64_t found = 0;
    whenShown(findForm, [&](TFindForm *f) {
      f->SeekCombo->setCurrentText("verwaltung");
      f->SeekBtn->click();
      EXPECT_EQ(f->Grid->rowCount(), 1);
      found = f->currentResult().recordId;
      f->ShowBtn->click();
    });
    seek->trigger();
    EXPECT_EQ(found, erika);

    // "Mit Datei verknüpfen ...": a temporary file; the window lists it.
    attachedFile = (home / "vertrag.pdf").string();
    writeFileBytes(attachedFile, "%PDF");
    linkedFileDialog = pickAttachedFile;
    ASSERT_NE(addLinkedFileToRecordHook, nullptr);
    EXPECT_TRUE(addLinkedFileToRecordHook(erika));
    bool listed = false;
    onTopFrame(vaultraForm.data(), [&](TWindowFrame *w) {
      auto *frame = w->findChild<TLinkedFilesFrame *>();
      listed = frame && frame->grid->table && frame->grid->table->dataRowCount() == 1 &&
               frame->grid->table->row(1)->getCellText(2) == "vertrag.pdf";
      w->requestClose(11);
    });
    showLinkedFilesWindowHook(erika, "");
    EXPECT_TRUE(listed);

    // "Detailliertes Bearbeitungsprotokoll ...": her creation with "Abt";
    // "nur dieser Datensatz", then "Datensatz aufrufen".
    QAction *log = window.findChild<QAction *>("ChangeLog1");
    ASSERT_NE(log, nullptr);
    bool sawCreation = false;
    int64_t chosen = 0;
    whenShown(changeLogForm, [&](TChangeLogForm *f) {
      for (int r = 0; r < f->model->rowCount(); ++r)
        for (int c = 4; c + 1 < f->model->columnCount(); c += 2)
          if (f->model->index(r, c).data().toString().toStdString() == " " + translateText("Abteilung", lngGerman).text &&
              f->model->index(r, c + 1).data().toString() == " Verwaltung") {
            sawCreation = true;
            f->Grid->selectRow(r);
          }
      f->GridPopupPopup();
      f->OnlyThisDataset1->trigger();
      f->Grid->selectRow(0);
      f->GridClick();
      chosen = f->currentRecordId();
      f->GotoBtn->click();
    });
    log->trigger();
    EXPECT_TRUE(sawCreation);
    EXPECT_EQ(chosen, erika);

    // Settings, tenant: next number 42 stores 41, seen by a second store.
    whenShown(mandantForm, [](TMandantForm *f) {
      f->SeqNoEd->setText("42");
      f->SaveBtn->click();
    });
    ASSERT_TRUE(bool(settingsWindows.showTenantInfoWindow));
    EXPECT_EQ(settingsWindows.showTenantInfoWindow(), 1);
    TMiniDB second;
    ASSERT_TRUE(second.openFile(DB->fileName, "Vaultra"));
    std::string seq;
    second.getValue(seq, second.getSettingsRecordId(false), "FormSeqNo");
    EXPECT_EQ(seq, "41");
    second.closeDatabase();

    QAction *admin = window.findChild<QAction *>("DBAdmin1");
    ASSERT_NE(admin, nullptr);
    EXPECT_TRUE(admin->isEnabled());
    EXPECT_TRUE(window.close());
  }
  run.window.reset();
  delete findForm.data();
  delete changeLogForm.data();
  delete mandantForm.data();
  linkedFileDialog = nullptr;
}

}  // namespace
