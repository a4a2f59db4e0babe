#include "platform/qt/IpcQt.h"

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>

#include "platform/Ipc.h"

void installQtIpcWatcher() {
  setIpcWatchInstaller([](int fd, std::function<void()> onReadable) -> TIpcWatch {
    auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onReadable] { onReadable(); });
    // The watch may end inside the notifier's own signal (a handler that
    // closes its listener): the notifier is switched off at once and freed
    // when the loop is back.
    QPointer<QSocketNotifier> guard(notifier);
    return TIpcWatch(notifier, [guard](void *) {
      if (!guard) return;
      guard->setEnabled(false);
      guard->deleteLater();
    });
  });
}
