// The doors and cylinders pages in the real main window: logged in on a
// data folder with a building that has its own locking system, a new door
// on "am Gebäude" with a typed cylinder, saved and listed, the door list
// exported through the main menu; on the cylinders tab two pieces retired
// as lost, their receipt offered, the cylinder edited and saved unchanged,
// the loss revoked, the shown cylinder printed to PDF, and everything read
// back from disk.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "base/BasicsUnit.h"
#include "data/HolderUnit.h"
#include "data/MiniDBUnit.h"
#include "data/StockCountUnit.h"
#include "data/UnitVT100.h"
#include "documents/PrintSettingsUnit.h"
#include "documents/ui/DocumentsServicesUi.h"
#include "exchange/ExcelUnit.h"
#include "handover/ReceiptServices.h"
#include "handover/ui/DefectCylUnitUi.h"
#include "pages/ui/FrameCylsUnitUi.h"
#include "pages/ui/FrameDoors2UnitUi.h"
#include "pages/ui/ListingFrameUnitUi.h"
#include "shell/MainMenuUnit.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/Unit1.h"
#include "tests/documents/DocumentsTestSupport.h"
#include "tests/documents/ui/DocumentWindowsTestSupport.h"
#include "tests/pages/ui/PageWindowTestSupport.h"
#include "tests/shell/ui/ModalTestSupport.h"
#include "tests/support/ui/ProgramWindowRun.h"
#include "tests/support/ui/WindowGrab.h"

namespace fs = std::filesystem;

namespace {

bool statusHas(const std::string &text) {
  for (int32_t i = 0; i < globalStatusList->count(); ++i)
    if (globalStatusList->get(i)->message == text) return true;
  return false;
}

// A silent xdg-open first in the path: a document the program opens does
// not reach the desktop of the machine running the tests.
class TSilentDesktop {
 public:
  explicit TSilentDesktop(const fs::path &home) {
    fs::create_directories(home / "bin");
    writeFileBytes(home / "bin/xdg-open", "#!/bin/sh\nexit 0\n");
    fs::permissions(home / "bin/xdg-open", fs::perms::owner_all);
    savedPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", ((home / "bin").string() + ":" + savedPath_).c_str(), 1);
    setenv("VAULTRA_WKHTMLTOPDF", "/no/such/wkhtmltopdf", 1);
  }
  ~TSilentDesktop() {
    unsetenv("VAULTRA_WKHTMLTOPDF");
    setenv("PATH", savedPath_.c_str(), 1);
  }

 private:
  std::string savedPath_;
};

}  // namespace

TEST(DoorsCylsEndToEndTest, NewDoorOnTheBuildingsSystemThenRetireAndRevokeItsCylinder) {
  TProgramWindowRun run("vaultra-doors-e2e-");
  TSilentDesktop desktop(run.home);
  pageFactories[tabDoors] = createFrameDoors2;
  pageFactories[tabCylinders] = createFrameCyls;
  mainWindowInstallers = {installDocuments};
  {
    ASSERT_TRUE(run.open());
    run.login();
    ASSERT_TRUE(loggedIn);
    TVaultraWindow &window = *run.window;

    // The data folder's building with a locking system of its own.
    int64_t house = 0;
    {
      int32_t token = 0;
      ASSERT_TRUE(DB->lockDatabaseFile(nullptr, token));
      DB->reloadDB();
      house = DB->newRecord(2);
      DB->setValue(house, "n", "Verwaltung");
      DB->setValue(house, "ks", "1001");
      DB->flushCacheAndSaveDB();
      DB->unlockDatabaseFile(token);
    }
    refillKeysystemCombos();

    auto *tabs = window.findChild<QTabBar *>("PageControl");
    tabs->setCurrentIndex(tabDoors);
    QApplication::processEvents();
    auto *doors = window.findChild<TFrameDoors2 *>();
    ASSERT_NE(doors, nullptr);
    // Nothing to print yet: no Print button.
    EXPECT_FALSE(doors->PrintBtn->isVisible());
    QTest::mouseClick(doors->NewBtn, Qt::LeftButton);
    ASSERT_EQ(doors->editState(), 2);
    QTest::keyClicks(doors->DoorNameEd, "Haupteingang");
    doors->BuildingCombo->setCurrentIndex(doors->BuildingCombo->findText("Verwaltung"));
    doors->KeysystemCombo->setCurrentIndex(doors->KeysystemCombo->findData(QVariant::fromValue<qlonglong>(1001)));
    ASSERT_GT(doors->KeysystemCombo->currentIndex(), 0);
    doors->CylCombo->setEditText("Z-100");
    QTest::mouseClick(doors->SaveBtn, Qt::LeftButton);
    ASSERT_EQ(doors->editState(), 0);
    const int64_t door = doors->currentId();
    EXPECT_TRUE(statusHas("User clicked SAVE Door"));
    ASSERT_EQ(listedTexts(doors->ListingFrame).size(), 1);
    EXPECT_TRUE(listedTexts(doors->ListingFrame)[0].startsWith("Haupteingang"));
    const int64_t cylinder = DB->getFirstLinkedId(door, 6);
    ASSERT_NE(cylinder, 0);
    EXPECT_EQ(DB->getKeysystemCodeIfPositive(cylinder), house + 1001);
    EXPECT_TRUE(doors->PrintBtn->isVisible());

    // "Türen exportieren ...": the window comes with the spreadsheet chosen;
    // the listed doors go into the file named in the save dialog.
    const std::string exported = (run.home / "Tueren.xlsx").string();
    bool excelPreset = false, shownOffered = false;
    onTopFrame(vaultraForm.data(), [&](TWindowFrame *w) {
      excelPreset = find<QRadioButton>(w, "ExcelRadio")->isChecked();
      shownOffered = find<QRadioButton>(w, "WhatOption0")->isEnabled();
      find<QRadioButton>(w, "WhatOption1")->setChecked(true);
      grabTo(w, "doors-print-select");
      answerFileDialog(exported);
      find<QPushButton>(w, "OkBtn")->click();
    });
    run.action("ExportDoors1")->trigger();
    EXPECT_TRUE(excelPreset);
    EXPECT_TRUE(shownOffered);
    TStringList lines;
    ASSERT_TRUE(readSpreadsheetToStrings(exported, &lines));
    ASSERT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines.Strings(1).rfind("Haupteingang", 0), 0u) << lines.Strings(1);
    EXPECT_NE(lines.Strings(1).find("Verwaltung"), std::string::npos) << lines.Strings(1);

    tabs->setCurrentIndex(tabCylinders);
    QApplication::processEvents();
    auto *cyls = window.findChild<TFrameCyls *>();
    ASSERT_NE(cyls, nullptr);
    ASSERT_TRUE(cyls->selectItem(cylinder));
    // Five pieces in all; the cylinder sits in one door.
    QTest::mouseClick(cyls->EdBtn, Qt::LeftButton);
    ASSERT_EQ(cyls->editState(), 1);
    cyls->TotalEd->setText("5");
    QTest::mouseClick(cyls->SaveBtn, Qt::LeftButton);
    ASSERT_EQ(cyls->editState(), 0);
    const std::string before = fromQ(cyls->CountEd->text());

    onModal([](QWidget *w) {
      auto *form = qobject_cast<TDefectCylForm *>(w);
      ASSERT_NE(form, nullptr);
      form->CntEd->setText("2");
      form->ActionCombo->setCurrentIndex(1);  // loss; the entries are shown in the language in force
      form->OkBtn->click();
    });
    cyls->defectCyls1->trigger();
    EXPECT_EQ(std::stoi(fromQ(cyls->CountEd->text())), std::stoi(before) - 2);
    {
      std::unique_ptr<TOwnersInfoList> list(getOwnersInfoList(cylinder, 0, true));
      ASSERT_EQ(list->count(), 1);
      EXPECT_EQ(list->entry(0)->documentNumber, "0001");
      EXPECT_EQ(list->entry(0)->ownerType, owLost);
    }

    // The main window installed the receipts: "Beleg drucken" is offered
    // for the loss.
    ASSERT_NE(receiptServices, nullptr);
    cyls->OwnersGrid->selectRow(0);
    const QRect firstRow = cyls->OwnersGrid->visualRect(cyls->OwnersGrid->model()->index(0, 0));
    emit cyls->OwnersGrid->customContextMenuRequested(firstRow.center());
    EXPECT_TRUE(cyls->PrintReceipt1->isEnabled());
    EXPECT_NE(fromQ(cyls->PrintReceipt1->toolTip()), comesLaterHint());
    cyls->OwnersPopup->close();

    // Edited and saved unchanged: the building's system stays.
    QTest::mouseClick(cyls->EdBtn, Qt::LeftButton);
    QTest::mouseClick(cyls->SaveBtn, Qt::LeftButton);
    EXPECT_EQ(DB->getKeysystemCodeIfPositive(cylinder), house + 1001);

    cyls->OwnersGrid->selectRow(0);
    run.hooks.answers.push_back(mrYes);
    cyls->NotDamaged1->trigger();
    EXPECT_EQ(fromQ(cyls->CountEd->text()), before);

    // The shown cylinder printed through the Print button as a PDF.
    ASSERT_TRUE(cyls->PrintBtn->isVisible());
    bool afterShown = false;
    onTopFrame(vaultraForm.data(), [&](TWindowFrame *w) {
      EXPECT_TRUE(find<QRadioButton>(w, "PdfRadio")->isChecked());
      find<QRadioButton>(w, "WhatOption0")->setChecked(true);
      onTopFrame(vaultraForm.data(), [&](TWindowFrame *after) {
        afterShown = true;
        find<QPushButton>(after, "KeepBtn")->click();
      });
      find<QPushButton>(w, "OkBtn")->click();
    });
    QTest::mouseClick(cyls->PrintBtn, Qt::LeftButton);
    EXPECT_TRUE(afterShown);
    ASSERT_NE(cyls->printer.printOrder(), nullptr);
    const std::string pdf = cyls->printer.printOrder()->pdfFile;
    ASSERT_TRUE(fs::exists(pdf)) << pdf;
    const std::string text = pdfText(pdf);
    EXPECT_NE(text.find("Z-100"), std::string::npos) << text;

    // Read back from disk.
    TMiniDB fresh;
    ASSERT_TRUE(fresh.openDatabase(programDataFolder, "Data", "Vaultra"));
    std::string value;
    fresh.getValue(value, cylinder, "ks");
    EXPECT_EQ(value, std::to_string(house + 1001));
    fresh.getValue(value, cylinder, "own");
    EXPECT_EQ(value, "");
    fresh.getValue(value, cylinder, "ccnt");
    EXPECT_EQ(value, "5");
    fresh.getValue(value, door, "n");
    EXPECT_EQ(value, "Haupteingang");
    EXPECT_TRUE(fresh.isLinked(door, 6, cylinder));
    EXPECT_TRUE(fresh.isLinked(door, 2, house));
    grabTo(&window, "doors-e2e");

    QTest::keyClick(window.form, Qt::Key_F10);
    QApplication::processEvents();
    EXPECT_TRUE(window.close());
  }
}
