// The main menu's routine variables filled with the tools' windows.
#include <QApplication>
#include <QCheckBox>

#include "shell/MainMenuUnit.h"
#include "shell/SettingsUnit.h"
#include "tools/ChangeLogUnit.h"
#include "tools/ExtraDbLinkUnit.h"
#include "tools/LinkedFilesFrameUnit.h"
#include "tools/LinkedFilesStore.h"
#include "tests/tools/ToolsTestSupport.h"
#include "tools/ui/DemoDataFormUnitUi.h"
#include "tools/ui/ToolsWindowsUi.h"

namespace {

// Adds nothing to ToolsDataTest; it only gives the test its own suite name.
class ToolsWindowsTest : public ToolsDataTest {};

// Follows one pass through the hooks: install, check that they are filled, open the demo data
// window through its hook, close it through the logout hook, then clear the hooks again.
TEST_F(ToolsWindowsTest, TheMenuOpensTheWindowsAndALogoutClosesThem) {
  // Lives to the end of the run, as the main window does.
  auto *mainForm = new QWidget();
  mainForm->resize(900, 600);
  mainForm->show();
  installToolsWindows(mainForm);
  // Checked with EXPECT, so a missing hook is reported and the rest are still looked at. The hooks
  // called further down are checked with ASSERT, because the test cannot go on without them.
  EXPECT_NE(showFloorPlanWindowHook, nullptr);
  EXPECT_NE(showContactWindowHook, nullptr);
  // The search and record tools behind their entries.
  for (const bool installed :
       {showExtendedSearchHook != nullptr, showRelationsWindowHook != nullptr, showChangeLogHook != nullptr,
        showLinkedFilesWindowHook != nullptr, addLinkedFileToRecordHook != nullptr, showFieldEditorHook != nullptr,
        bool(settingsWindows.showTenantInfoWindow), showOtherDatabaseLinkWindow != nullptr,
        showLinkedFilesWindowFor != nullptr, linkedFileDialog != nullptr})
    EXPECT_TRUE(installed);
  ASSERT_NE(showDemoDataWindowHook, nullptr);
  ASSERT_NE(demoTourServices, nullptr);

  // The form is reached through demoDataForm(), so that pointer is checked before its members are
  // read.
  showDemoDataWindowHook();
  ASSERT_NE(demoDataForm(), nullptr);
  EXPECT_TRUE(demoDataForm()->isVisible());
  EXPECT_FALSE(demoDataForm()->RandomLinksCheck->isEnabled());
  // The logout closes them through the routine the menu's part installs.
  ASSERT_NE(closeToolsWindowsHook, nullptr);
  // Closing only hides the form: it is still there to be asked for isVisible() on the next line,
  // and the test deletes it itself.
  closeToolsWindowsHook();
  EXPECT_FALSE(demoDataForm()->isVisible());

  // The hooks are globals that outlive this test, so they are emptied one by one. Otherwise a
  // later test in the same process would find these windows installed.
  delete demoDataForm();
  showFloorPlanWindowHook = nullptr;
  showDemoDataWindowHook = nullptr;
  showContactWindowHook = nullptr;
  closeToolsWindowsHook = nullptr;
  demoTourServices = nullptr;
  showExtendedSearchHook = nullptr;
  showRelationsWindowHook = nullptr;
  showChangeLogHook = nullptr;
  showLinkedFilesWindowHook = nullptr;
  addLinkedFileToRecordHook = nullptr;
  showFieldEditorHook = nullptr;
  settingsWindows.showTenantInfoWindow = nullptr;
  showOtherDatabaseLinkWindow = nullptr;
  showLinkedFilesWindowFor = nullptr;
  linkedFileDialog = nullptr;
  showChangeLogWindow = nullptr;
}

}  // namespace
