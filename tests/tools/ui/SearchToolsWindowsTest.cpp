// The windows of the extended search, the change log, the relations, the
// linked files, the field editor, the database link and the tenant, offscreen
// through their widgets.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

#include "base/PgmSetUnit.h"
#include "base/TableUnit.h"
#include "data/TimeBackUnit.h"
#include "shell/ui/ContentFormUnit.h"
#include "shell/ui/TableGridUnit.h"
#include "shell/ui/ZoomUnit.h"
#include "tests/support/ui/TopFrameRunner.h"
#include "tests/tools/ui/SearchToolsTestSupport.h"
#include "tests/tools/ToolsTestSupport.h"
#include "tools/ChangeLogUnit.h"
#include "tools/LinkedFilesStore.h"
#include "tools/ui/ChangeLogUnitUi.h"
#include "tools/ui/DBAdminUnitUi.h"
#include "tools/ui/ExtraDbLinkUnitUi.h"
#include "tools/ui/LinkedFilesFrameUnitUi.h"
#include "tools/ui/MandantInfoUnitUi.h"
#include "tools/ui/RelationsUnitUi.h"
#include "tools/ui/SeekUnitUi.h"

namespace {

// Runs body on the modal dialog once it shows.

class SearchToolsWindowsTest : public ToolsDataTest {
 protected:
  // Gives each test the same small world: a person with a department, a door, and a key that is
  // linked to the door and names the person in "own". The tests count on these records exactly,
  // for instance the relations list expects one row because there is one key here.
  void SetUp() override {
    ToolsDataTest::SetUp();
    loadShippedFields();
    change([&](TMiniDB &db) {
      erika = named(5, "Erika Muster");
      db.setValue(erika, "Abt", "Verwaltung");
      door = named(3, "Tor");
      key = named(4, "S1");
      // The two numbers are the kinds of the two records in the same order as the ids, the 4 and 3
      // given to named() above.
      db.link(key, door, 4, 3);
      // The owner is written as text, not as a link: with erika as record 12 the field reads
      // "E12=1".
      db.setValue(key, "own", "E" + std::to_string(erika) + "=1");
    });
  }
  // The dialogs sit in global pointers and outlive a test, with their search history, chosen kinds
  // and ticks. Deleting them lets the next test build new ones; the pointers turn null by
  // themselves, which the "if (!findForm)" checks rely on, and deleting a dialog that was not
  // opened does nothing.
  void TearDown() override {
    delete findForm.data();
    delete relationsForm.data();
    delete changeLogForm.data();
    delete dbAdminForm.data();
    delete extraDbLinkForm.data();
    delete mandantForm.data();
    resetFieldDefinitions();
    ToolsDataTest::TearDown();
  }
  int64_t erika = 0, door = 0, key = 0;
};

TEST_F(SearchToolsWindowsTest, SearchKeepsItsHistoryAndADoubleClickTakesTheHit) {
  if (!findForm) findForm = new TFindForm();
  // This has to come before runExtendedSearch(), which does not return until the dialog closes.
  // The body runs from a timer inside that modal loop, so it must also end the dialog on its way
  // out.
  whenShown(findForm, [](TFindForm *f) {
    EXPECT_FALSE(f->SeekBtn->isEnabled());
    // Written in small letters while the record holds "Verwaltung", so the hit also shows that the
    // search ignores case.
    f->SeekCombo->setCurrentText("verwaltung");
    EXPECT_TRUE(f->SeekBtn->isEnabled());
    f->SeekBtn->click();
    ASSERT_EQ(f->Grid->rowCount(), 1);
    EXPECT_TRUE(f->ShowBtn->isEnabled());
    // The hit's whole record text reaches the row: the name, the department
    // after it, and as the tip the text from its start.
    EXPECT_EQ(f->Grid->item(0, 2)->text().toStdString(), " Erika Muster  Verwaltung  ");
    // The cell's text is padded with blanks for display; the tip carries the same words without
    // the padding at either end.
    EXPECT_EQ(f->Grid->item(0, 2)->toolTip().toStdString(), "Erika Muster  Verwaltung");
    EXPECT_EQ(f->Grid->item(0, 1)->toolTip().toStdString(), "Erika Muster");
    grabTo(f, "extended-search");
    // Emitting the signal stands in for the mouse. The double click must both take row 0 as the
    // result and close the dialog, since no button is pressed here.
    emit f->Grid->cellDoubleClicked(0, 1);
  });
  const TSeekResultRec hit = runExtendedSearch();
  EXPECT_EQ(hit.recordId, erika);
  EXPECT_EQ(findForm->SeekCombo->count(), 1);
  EXPECT_EQ(findForm->SeekCombo->itemText(0).toStdString(), "verwaltung");

  // The second opening uses the same dialog object, so the history of the first search is still in
  // it.
  whenShown(findForm, [](TFindForm *f) {
    f->SeekCombo->setCurrentText("nichts davon");
    f->SeekBtn->click();
    EXPECT_EQ(f->Grid->rowCount(), 0);
    EXPECT_FALSE(f->ShowBtn->isEnabled());
    f->CancelBtn->click();
  });
  // Record id 0 stands for "nothing chosen", here after Cancel.
  EXPECT_EQ(runExtendedSearch().recordId, 0);
  // A search without hits joins the history too, and Cancel does not take it back: "nichts davon"
  // stands at index 0 and "verwaltung" has moved to index 1.
  EXPECT_EQ(findForm->SeekCombo->count(), 2) << "newest first";
  EXPECT_EQ(findForm->SeekCombo->itemText(0).toStdString(), "nichts davon");
}

TEST_F(SearchToolsWindowsTest, TheFoundAtColumnEndsAtTheListsEdge) {
  // Enough hits with long names for the vertical scroll bar: the grid is
  // narrower then than when its columns were first fitted.
  change([&](TMiniDB &db) {
    for (int i = 0; i < 40; ++i) {
      const int64_t person =
          named(5, "Dr. Hannelore Schönfeld-Überlingen-Großkopf " + std::to_string(i));
      db.setValue(person, "Abt", "Verwaltung und Gebäudemanagement der Außenstelle Süd");
      db.setValue(person, "r", "Schrank im Flur\nzweite Zeile");
    }
  });
  if (!findForm) findForm = new TFindForm();
  // The second round widens the dialog kept from the first, so the columns must be fitted again
  // instead of staying at their 760 pixel layout.
  for (const QSize size : {QSize(760, 440), QSize(980, 600)}) {
    whenShown(findForm, [size](TFindForm *f) {
      f->resize(size);
      f->SeekCombo->setCurrentText("verwaltung");
      f->SeekBtn->click();
      // Lets pending layout work finish, so that the scroll bar's state and the viewport's width
      // are read as they are after the rows came in.
      QApplication::processEvents();
      ASSERT_GT(f->Grid->rowCount(), 20);
      EXPECT_TRUE(f->Grid->verticalScrollBar()->isVisible());
      // Column 2 is the last one checked here, and its right edge is its start plus its width:
      // starting at 300 and 420 wide, it ends at 720. The viewport leaves out the vertical scroll
      // bar, so staying within its width means nothing hides behind the bar.
      const int right = f->Grid->columnViewportPosition(2) + f->Grid->columnWidth(2);
      EXPECT_LE(right, f->Grid->viewport()->width()) << size.width();
      EXPECT_FALSE(f->Grid->horizontalScrollBar()->isVisible()) << size.width();
      // A remark of several lines shows on the row's one line.
      for (int row = 0; row < f->Grid->rowCount(); ++row)
        for (int column = 0; column < 3; ++column)
          EXPECT_FALSE(f->Grid->item(row, column)->text().contains(QLatin1Char('\n'))) << row << "/" << column;
      grabTo(f, "extended-search-many");
      f->CancelBtn->click();
    });
    // Runs inside the loop because whenShown serves a single opening: its timer stops once the
    // body is started.
    runExtendedSearch();
  }
}

// The store holds a number one below the one the dialog shows: 41 is shown as 42, filled up to
// four digits. Saving without touching it must write 41 again, otherwise each save would move the
// count.
TEST_F(SearchToolsWindowsTest, TenantDialogShowsTheNextNumber) {
  change([&](TMiniDB &db) { db.setValue(db.getSettingsRecordId(true), "FormSeqNo", "41"); });
  if (!mandantForm) mandantForm = new TMandantForm();
  whenShown(mandantForm, [](TMandantForm *f) {
    EXPECT_EQ(f->SeqNoEd->text().toStdString(), "0042");
    // The blanks around the name are there to be trimmed; the store must hold "Stadtwerke".
    f->NameEd->setText(" Stadtwerke ");
    grabTo(f, "tenant");
    f->SaveBtn->click();
  });
  EXPECT_TRUE(showTenantInfo());
  // Reading through another workstation's store shows that the values were written out and are not
  // just held in this store's memory.
  TMiniDB *other = otherWorkstation();
  EXPECT_EQ(value(other->getSettingsRecordId(false), "FormSeqNo", other), "41");
  EXPECT_EQ(value(other->getSettingsRecordId(false), "MandantName", other), "Stadtwerke");
}

TEST_F(SearchToolsWindowsTest, FieldEditorAndDatabaseLink) {
  if (!dbAdminForm) dbAdminForm = new TDBAdminForm();
  whenShown(dbAdminForm, [](TDBAdminForm *f) {
    EXPECT_EQ(f->ClassCombo->currentData().toInt(), 5);
    EXPECT_TRUE(f->MoveRadio->isChecked());
    // The two conditions exclude each other: ticking the second clears the first. The third click
    // clears the second as well, so the copy below runs without a condition.
    f->IfCheck->click();
    f->IfNotCheck->click();
    EXPECT_FALSE(f->IfCheck->isChecked());
    f->IfNotCheck->click();
    f->CopyRadio->setChecked(true);
    f->SourceCombo->setCurrentText("Abt");
    f->TargetCombo->setCurrentText("Dep");
    grabTo(f, "field-editor");
    f->OkBtn->click();
  });
  EXPECT_TRUE(showFieldEditor());
  EXPECT_EQ(value(erika, "Dep"), "Verwaltung");

  if (!extraDbLinkForm) extraDbLinkForm = new TExtraDbLinkForm();
  whenShown(extraDbLinkForm, [](TExtraDbLinkForm *f) {
    EXPECT_FALSE(f->OkBtn->isEnabled());
    EXPECT_FALSE(f->RemoveBtn->isEnabled());
    // Two characters are too few for OK. The longer path enables it although nothing exists there,
    // because existence is checked on the click.
    f->PathEd->setText("ab");
    EXPECT_FALSE(f->OkBtn->isEnabled());
    f->PathEd->setText("/nowhere/at/all");
    EXPECT_TRUE(f->OkBtn->isEnabled());
    f->OkBtn->click();  // neither file nor folder: an error, the dialog stays
    EXPECT_TRUE(f->isVisible());
    f->CancelBtn->click();
  });
  showOtherDatabaseLink(erika);
  EXPECT_FALSE(DB->hasValue(erika, "otherDB"));
}

// The field editor opens at the zoom in force and takes later steps.
TEST_F(SearchToolsWindowsTest, TheFieldEditorFollowsTheZoom) {
  // The dialog must be built after the zoom was changed, since the first check is about the size
  // it takes at construction. A dialog left from before would test the second case twice.
  delete dbAdminForm.data();
  const int normal = currentZoomSize();
  zoomTo(normal + 4, false);
  dbAdminForm = new TDBAdminForm();
  EXPECT_EQ(dbAdminForm->OkBtn->font().pointSize(), normal + 4);
  // Besides testing the open object's reaction, this puts the program-wide zoom back for the tests
  // that follow.
  zoomTo(normal, false);
  EXPECT_EQ(dbAdminForm->OkBtn->font().pointSize(), normal);
}

TEST_F(SearchToolsWindowsTest, RelationsListAndSort) {
  if (!relationsForm) relationsForm = new TRelationsForm();
  whenShown(relationsForm, [](TRelationsForm *f) {
    EXPECT_EQ(f->model->rowCount(), 0) << "nothing before Auflisten";
    // The field lists leave a gap between their rows: check boxes in rows
    // that touch run into each other.
    for (QListWidget *list : {f->KeysList, f->PersList, f->CylsList, f->DoorsList}) {
      ASSERT_GE(list->count(), 2) << list->objectName().toStdString();
      const QRect first = list->visualItemRect(list->item(0)), second = list->visualItemRect(list->item(1));
      // bottom() of a QRect is its last pixel row, not the one after it, hence the -1. A first row
      // from 0 to 19 and a second starting at 22 give 22 - 19 - 1 = 2 free pixels.
      EXPECT_GE(second.top() - first.bottom() - 1, 2) << list->objectName().toStdString();
    }
    f->PersCheck->setChecked(true);
    f->StartBtn->click();
    EXPECT_EQ(f->model->rowCount(), 1);
    EXPECT_EQ(f->model->index(0, 0).data().toString().toStdString(), "S1");
    grabTo(f, "relations");
    f->CloseBtn->click();
  });
  showRelationsWindow();
}

// The relations window and the field editor are kept for the program's run:
// after a language switch their lists of record kinds name the kinds in the
// new language, and the kind chosen before stays chosen.
TEST_F(SearchToolsWindowsTest, KindListsFollowALanguageSwitch) {
  if (!relationsForm) relationsForm = new TRelationsForm();
  if (!dbAdminForm) dbAdminForm = new TDBAdminForm();
  // Looks an entry up by its kind number, as its text changes with the language. A missing kind
  // gives row -1 and an empty text, so the comparison fails without a crash.
  auto textOf = [](QComboBox *combo, int data) { return combo->itemText(combo->findData(data)).toStdString(); };
  // The row of a field in a field list, -1 when not there.
  auto rowOf = [](QListWidget *list, const char *title) {
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->text() == QString::fromUtf8(title)) return i;
    return -1;
  };
  addBlocks({{"DE=Zusatzname", "EN=Additional name"}});
  // Carries the row from the first opening to the one after the switch. It stays -1 when the field
  // is not listed, which the later ASSERT_GE catches before the row is used.
  int additionalName = -1;
  whenShown(relationsForm, [&](TRelationsForm *f) {
    EXPECT_EQ(textOf(f->LeadCombo, 4), "Schlüssel");
    f->LeadCombo->setCurrentIndex(f->LeadCombo->findData(3));
    additionalName = rowOf(f->KeysList, "Zusatzname");
    if (additionalName >= 0) f->KeysList->item(additionalName)->setCheckState(Qt::Checked);
    f->CloseBtn->click();
  });
  showRelationsWindow();
  whenShown(dbAdminForm, [&](TDBAdminForm *f) {
    EXPECT_EQ(textOf(f->ClassCombo, 4), "Schlüssel (4)");
    f->ClassCombo->setCurrentIndex(f->ClassCombo->findData(4));
    f->CancelBtn->click();
  });
  showFieldEditor();

  // Both windows are closed but still alive at this point, with German texts in their lists; the
  // next opening must show the English ones.
  lng.setLanguage(lngEnglish, lngEnglish);
  whenShown(relationsForm, [&](TRelationsForm *f) {
    EXPECT_EQ(textOf(f->LeadCombo, 4), "Keys");
    // Still four entries: the list was renewed, not filled a second time behind the old entries.
    EXPECT_EQ(f->LeadCombo->count(), 4);
    EXPECT_EQ(f->LeadCombo->currentData().toInt(), 3);
    // The field list too, with the tick the person set.
    ASSERT_GE(additionalName, 0);
    // The field keeps its row, so the list is not sorted anew by the translated titles.
    EXPECT_EQ(rowOf(f->KeysList, "Additional name"), additionalName);
    EXPECT_EQ(f->KeysList->item(additionalName)->checkState(), Qt::Checked);
    f->CloseBtn->click();
  });
  showRelationsWindow();
  whenShown(dbAdminForm, [&](TDBAdminForm *f) {
    EXPECT_EQ(textOf(f->ClassCombo, 4), "Key (4)");
    EXPECT_EQ(textOf(f->ClassCombo, 3), "Door (3)");
    EXPECT_EQ(f->ClassCombo->count(), 22);
    EXPECT_EQ(f->ClassCombo->currentData().toInt(), 4);
    f->CancelBtn->click();
  });
  showFieldEditor();
}

TEST_F(SearchToolsWindowsTest, ChangeLogWindowFiltersAndBanner) {
  // The journal is attached after SetUp has made its records, so the two changes below are the two
  // rows the window must show.
  attachTimebackLog(ws1.get(), folder + "TimeTravel/");
  change([&](TMiniDB &db) { db.setValue(erika, "Abt", "Technik"); });
  change([&](TMiniDB &db) { db.setValue(door, "flr", "EG"); });
  TChangeLog &log = changeLog();
  log.moment = env.localNow;
  showChangeLogWindow = runChangeLogWindow;
  // The dialog may not exist yet. whenShown holds the pointer by reference and waits while it is
  // null, so creating the form further down is early enough.
  whenShown(changeLogForm, [&](TChangeLogForm *f) {
    EXPECT_EQ(f->model->rowCount(), 2);
    // Closes the dialog before giving up, because a plain return would leave its modal loop
    // running and the test would never end.
    if (f->model->rowCount() != 2) {
      f->CloseBtn->click();
      return;
    }
    EXPECT_FALSE(f->NoResultsLabel->isVisible());
    f->Grid->selectRow(1);
    // Called directly, as no menu is really opened offscreen. It puts the selected row's record,
    // the door "Tor" in row 1, into the menu entry's text.
    f->GridPopupPopup();
    EXPECT_TRUE(f->OnlyThisDataset1->text().contains("Tor"));
    f->OnlyThisDataset1->trigger();
    EXPECT_EQ(f->model->rowCount(), 1);
    f->AllDatasets1->trigger();
    EXPECT_EQ(f->model->rowCount(), 2);
    grabTo(f, "change-log");
    f->Grid->selectRow(0);
    // selectRow() sends no click, so the handler is called by hand before the jump.
    f->GridClick();
    f->GotoBtn->click();
  });
  if (!changeLogForm) changeLogForm = new TChangeLogForm();
  EXPECT_EQ(showChangeLog(), erika);
  // The banner of an empty result is a phrase, in the language in force.
  addBlocks({{"DE=Keine entsprechenden Informationen gefunden", "EN=No matching information found"}});
  lng.setLanguage(lngEnglish, lngEnglish);

  whenShown(changeLogForm, [](TChangeLogForm *f) {
    // One month further on there are no changes, so the repeated search comes back empty and the
    // banner shows.
    f->MonthUpBtn->click();
    f->SeekBtn->click();
    EXPECT_EQ(f->model->rowCount(), 0);
    EXPECT_TRUE(f->NoResultsLabel->isVisible());
    EXPECT_EQ(f->NoResultsLabel->text().toStdString(), "No matching information found");
    EXPECT_EQ(f->MonthLabel->text().toStdString(), "Monat 7/2026");
    f->CloseBtn->click();
  });
  EXPECT_EQ(showChangeLog(), 0);
  // The variable is global; cleared so that later tests do not open this window through it.
  showChangeLogWindow = nullptr;
}

TEST_F(SearchToolsWindowsTest, LinkedFilesWindowListsTheFiles) {
  // Makes the fixture's folder the data folder, so plan.pdf counts as lying inside it and the copy
  // command is disabled below.
  getPgmSet().dataFolder = folder;
  writeFileBytes(folder + "plan.pdf", "x");
  TRealFileNameRec rec;
  ASSERT_TRUE(readRealFileName(folder + "plan.pdf", rec));
  ASSERT_GT(addPickedFileToRecord(erika, rec, "2026-06-01", "Grundriss", false), 0);
  TContentForm form;
  form.resize(800, 600);
  form.show();
  // Set up before the window opens, as showLinkedFilesWindow() returns after requestClose() has
  // ended the frame.
  onTopFrame(&form, [](TWindowFrame *w) {
    auto *frame = w->findChild<TLinkedFilesFrame *>();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->grid->table, nullptr);
    EXPECT_EQ(frame->grid->table->dataRowCount(), 1);
    // Row 1 is the first file, although dataRowCount() is 1: data rows are counted from 1 in this
    // table.
    EXPECT_EQ(frame->grid->table->row(1)->getCellText(2), "plan.pdf");
    EXPECT_NE(w->title().find("Erika Muster"), std::string::npos);
    frame->grid->setCurrentRow(1);
    frame->GridPopupPopup();
    EXPECT_TRUE(frame->OpenFolder1->isEnabled());
    EXPECT_FALSE(frame->CopyToDatafolder1->isEnabled()) << "already in the data folder";
    grabTo(w, "linked-files");
    w->requestClose(2);
  });
  showLinkedFilesWindow(&form, erika, "");
}

}  // namespace
