#include "tools/ui/ToolsWindowsUi.h"

#include "shell/MainMenuUnit.h"
#include "shell/ui/ContactUnit.h"
#include "shell/ui/DemoTourUnitUi.h"
#include "tools/ui/DemoDataFormUnitUi.h"
#include "tools/ui/FloorplanFormUnit.h"

namespace {

class TDemoTourServicesUi : public TDemoTourServices {
 public:
  void start() override { startDemoTour(); }
  void end() override { endDemoTour(); }
  void placeOverlay() override { layoutDemoTour(); }
  void applyTexts() override { retranslateDemoTour(); }
};

}  // namespace

void installToolsWindows(QWidget *mainForm) {
  static TDemoTourServicesUi tour;
  createDemoTourObject(mainForm);
  demoTourServices = &tour;
  // The doors page's frame when the page has one, else the window's own.
  showFloorPlanWindowHook = [] { showFullScreen(floorPlanFrameForWindow()); };
  // From the menu: random links stay off (the settings dialog's way in is hidden).
  showDemoDataWindowHook = [] { showDemoDataWindow(false); };
  showContactWindowHook = showContactWindow;
  closeToolsWindowsHook = closeToolsWindows;
}

void closeToolsWindows() {
  closeFloorplanWindows();
  hideDemoDataWindow();
  endDemoTour();
}
