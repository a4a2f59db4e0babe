// A receipt end to end in the program's main window on a fresh data folder:
// logged in through the login page, a receipt template with a logo written
// in the template editor as the settings dialog opens it, a key issued and
// its receipt made through the print-or-export window, then "PDF behalten":
// the year folder holds the document under its number and GUID, the logo is
// in it, and the holder entry carries the number.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <cairo.h>
#include <filesystem>
#include <functional>

#include "base/DateUnit.h"
#include "data/DocumentsFolderUnit.h"
#include "data/HolderUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "documents/DocumentsServicesUnit.h"
#include "documents/PrintSettingsUnit.h"
#include "documents/ui/DocumentsServicesUi.h"
#include "handover/DoneTransfersUnit.h"
#include "handover/ReceiptServices.h"
#include "handover/TransferUnit.h"
#include "shell/ui/Unit1.h"
#include "shell/ui/WaitPanelUnit.h"
#include "shell/ui/WindowFrameUnit.h"
#include "tests/documents/DocumentsTestSupport.h"
#include "tests/documents/ui/DocumentWindowsTestSupport.h"
#include "tests/support/DataFolderFixture.h"
#include "tests/support/ui/ProgramWindowRun.h"

namespace fs = std::filesystem;

namespace {

TEST(ReceiptEndToEndTest, ATemplateWithALogoAKeyIssuedAndTheReceiptKept) {
  TProgramWindowRun run("vaultra-receipt-e2e-");
  const fs::path &home = run.home;
  // The own engine renders, and nothing is opened on the desktop of the
  // machine running the tests: a silent xdg-open comes first in the path.
  run.setEnv("VAULTRA_WKHTMLTOPDF", "/no/such/wkhtmltopdf");
  fs::create_directories(home / "bin");
  writeFileBytes(home / "bin/xdg-open", "#!/bin/sh\nexit 0\n");
  fs::permissions(home / "bin/xdg-open", fs::perms::owner_all);
  const char *path = std::getenv("PATH");
  run.setEnv("PATH", (home / "bin").string() + ":" + (path ? path : ""));
  installDocumentsForProgram();
  {
    ASSERT_TRUE(run.open());
    TVaultraWindow &window = *run.window;
    run.login();
    ASSERT_TRUE(loggedIn);
    ASSERT_NE(DB, nullptr);

    // The records and the logo in the data folder.
    {
      cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 120, 60);
      cairo_surface_write_to_png(s, (home / "Daten/logo.png").c_str());
      cairo_surface_destroy(s);
    }
    int64_t key = 0, cabinet = 0, person = 0;
    changeUnderFolderLock(*DB, [&] {
      key = DB->newNamedRecord(4, "Haupt", "");
      DB->setValue(key, "cnt", "3");
      DB->setValue(key, "total", "3");
      cabinet = DB->newNamedRecord(8, "Schrank A", "");
      person = DB->newNamedRecord(5, "Anna", "");
      DB->link(key, cabinet, 4, 8);
      DB->setLinkValue(key, cabinet, "ct", "3");
      DB->setLinkValue(key, cabinet, "tl", "3");
    });

    // "Einstellungen", "Schlüsselausgabe": the template editor on a new
    // template; the logo goes in after <body>.
    onTopFrame(vaultraForm.data(), [&](TWindowFrame *w) {
      find<QLineEdit>(w, "NameEd")->setText("Mit Logo");
      auto *source = find<QPlainTextEdit>(w, "SynEdit1");
      QString html = source->toPlainText();
      html.replace("<body>", "<body>\n<!image file=\"%datapath%/logo.png\" width=\"30\" />");
      source->setPlainText(html);
      find<QPushButton>(w, "OkBtn")->click();
    });
    EXPECT_EQ(editTemplateOfFamily(4, 2, 0, person, key, "Schlüsselausgabe"), 1);
    const auto templates = listPrintTemplates(4, 2);
    ASSERT_EQ(templates.size(), 1u);
    ASSERT_EQ(templates[0].name, "Mit Logo");

    // The key is issued; the handover asks for its receipt.
    TTransferOrder issue;
    issue.action = 2;
    issue.keyId = key;
    issue.quantity = 1;
    issue.cabinetId = cabinet;
    issue.issueDate = getTodayPacked();
    issue.source = {owStandardStorage, cabinet};
    issue.destination = {owAPerson, person};
    issue.sign = -1;
    ASSERT_TRUE(issue.execute());
    std::unique_ptr<TOwnersInfoList> held(getOwnersInfoList(key, person, true));
    ASSERT_EQ(held->count(), 1);
    auto *done = new TDoneTransfersList();
    done->holderId = person;
    done->action = 2;
    done->addFromOrder(&issue);

    bool kept = false;
    onTopFrame(vaultraForm.data(), [&](TWindowFrame *w) {
      auto *combo = find<QComboBox>(w, "TemplateCombo");
      const int index = combo->findText("Mit Logo");
      EXPECT_GE(index, 0);
      combo->setCurrentIndex(index);
      emit combo->activated(index);
      onTopFrame(vaultraForm.data(), [&](TWindowFrame *after) {
        kept = true;
        find<QPushButton>(after, "KeepBtn")->click();
      });
      find<QPushButton>(w, "OkBtn")->click();
    });
    ASSERT_NE(receiptServices, nullptr);
    EXPECT_TRUE(receiptServices->printEinzelquittung(TOwnerInfo::clone(held->entry(0)), true, done, true));
    EXPECT_TRUE(kept);

    std::string documents;
    getDocumentsFolder(documents);
    const fs::path yearFolder = fs::path(documents) / std::to_string(getTodayPacked() >> 16);
    std::vector<fs::path> files;
    if (fs::is_directory(yearFolder))
      for (auto &entry : fs::directory_iterator(yearFolder)) files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u) << yearFolder;
    const std::string name = files[0].filename().string();
    EXPECT_NE(name.find(" #0001 {"), std::string::npos) << name;
    EXPECT_EQ(name.substr(name.size() - 5), "}.pdf") << name;
    const std::string images = runCommandText("pdfimages -list '" + files[0].string() + "'");
    EXPECT_NE(images.find(" image     120    60 "), std::string::npos) << images;  // the logo
    std::unique_ptr<TOwnersInfoList> after(getOwnersInfoList(key, person, true));
    ASSERT_EQ(after->count(), 1);
    EXPECT_EQ(after->entry(0)->documentNumber, "0001");
    EXPECT_TRUE(window.close());
  }
  run.window.reset();
  installDocuments(nullptr);
}

}  // namespace
