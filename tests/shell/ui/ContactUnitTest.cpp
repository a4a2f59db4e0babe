// The window "Info und Kontakt", offscreen.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "base/PgmSetUnit.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/ContactUnit.h"
#include "tests/shell/ui/ModalTestSupport.h"
#include "tests/tools/ToolsTestSupport.h"
#include "tests/support/ui/WindowGrab.h"

namespace {

// Filled by recordOpen and read by the tests. It outlives a single test, so SetUp empties it
// first.
std::vector<std::string> opened;
// Replaces the real opener, so a click starts no browser or file manager. Returning true reports
// each open as successful.
bool recordOpen(const std::string &url) {
  opened.push_back(url);
  return true;
}

class ContactTest : public ToolsDataTest {
 protected:
  void SetUp() override {
    ToolsDataTest::SetUp();
    // The address is one text with #13# between its lines; the form has to show that mark as a
    // line break.
    addBlocks({{"// ID=1", "DE=Quelm Software#13#Hafenstraße 12", "EN=Quelm Software#13#Hafenstraße 12"}});
    lng.setLanguage(lngGerman, lngEnglish);
    opened.clear();
    previousOpener_ = setUrlOpener(recordOpen);
    // The program settings are global, so a full copy is taken before the fields below are
    // changed, and TearDown writes it back.
    savedSet_ = getPgmSet();
    getPgmSet().dataFolder = folder;
    getPgmSet().programFile = tempPath("vaultra").string();
    writeFileBytes(tempPath("vaultra"), "program");
  }
  void TearDown() override {
    setUrlOpener(previousOpener_);
    getPgmSet() = savedSet_;
    ToolsDataTest::TearDown();
  }
  TUrlOpener previousOpener_ = nullptr;
  TPgmSet savedSet_;
};

TEST_F(ContactTest, CountsPathsAndTheAddress) {
  // Two names of class 3 and one of class 4 give the counts 2 and 1 below; no person is added,
  // hence 0.
  change([&](TMiniDB &) {
    named(3, "Tür 1");
    named(3, "Tür 2");
    named(4, "S 1");
  });
  TContactForm form;
  form.fill();
  EXPECT_EQ(form.DoorsCountLabel->text().toStdString(), "2");
  EXPECT_EQ(form.KeysCountLabel->text().toStdString(), "1");
  EXPECT_EQ(form.PersonsCountLabel->text().toStdString(), "0");
  EXPECT_EQ(form.ProductLabel->text().toStdString(), "Vaultra 2026");
  EXPECT_EQ(form.VersionLabel->text().toStdString(), "Version: 2026-05");
  EXPECT_EQ(form.Memo->toPlainText().toStdString(), "Quelm Software\nHafenstraße 12");
  EXPECT_EQ(form.DataDirEd->text().toStdString(), folder);
  grabTo(&form, "contact");
  // Copies go to the clipboard.
  form.copyAddress->trigger();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "Quelm Software\nHafenstraße 12");
  form.copyMail1->trigger();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "support@quelm.de");
}

TEST_F(ContactTest, WithoutADatabaseTheCountsAreZero) {
  // DB is global, so the open database is put back at the end for TearDown. The check before that
  // is an EXPECT, which lets the test run on to the restoring line even when it fails.
  TMiniDB closed;
  TMiniDB *open = DB;
  DB = &closed;
  TContactForm form;
  form.fill();
  EXPECT_EQ(form.DoorsCountLabel->text().toStdString(), "0");
  DB = open;
}

TEST_F(ContactTest, FolderButtonsOnlyOpenWhatExists) {
  TContactForm form;
  form.fill();
  form.OpenDataFolderBtn->click();
  form.OpenPgmFolderBtn->click();
  ASSERT_EQ(opened.size(), 2u);
  opened.clear();
  // The buttons go by the text in the fields at the moment of the click, so changing the fields
  // after fill() is enough to point them at missing paths.
  form.DataDirEd->setText(QString::fromStdString(folder + "gone/"));
  form.PgmDirEd->setText(QString::fromStdString(folder + "missing-program"));
  form.OpenDataFolderBtn->click();
  form.OpenPgmFolderBtn->click();
  EXPECT_TRUE(opened.empty());
}

TEST_F(ContactTest, TheMailLinkIsTheAddressAlone) {
  // Outer spaces are cut off. A query part, a second address after a comma, a missing @ or nothing
  // before the @ each give an empty link.
  struct Case {
    const char *address, *mailto;
  } cases[] = {{"support@quelm.de", "mailto:support@quelm.de"},
               {" a.b+c@x-y.de ", "mailto:a.b+c@x-y.de"},
               {"support@quelm.de?subject=x&body=y", ""},
               {"a@b.de,c@d.de", ""},
               {"no address", ""},
               {"@quelm.de", ""}};
  for (const Case &c : cases) EXPECT_EQ(mailtoOfAddress(c.address), c.mailto) << c.address;
  TContactForm form;
  form.fill();
  form.MailLabelClick();
  // Stops here if nothing was opened, because the next line reads the first entry.
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "mailto:support@quelm.de");
  form.wwwLabelClick();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1], "https://www.quelm.de/vaultra/");
}

}  // namespace
