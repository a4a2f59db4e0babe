/*
 * Subscribes to the login manager's sleep signal over D-Bus and holds a file descriptor that
 * delays the sleep. The constructor subscribes first and then takes the lock; from there each
 * signal either runs the handler and drops the lock, or takes it again after the wake-up.
 */
#include "platform/qt/SleepWatcher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace {
const char *const kService = "org.freedesktop.login1";
const char *const kPath = "/org/freedesktop/login1";
const char *const kInterface = "org.freedesktop.login1.Manager";
}  // namespace

TSleepWatcher::TSleepWatcher(std::function<void()> beforeSleep, QObject *parent)
    : QObject(parent), beforeSleep_(std::move(beforeSleep)) {
  QDBusConnection bus = QDBusConnection::systemBus();
  // Returning here leaves active_ false, so no lock is taken, neither now nor in prepareForSleep,
  // and the destructor has nothing to disconnect.
  if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kService)) return;
  // The slot is looked up by its text at run time: renaming prepareForSleep or changing its
  // parameter must be repeated here and in the destructor.
  active_ = bus.connect(kService, kPath, kInterface, "PrepareForSleep", this, SLOT(prepareForSleep(bool)));
  if (active_) takeDelayLock();
}

TSleepWatcher::~TSleepWatcher() {
  if (active_)
    QDBusConnection::systemBus().disconnect(kService, kPath, kInterface, "PrepareForSleep", this,
                                            SLOT(prepareForSleep(bool)));
}

void TSleepWatcher::takeDelayLock() {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Inhibit");
  call << QString("sleep") << QString("Vaultra") << QString("Logging out before the computer sleeps")
       << QString("delay");
  // Blocks the calling thread for up to two seconds. Without a valid reply the watcher stays
  // active and the handler still runs, but nothing holds the sleep back for it.
  QDBusReply<QDBusUnixFileDescriptor> reply = QDBusConnection::systemBus().call(call, QDBus::Block, 2000);
  if (reply.isValid()) lock_ = reply.value();
}

void TSleepWatcher::prepareForSleep(bool start) {
  if (start) {
    // The handler has to finish its work before it returns, since the lock is released right after
    // it.
    if (beforeSleep_) beforeSleep_();
    // Releasing the lock (the last copy of its descriptor) lets the sleep go on.
    lock_ = QDBusUnixFileDescriptor();
  } else if (active_ && !lock_.isValid()) {
    takeDelayLock();
  }
}
