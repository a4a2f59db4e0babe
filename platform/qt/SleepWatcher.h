#pragma once
// Tells the program that the computer is about to sleep, early enough to
// log out first.
//
// The login manager (systemd-logind) announces a suspend or hibernation with
// the signal PrepareForSleep(true) on the system bus, and waits for the
// programs that hold a "delay" inhibitor lock of kind "sleep" to release it
// (at most its InhibitDelayMaxSec). The watcher takes such a lock at start,
// and on the signal runs its handler, then releases the lock so that the
// sleep goes on; after the wake-up (PrepareForSleep(false)) it takes a new
// lock. Without a system bus or login manager it stays inactive.

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <functional>

class TSleepWatcher : public QObject {
  Q_OBJECT
 public:
  explicit TSleepWatcher(std::function<void()> beforeSleep, QObject *parent = nullptr);
  ~TSleepWatcher() override;

  // Whether the signal is watched (a system bus with the login manager).
  bool isActive() const { return active_; }
  // Whether a delay lock is held now.
  bool holdsDelayLock() const { return lock_.isValid(); }

 public slots:
  // The signal's handler; tests call it directly.
  void prepareForSleep(bool start);

 private:
  void takeDelayLock();
  std::function<void()> beforeSleep_;
  QDBusUnixFileDescriptor lock_;
  bool active_ = false;
};
