// The windows of the import and export side, offscreen, through their
// widgets: the table import from opening a file to the written records, the
// column joining, the journal list and the database export.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/UnitVT100.h"
#include "exchange/BookingUnit.h"
#include "exchange/ImportUnit.h"
#include "exchange/ui/BookingUnitUi.h"
#include "exchange/ui/ConcatCellsUnitUi.h"
#include "exchange/ui/DBExportUnitUi.h"
#include "exchange/ui/ImportUnitUi.h"
#include "exchange/ui/StringGridUnitUi.h"
#include "shell/MainMenuUnit.h"
#include "shell/ui/BasicsWinUnit.h"
#include "tests/exchange/ImportTestSupport.h"
#include "tests/shell/ui/ModalTestSupport.h"

namespace {

// A look at the window: saved as a picture in the folder VAULTRA_SHOTS
// names (nothing without it).
void grabWindow(QWidget *w, const std::string &name) {
  const char *dir = std::getenv("VAULTRA_SHOTS");
  if (!dir) return;
  // The result of save is not looked at, and Qt creates no missing folder, so a wrong folder costs
  // only the picture and does not fail the test.
  w->grab().save(toQ(std::string(dir) + "/" + name + ".png"));
}

// The fixture adds a set-up step but no clean-up of its own, so a test that installs global hooks
// has to think about what it leaves behind for the next one.
class ImportWindowsTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    // The class terms the columns show, as the program sets them at start.
    updateCoreLanguageTexts();
  }
};

TEST_F(ImportWindowsTest, PersonsFromOpeningToTheWrittenRecords) {
  const std::string csv = writeText("personen.csv", "Name;Abteilung;Nr\r\nHans Müller;Einkauf;7\r\nAnna Berg;Lager;8\r\n");
  bool checked = false;
  // The handler is registered before anything is opened, because the call that shows the window
  // returns only once the window has closed. The code in it therefore runs inside
  // showTableImportHook(5) further down.
  onModal([&](QWidget *w) {
    auto *form = qobject_cast<TImportForm *>(w);
    // A failed ASSERT leaves only this lambda, not the test. That is why checked is set in here
    // and tested again after the window has closed.
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->TableContentCombo->currentText().toStdString(), "Personen");
    EXPECT_EQ(form->GoodBox->count(), 5);
    EXPECT_FALSE(form->CheckBtn->isEnabled());
    EXPECT_TRUE(form->OpenBtn->font().bold()) << "the next step is bold";
    EXPECT_FALSE(form->RecordTypeCombo->isVisible());
    // Only name, department and number.
    form->GoodBox->setCurrentRow(4);
    // Deleting from the end keeps the next index valid: of rows 0 to 4, row 4 goes first, then row
    // 3, which leaves 0 to 2. The other way round, row 4 would no longer exist at the second step.
    form->DelBtn->click();
    form->GoodBox->setCurrentRow(3);
    form->DelBtn->click();
    ASSERT_EQ(form->GoodBox->count(), 3);
    // The answer must be waiting before the click, since the click itself opens the file dialog.
    answerFileDialog(csv);
    form->OpenBtn->click();
    EXPECT_EQ(form->FnEd->text().toStdString(), csv);
    EXPECT_TRUE(form->CheckBtn->isEnabled());
    EXPECT_TRUE(form->CheckBtn->font().bold());
    EXPECT_EQ(form->Grid->adapter()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(),
              " " + importFieldCaption(TFields::findById(fieldDefinitions, 166)));
    form->CheckBtn->click();
    // The state is noted before ImportBtn is clicked, as that click ends the window's work.
    checked = form->ImportBtn->isEnabled();
    EXPECT_TRUE(form->ImportBtn->font().bold());
    const QModelIndex taken = form->Grid->adapter()->index(1, 0);
    EXPECT_EQ(form->Grid->adapter()->data(taken, Qt::BackgroundRole).value<QColor>(), QColor(0xE0, 0xFF, 0xE0));
    form->resize(900, 520);
    grabWindow(form, "import-checked");
    form->ImportBtn->click();
  });
  // The main menu's "Personen importieren ..." reaches the window through the
  // routine the program installs at start.
  installExchangeWindowHooks();
  for (TMenuCommand command : {mcImportPersons1, mcImportNew1, mcImportShowBooking1, mcDBExport1})
    EXPECT_TRUE(commandTargetInstalled(command)) << command;
  ASSERT_NE(runAutoImportHook, nullptr);
  EXPECT_TRUE(showTableImportHook(5));
  EXPECT_TRUE(checked);
  ASSERT_EQ(withName(5, "Hans Müller").size(), 1u);
  EXPECT_EQ(value(withName(5, "Hans Müller")[0], "Abt"), "Einkauf");
  EXPECT_EQ(value(withName(5, "Anna Berg")[0], "Nr"), "8");
  EXPECT_TRUE(tableImport().fileName.empty()) << "the grid is emptied after the window";
  // A logout closes an open import window as its cancel would.
  onModal([&](QWidget *w) {
    // The hook is called from within the handler because only then is an import window open. It
    // must close the window at once, and the show call below then reports false, as nothing was
    // imported.
    ASSERT_NE(closeImportWindowsHook, nullptr);
    closeImportWindowsHook();
    EXPECT_FALSE(w->isVisible());
  });
  EXPECT_FALSE(showTableImportHook(5));
}

TEST_F(ImportWindowsTest, ProfilesOptionsAndColumnJoining) {
  const std::string csv = writeText("keys.csv", "Nord;A;1\r\nSüd;B;2\r\n");
  const std::string profile = (tempDir / "keys.ipo").string();
  onModal([&](QWidget *w) {
    auto *form = qobject_cast<TImportForm *>(w);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->TableContentCombo->currentIndex(), 0) << "a free import starts with nothing chosen";
    form->TableContentCombo->setCurrentIndex(1);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
    // emits it itself. The entry chosen here is the one the profile later stores as
    // PrimaryContentClass=4.
    form->TableContentCombo->activated(1);
    EXPECT_TRUE(form->GoodBox->count() == 0);
    form->StockBox->setCurrentRow(0);
    form->AddBtn->click();
    form->StockBox->setCurrentRow(form->StockBox->count() - 1);
    form->AddBtn->click();
    ASSERT_EQ(form->GoodBox->count(), 2);
    // Row 1 is the last of the two entries, so Down is pressed at the end of the list. The order
    // left after Up is the one the profile records as Fields=0;147.
    form->GoodBox->setCurrentRow(1);
    form->DownBtn->click();
    form->UpBtn->click();
    EXPECT_EQ(form->GoodBox->item(0)->text().toStdString(), "(ignorieren)");
    // The file has no heading line, so "Nord;A;1" has to count as data. The profile keeps this as
    // ContainsColumnHeader=0.
    form->HeadlinesCheck->setChecked(false);
    form->canCreateKS1->trigger();
    EXPECT_TRUE(tableImport().options.canCreateKS);
    answerFileDialog(csv);
    form->OpenBtn->click();
    answerFileDialog(profile);
    form->SaveProfile1->trigger();
    // Column A joined with B in brackets.
    onModal([](QWidget *d) {
      auto *concat = qobject_cast<TConcatCellsForm *>(d);
      ASSERT_NE(concat, nullptr);
      EXPECT_TRUE(concat->Radio3->isChecked());
      EXPECT_EQ(concat->CellCombo->count(), 26);
      concat->OkBtn->click();
    });
    form->ConcatCells1->trigger();
    // The arguments are column, then row: "Nord" from column A and "A" from column B of the first
    // data line become "Nord [A]", with a blank in front.
    EXPECT_EQ(tableImport().grid.cell(0, 1), " Nord [A]");
    form->EscBtn->click();
  });
  EXPECT_FALSE(showTableImport(0));
  // SaveProfile1 wrote the profile while the window was open, so it is there although the window
  // was left through EscBtn and the import reported false.
  const std::string bytes = readFileBytes(profile);
  EXPECT_NE(bytes.find("PrimaryContentClass=4\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("ContainsColumnHeader=0\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("Fields=0;147;\r\n"), std::string::npos);
}

TEST_F(ImportWindowsTest, JournalListShowsTheJournal) {
  installExchangeWindowHooks();
  // The file starts with the UTF-8 byte order mark and is separated by tabs. The T of "Typ" ends
  // the escape \xBF; a hex digit in its place would be read as part of it.
  const std::string file =
      writeText("j.csv", "\xEF\xBB\xBFTyp\tPosition\tBezeichnung\tNeu\tBuchung\tGesamt\r\nKey\t7\tSchlüssel\t\t+2\t5\r\n");
  onModal([](QWidget *w) {
    auto *form = qobject_cast<TBookingForm *>(w);
    ASSERT_NE(form, nullptr);
    // The view puts a running number in column 0, so "Bezeichnung", the third column of the file,
    // is found at index 3.
    EXPECT_EQ(form->Grid->adapter()->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(),
              "Bezeichnung");
    EXPECT_EQ(form->Grid->adapter()->index(0, 3).data().toString().toStdString(), "Schlüssel");
    EXPECT_EQ(form->Grid->adapter()->index(0, 0).data().toString().toStdString(), "1");
    grabWindow(form, "journal");
    form->EscBtn->click();
  });
  showImportJournalFile(file);
  // The hooks are global and would outlast this test.
  showImportJournalWindowHook = nullptr;
  chooseImportJournalFileHook = nullptr;
}

TEST_F(ImportWindowsTest, DatabaseExportKeepsPasswordsOnlyForUserManagers) {
  make(5, "Anna", {{"Tel", "030"}});
  const std::string chosen = (tempDir / "Kopie.qda").string();
  // The right is taken away before the window opens, which then shows DelUsersCheck ticked and
  // locked.
  userAuth->values[rightManageUsers] = rightNo;
  onModal([&](QWidget *w) {
    auto *form = qobject_cast<TDBExportForm *>(w);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->DelUsersCheck->isChecked());
    EXPECT_FALSE(form->DelUsersCheck->isEnabled());
    EXPECT_EQ(form->PWEd->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(form->WOPersonsRadio->isChecked());
    EXPECT_FALSE(form->OnlyMarkedHousesRadio->isEnabled());
    // Anonymising with nothing ticked selects all persons and writes nothing.
    for (QCheckBox *c : {form->AnoNamesCheck, form->AnoDeptCheck, form->AnoNrCheck, form->AnoRemCheck})
      c->setChecked(false);
    form->SaveBtn->click();
    EXPECT_TRUE(form->WithPersonsRadio->isChecked());
    form->AnoNamesCheck->setChecked(true);
    form->UserEd->setText("Support");
    // setText does not emit editingFinished, so the test emits it; NewUserCheck is ticked in
    // response.
    form->UserEd->editingFinished();
    EXPECT_TRUE(form->NewUserCheck->isChecked());
    grabWindow(form, "export");
    answerFileDialog(chosen);
    form->SaveBtn->click();
  });
  EXPECT_TRUE(showDBExport());
  // The export appends an X to the chosen name: Kopie.qda becomes Kopie.qdaX.
  const std::string target = (tempDir / "Kopie.qdaX").string();
  ASSERT_TRUE(std::filesystem::exists(target));
  // A second store reads the file back, so the checks below see what was written and not what the
  // running database holds.
  TMiniDB copy;
  ASSERT_TRUE(copy.openFile(target, ""));
  EXPECT_NE(copy.findByName("Person1", 5, 0), 0);
  EXPECT_NE(copy.findByName("Support", 1, 0), 0);
  std::string pw2;
  copy.getValue(pw2, clerk, "pw2");
  EXPECT_TRUE(pw2.empty());
}

}  // namespace
