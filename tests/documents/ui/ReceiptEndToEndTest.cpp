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
#include <QPushButton>
#include <QTimer>
#include <cairo.h>
#include <filesystem>
#include <functional>

#include "base/DateUnit.h"
#include "base/ParamsUnit.h"
#include "base/PgmSetUnit.h"
#include "base/SettingsUnit.h"
#include "data/DocumentsFolderUnit.h"
#include "data/HolderUnit.h"
#include "data/MandantUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "documents/DocumentsServicesUnit.h"
#include "documents/PrintSettingsUnit.h"
#include "documents/ui/DocumentsServicesUi.h"
#include "handover/DoneTransfersUnit.h"
#include "handover/ReceiptServices.h"
#include "handover/TransferUnit.h"
#include "pages/ui/FrameLoginUnitUi.h"
#include "shell/ProgramBlockUnit.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/ProgramStartUnit.h"
#include "shell/ui/Unit1.h"
#include "shell/ui/UnitVT100WinUi.h"
#include "shell/ui/WaitPanelUnit.h"
#include "shell/ui/WindowFrameUnit.h"
#include "tests/documents/DocumentsTestSupport.h"
#include "tests/documents/ui/DocumentWindowsTestSupport.h"
#include "tests/pages/LoginTestSupport.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {


int64_t newNamed(uint8_t cls, const std::string &name) {
  const int64_t id = DB->newRecord(cls);
  DB->setValue(id, "n", name);
  return id;
}

TEST(ReceiptEndToEndTest, ATemplateWithALogoAKeyIssuedAndTheReceiptKept) {
  TRecordingUiHooks hooks;
  TUiHooks *previousHooks = setUiHooks(&hooks);
  const std::vector<std::string> savedParams = getPgmParams().items();
  getPgmParams().Clear();
  const TPgmSet savedSet = getPgmSet();
  const std::string savedDocuments = documentsPathSetting;
  const fs::path home = makeTempDir("vaultra-receipt-e2e-");
  const char *config = std::getenv("XDG_CONFIG_HOME");
  const std::string savedConfig = config ? config : "";
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  // The own engine renders, and nothing is opened on the desktop of the
  // machine running the tests: a silent xdg-open comes first in the path.
  setenv("VAULTRA_WKHTMLTOPDF", "/no/such/wkhtmltopdf", 1);
  fs::create_directories(home / "bin");
  writeFileBytes(home / "bin/xdg-open", "#!/bin/sh\nexit 0\n");
  fs::permissions(home / "bin/xdg-open", fs::perms::owner_all);
  const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", ((home / "bin").string() + ":" + savedPath).c_str(), 1);
  resetSettingsStores();
  getPgmSet().programFolder = fs::path(VAULTRA_FIXTURES "/../../resources/").lexically_normal().string();
  getPgmSet().systemFolder = getPgmSet().programFolder;
  getPgmSet().dataFolder = (home / "Daten").string() + "/";
  programDataFolder = getPgmSet().dataFolder;
  tenants.clear();
  applicationTerminating = false;

  startProgramUnits();
  installQtShellWindow();
  setUiHooks(&hooks);
  pageFactories.fill(nullptr);
  pageFactories[tabLogin] = createFrameLogin;
  installDocumentsForProgram();
  {
    TVaultraWindow window;
    window.form->afterFormCreate1();
    ASSERT_TRUE(ensureLanguageLoaded());
    window.form->afterFormCreate2();
    QApplication::processEvents();
    window.findChild<QPushButton *>("LoginOkBtn")->click();
    QApplication::processEvents();
    ASSERT_TRUE(loggedIn);
    ASSERT_NE(DB, nullptr);

    // The records and the logo in the data folder.
    {
      cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 120, 60);
      cairo_surface_write_to_png(s, (home / "Daten/logo.png").c_str());
      cairo_surface_destroy(s);
    }
    int64_t key = 0, cabinet = 0, person = 0;
    int32_t token = 0;
    ASSERT_TRUE(DB->lockDatabaseFile(nullptr, token));
    DB->beginUpdate();
    key = newNamed(4, "Haupt");
    DB->setValue(key, "cnt", "3");
    DB->setValue(key, "total", "3");
    cabinet = newNamed(8, "Schrank A");
    person = newNamed(5, "Anna");
    DB->link(key, cabinet, 4, 8);
    DB->setLinkValue(key, cabinet, "ct", "3");
    DB->setLinkValue(key, cabinet, "tl", "3");
    DB->endUpdate();
    DB->unlockDatabaseFile(token);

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
  installDocuments(nullptr);
  pageFactories.fill(nullptr);
  setShellWindow(nullptr);
  finishProgramUnits();
  applicationTerminating = false;
  setUiHooks(previousHooks);
  getPgmSet() = savedSet;
  documentsPathSetting = savedDocuments;
  getPgmParams().setItems(savedParams);
  setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
  unsetenv("VAULTRA_WKHTMLTOPDF");
  setenv("PATH", savedPath.c_str(), 1);
  resetSettingsStores();
  fs::remove_all(home);
}

}  // namespace
