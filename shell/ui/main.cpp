// The main program. It prepares the environment, the hooks and the language,
// then opens the main window; the program block with its start-up switches
// and the real main window replace the empty frame as the shell grows.
#include <QApplication>

#include "base/LngUnit.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/ContentFormUnit.h"
#include "shell/ui/ProgramStartUnit.h"
#include "shell/ui/ZoomUnit.h"

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  resetNumericLocale();
  QApplication::setApplicationName("Vaultra");
  startProgram();
  int rc = 0;
  {
    TContentForm window;
    window.setObjectName("Form1");
    window.setWindowTitle("Vaultra");
    window.resize(1024, 700);
    appMainWindow = &window;
    zoomEnvironment().setup(&window);
    window.show();
    rc = app.exec();
  }
  finishProgram();
  return rc;
}
