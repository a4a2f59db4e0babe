// The main program. For now it opens an empty main window; the program block
// with its start-up switches replaces this as the shell grows.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Vaultra");
  QMainWindow window;
  window.setObjectName("Form1");
  window.setWindowTitle("Vaultra");
  window.resize(1024, 700);
  window.show();
  return app.exec();
}
