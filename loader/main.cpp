// The start loader "vaultra-start": shows the splash, starts vaultra from
// its own folder with its parameters and ends once vaultra is up.
#include <QApplication>

#include "base/ParamsUnit.h"
#include "loader/LoaderRules.h"
#include "loader/Unit1.h"
#include "platform/Ipc.h"
#include "platform/Process.h"
#include "platform/qt/IpcQt.h"

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  // Another loader is showing its splash: this one has nothing to do.
  if (ipcEndpointExists(kLoaderEndpoint)) return 0;
  TPgmParams params(getOwnArguments());
  // The hand-over to a running main program happens only when its atom
  // exists, and the main program never makes one: the main program's own
  // single-instance test settles a second start.
  if (!skipsHandOverTest(params) && mainProgramAtomExists()) return 0;
  setProcessPriorityClass(kHighPriorityClass);  // refused without the right: fine
  QApplication::setApplicationDisplayName("Loading Vaultra");
  installQtIpcWatcher();
  std::string self = getOwnExecutablePath();
  TVaultraLoaderForm form(self, params);
  if (!form.listen()) return 0;  // another loader took the end point meanwhile
  form.show();
  return app.exec();
}
