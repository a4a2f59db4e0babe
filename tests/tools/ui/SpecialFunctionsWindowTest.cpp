// The special functions window with its pickers and tool windows, the
// locking systems list and the mass renaming, offscreen through their
// widgets; the main menu's routine variables lead to them.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include "data/KeysystemUnit.h"
#include "shell/MainMenuUnit.h"
#include "shell/SettingsUnit.h"
#include "shell/UnitVT100Win.h"
#include "tests/shell/ui/ModalTestSupport.h"
#include "tests/tools/ToolsTestSupport.h"
#include "tools/ui/CabinetToolFormUnitUi.h"
#include "tools/ui/KeySystemsFormUnitUi.h"
#include "tools/ui/KsSelFormUnit.h"
#include "tools/ui/KsToolFormUnitUi.h"
#include "tools/ui/RenameFormUnitUi.h"
#include "tools/ui/SpecialDeleteUnitUi.h"
#include "tools/ui/ToolsWindowsUi.h"

namespace {

// Does nothing unless VAULTRA_GRAB_DIR is set. The result of save() is not looked at, so a picture
// that cannot be written does not fail a test.
void grab(QWidget *w, const char *name) {
  const char *dir = std::getenv("VAULTRA_GRAB_DIR");
  if (dir) w->grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

// Chooses the entry with the object in the picker (or tool window combo).
void choose(QComboBox *combo, int64_t id) {
  // Entries are found by the number stored with them, a locking system's code or a record id, not
  // by their text. The cast gives QVariant a type it takes on every platform, which int64_t may
  // not be.
  const int at = combo->findData(qlonglong(id));
  ASSERT_GE(at, 0) << id;
  combo->setCurrentIndex(at);
}

class SpecialFunctionsWindowTest : public ToolsDataTest {
 protected:
  // Three keys K0 to K2 in locking system 1, a person and a cabinet. The tests rely on the count
  // of three and on all keys sharing the one system.
  void SetUp() override {
    ToolsDataTest::SetUp();
    change([&](TMiniDB &db) {
      for (int i = 0; i < 3; ++i) {
        const int64_t k = named(4, "K" + std::to_string(i));
        db.setValue(k, "ks", "1");
        keys.push_back(k);
      }
      plain = named(5, "Hans Müller");
      cabinet = named(8, "Schrank");
    });
    // The name is set first and the combos are refilled after it, so that the pickers offer code 1
    // as "Nord".
    keysystemNames[1] = "Nord";
    refillKeysystemCombos();
  }
  // These windows are kept between openings, so they are deleted here to keep choices of one test
  // out of the next.
  void TearDown() override {
    delete specialDeleteForm();
    delete ksSelForm();
    delete ksToolForm();
    delete cabinetToolForm();
    delete keySystemsForm();
    delete renameForm();
    ToolsDataTest::TearDown();
  }
  std::vector<int64_t> keys;
  int64_t plain = 0, cabinet = 0;
};

TEST_F(SpecialFunctionsWindowTest, DeletingAllKeysOfASystemThroughThePickerAndTheRemark) {
  installToolsWindows(nullptr);
  ASSERT_NE(showSpecialFunctionsHook, nullptr);
  // The answer to the confirmation is laid down in advance, since the question comes up in the
  // middle of the run.
  hooks.answers = {mrYes};
  onModal([&](QWidget *w) {
    auto *form = dynamic_cast<TSpecialDeleteForm *>(w);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->PageControl1->currentIndex(), 1);  // from the menu: not the deletion page
    EXPECT_TRUE(form->InfoText->text().contains("Datensicherung"));
    form->PageControl1->setCurrentIndex(0);
    grab(form, "special-functions");
    // Each nested onModal is set just before the click that opens its dialog: the window opens the
    // picker, and the picker opens the remark input. A click returns after the dialog it opened
    // has closed, so a step set later would come too late.
    onModal([&](QWidget *picker) {
      auto *sel = dynamic_cast<TKsSelForm *>(picker);
      ASSERT_NE(sel, nullptr);
      EXPECT_EQ(sel->PromptLabel->text().toStdString(), "alle Schlüssel löschen");
      sel->Combo->setCurrentIndex(0);
      sel->OkBtn->click();  // "-": stays open
      EXPECT_TRUE(sel->isVisible());
      choose(sel->Combo, 1);
      onModal([](QWidget *input) {
        auto *edit = input->findChild<QLineEdit *>("Edit");
        ASSERT_NE(edit, nullptr);
        // The suggested remark names the chosen system; the test then replaces it with its own
        // text.
        EXPECT_EQ(edit->text().toStdString(), "Schlüssel gelöscht (Nord)");
        edit->setText("Aufräumen");
        clickButton(input, "OkBtn");
      });
      sel->OkBtn->click();
    });
    form->DeleteAllKeysBtn->click();
    EXPECT_TRUE(form->DeleteAllKeysBtn->isEnabled());  // enabled again after the run
    form->CloseBtn->click();
  });
  showSpecialFunctionsHook(0);
  // All three keys had system 1, so no active key may be left, and the message gives the same
  // count with the system's name.
  EXPECT_EQ(DB->countActiveOfClass(4), 0);
  EXPECT_TRUE(hooks.saw("Es wurden 3 Schlüssel/Nord gelöscht."));
}

TEST_F(SpecialFunctionsWindowTest, PickerWithoutPromptLeavesNoEmptyBand) {
  // The picker is kept between openings: one with a prompt, then one without
  // (the merge functions), then one with again.
  int heightWith = 0, heightWithout = 0;
  for (const char *prompt : {"alle Schlüssel löschen", "", "alle Schlüssel löschen"}) {
    onModal([&](QWidget *w) {
      auto *sel = dynamic_cast<TKsSelForm *>(w);
      ASSERT_NE(sel, nullptr);
      EXPECT_EQ(sel->PromptLabel->text().toStdString(), prompt);
      // A prompt whose first character is the end mark is empty, and then the label must be
      // hidden, not just blank.
      EXPECT_EQ(sel->PromptLabel->isVisible(), *prompt != 0) << prompt;
      (*prompt ? heightWith : heightWithout) = sel->height();
      grab(sel, *prompt ? "picker-prompt" : "picker-no-prompt");
      clickButton(sel, "CancelBtn");
    });
    EXPECT_EQ(chooseKeySystem(prompt), 0);
  }
  EXPECT_LT(heightWithout, heightWith);
  // The dialog must shrink to what its content needs and not keep the height of the opening
  // before; one pixel is allowed for rounding.
  EXPECT_LE(heightWithout, ksSelForm()->minimumSizeHint().height() + 1);
}

TEST_F(SpecialFunctionsWindowTest, ToolWindowsMoveAndPlaceKeys) {
  // Cancel in the picker ends the function without a change or a message.
  onModal([&](QWidget *w) {
    auto *form = dynamic_cast<TSpecialDeleteForm *>(w);
    ASSERT_NE(form, nullptr);
    onModal([](QWidget *picker) { clickButton(picker, "CancelBtn"); });
    form->DeleteAllCylsBtn->click();
    form->CloseBtn->click();
  });
  showSpecialFunctions(true);
  // No entry at all means that neither a question nor a message came up after Cancel.
  EXPECT_TRUE(hooks.entries.empty());

  hooks.answers = {mrYes};
  onModal([&](QWidget *w) {
    auto *form = dynamic_cast<TCabinetToolForm *>(w);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->OnlyOrphansCheck->isChecked());
    // The same helper serves both combos: the first is searched by system code, the second by the
    // cabinet's record id.
    choose(form->KsCombo, 1);
    choose(form->CabCombo, cabinet);
    form->ChangeBtn->click();
  });
  EXPECT_TRUE(assignKeysToCabinet());
  EXPECT_EQ(linked(keys[0], 8), std::vector<int64_t>{cabinet});

  hooks.answers = {mrYes};
  onModal([&](QWidget *w) {
    auto *form = dynamic_cast<TKsToolForm *>(w);
    ASSERT_NE(form, nullptr);
    choose(form->KsOldCombo, 1);
    // In this window "-" is a valid target: it takes the keys out of their system, so "ks" ends up
    // empty.
    form->KsNewCombo->setCurrentIndex(0);  // "-"
    form->ChangeBtn->click();
  });
  EXPECT_TRUE(changeKeysystemAssignments());
  EXPECT_EQ(value(keys[2], "ks"), "");
}

TEST_F(SpecialFunctionsWindowTest, NamesListAndRenaming) {
  installToolsWindows(nullptr);
  ASSERT_NE(editKeySystemsHook, nullptr);
  ASSERT_TRUE(bool(settingsWindows.editKeySystems));
  // "Nord" is already the name of system 1, so the import meets a known name between two new ones.
  QApplication::clipboard()->setText("Süd\nNord\nWest");
  onModal([&](QWidget *w) {
    auto *form = dynamic_cast<TKeySystemsForm *>(w);
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->SaveBtn->isEnabled());
    EXPECT_EQ(form->ScrollBox1->item(0, 0)->text().toStdString(), "1.");
    EXPECT_EQ(form->ScrollBox1->item(0, 1)->text().toStdString(), "Nord");
    form->ImportClipboard1->trigger();
    EXPECT_TRUE(form->SaveBtn->isEnabled());
    // Rows start at 0 and codes at 1, so row 5 is the system with code 6, read back below.
    form->ScrollBox1->item(5, 1)->setText("Nord-Ost");
    grab(form, "keysystems");
    form->SaveBtn->click();
  });
  EXPECT_TRUE(editKeySystemsHook());
  std::string name;
  keysystemNameByCode(name, 6);
  EXPECT_EQ(name, "Nord-Ost");
  // The test leaves open which slot the imported name gets and accepts code 2 or code 4.
  EXPECT_TRUE(keysystemNames[2] == "Süd" || keysystemNames[4] == "Süd");

  ASSERT_NE(showMassRenameHook, nullptr);
  hooks.answers = {mrYes};
  onModal([&](QWidget *w) {
    auto *form = dynamic_cast<TRenameForm *>(w);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->KeysHowCombo->count(), 3);
    EXPECT_FALSE(form->DeletePartBtn->isEnabled()) << "no page lists records here";
    grab(form, "rename");
    form->RenamePersonsBtn->click();
  });
  EXPECT_TRUE(showMassRenameHook());
  // The last word moves to the front with a comma: "Hans Müller" becomes "Müller, Hans".
  EXPECT_EQ(value(plain, "n"), "Müller, Hans");
}

}  // namespace
