// The data-folder lock. See AccessProtectUnit.h for why it is an
// open-file-description lock on a file that is never deleted; in short:
//  - a crashed holder's lock ends with its process, so nothing here ever
//    deletes the lock file "because it looks stale" (that would let a second
//    holder in next to a slow first one);
//  - the lock belongs to our one open file description, so no other
//    descriptor of the file opened anywhere in the program can drop it;
//  - within the process the lock is re-entrant through tokens, and there is
//    exactly one object per path, so two users of one database in one process
//    never wait for each other.

#include "data/AccessProtectUnit.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <cerrno>
#include <memory>

#include "base/BasicsUnit.h"
#include "base/ErrorUnit.h"
#include "base/FileCtrl2.h"
#include "base/UiHooks.h"
#include "data/ItemLockUnit.h"
#include "data/MiniDBUnit.h"

namespace {

constexpr int kTries = 10;
constexpr int kPauseMs = 300;

// Lives for the whole run (never destroyed, so objects that outlive static
// destruction, such as the default object, stay reachable).
std::vector<TAccessProtection *> &allObjects() {
  static auto *list = new std::vector<TAccessProtection *>();
  return *list;
}

TAccessProtection *defaultObject = nullptr;
int32_t lastToken = 0;

int32_t newToken(TAccessProtection *object) {
  if (lastToken >= 2147483647 || lastToken < 0)
    lastToken = 1;
  else
    ++lastToken;
  object->tokens.push_back(lastToken);
  return lastToken;
}

int64_t monotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

uint32_t randomUint32() {
  static std::random_device device;
  return device();
}

void ensureDefault() {
  if (defaultObject) return;
  // The object without path made at program start.
  defaultObject = new TAccessProtection();
  defaultObject->refCount = 1;
}

}  // namespace

bool accessProtectionPollingWait = false;

TAccessProtection::TAccessProtection() { allObjects().push_back(this); }

TAccessProtection::~TAccessProtection() {
  auto &list = allObjects();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  tokens.clear();
  closeFile();
  if (defaultObject == this) defaultObject = nullptr;
}

void TAccessProtection::closeFile() {
  file_.close();
  handle = -1;
  held = false;
  holdId = 0;
}

bool TAccessProtection::Start(TAccessProtection *object, void *waitForm, int32_t &token) {
  return Start(object, waitForm, token, false);
}

bool TAccessProtection::Start(TAccessProtection *object, void *waitForm, int32_t &token, bool quiet) {
  token = 0;
  if (!object) {
    uiHooks().showMessage(TMsgKind::Custom, "", "TAccessProtection=nil");
    return false;
  }
  if (object->held) {
    token = newToken(object);
    return true;
  }
  if (object->path.empty()) return object->resultWithoutPath;

  // A waiter gives up only when the same holder keeps the lock this long
  // (nine pauses of the ten tries); while holders change it waits on.
  const int64_t sameHolderLimitMs = int64_t(kTries - 1) * kPauseMs;
  bool result = false;
  bool waitShown = false;
  TFsError err;
  int failedTries = 0;
  uint32_t seenHolder = 0;
  int64_t seenSinceMs = 0;
  bool seenAny = false;
  std::string holderName;
  object->lastHolder.clear();
  for (int attempt = 1;; ++attempt) {
    if (attempt > 1) {
      if (attempt == 2 && waitForm) {
        uiHooks().beginWait("", false);
        waitShown = true;
      }
      // A lock file left by a crashed holder is not deleted here: its lock
      // ended with that process, and the next try simply gets it.
      uiHooks().processMessages();
      if (accessProtectionPollingWait) pauseMs(kPauseMs);
      // An event handled meanwhile may have taken the lock in this process.
      if (object->held) {
        token = newToken(object);
        result = true;
        break;
      }
    }
    err.clear();
    TFsLockResult r = fsLockError;
    if (object->file_.state() != TFsLockFile::lsClosed || object->file_.open(object->path, &err)) {
      // The first try only asks; the later ones wait on the lock itself, in
      // turn with the other workstations (see TFsLockFile::lockInTurn).
      r = accessProtectionPollingWait ? object->file_.tryLock(true, &err)
                                      : object->file_.lockInTurn(attempt == 1 ? 0 : kPauseMs, &err);
    }
    if (r == fsLocked) {
      object->handle = object->file_.fd();
      object->held = true;
      static uint64_t lastHoldId = 0;
      object->holdId = ++lastHoldId;
      token = newToken(object);
      result = true;
      if (!accessProtectionPollingWait) {
        // A number of its own for every hold: waiters tell holds apart by
        // it. One number per object would be shared by every copy of this
        // program made after it used the lock (forked), and their turns
        // would look like one holder that keeps the lock.
        object->slot_ = 0;
        while (object->slot_ == 0) object->slot_ = randomUint32() % kFsHolderSlots;
        object->file_.markHolder(object->slot_, getLockIdentity(), nullptr);
      }
      break;
    }
    if (r == fsLockError || accessProtectionPollingWait) {
      // Failed: close, so that a folder that comes back (a network share) is
      // opened anew on the next try. Busy: the place in turn is kept.
      object->file_.close();
      if (++failedTries >= kTries) break;
      continue;
    }
    // Busy: who holds it now? A new holder means the line moves.
    const uint32_t holder = object->file_.holderSlot();
    const int64_t now = monotonicMs();
    if (!seenAny || holder != seenHolder) {
      seenAny = true;
      seenHolder = holder;
      seenSinceMs = now;
    } else if (now - seenSinceMs >= sameHolderLimitMs) {
      holderName = holder != 0 ? object->file_.holderName() : std::string();
      break;
    }
  }
  if (!result) {
    object->file_.close();
    object->lastHolder = holderName.empty() ? std::string() : lockIdentityForDisplay(holderName);
    TStatusMsgList::addStatus(globalStatusList, 4, rCannotCreateFile, "TAccessProtection.Start()",
                              err.failed() ? err.text() : object->lastHolder, object->path);
    if (!quiet) {
      std::string text = "Cannot write file\r" + object->path;
      if (!object->lastHolder.empty()) {
        std::string named;
        getMultiItemsDBTextWith(named, 9, object->lastHolder);
        text += "\r\r" + named;
      }
      uiHooks().showMessage(TMsgKind::Custom, "", text);
    }
  }
  if (waitShown) uiHooks().endWait();
  return result;
}

void TAccessProtection::Stop(TAccessProtection *object, int32_t token) {
  if (!object || token < 0) return;
  auto it = std::find(object->tokens.begin(), object->tokens.end(), token);
  if (it == object->tokens.end()) return;
  object->tokens.erase(it);
  if (object->tokens.empty()) object->closeFile();
}

TAccessProtection *defaultAccessProtection() {
  ensureDefault();
  return defaultObject;
}

void setDefaultAccessProtection(TAccessProtection *object) {
  ensureDefault();
  if (object == defaultObject) return;
  if (object && !isAccessProtection(object)) return;
  TAccessProtection *const old = defaultObject;
  if (object) {
    defaultObject = object;
    ++object->refCount;
  } else {
    defaultObject = nullptr;
    ensureDefault();
  }
  // The old default loses the reference it had for being the default. One
  // that is held right now stays: its holder gives the token back to it.
  --old->refCount;
  if (old->refCount <= 0 && old->tokens.empty()) delete old;
}

bool isAccessProtection(const TAccessProtection *object) {
  if (!object) return false;
  const auto &list = allObjects();
  return std::find(list.begin(), list.end(), object) != list.end();
}

void attachAccessProtection(const std::string &path, TAccessProtection *&object) {
  ensureDefault();
  if (object && isAccessProtection(object) && object->path == path) return;
  if (object) releaseAccessProtection(object);
  object = nullptr;
  for (TAccessProtection *candidate : allObjects()) {
    if (candidate->path == path) {
      object = candidate;
      break;
    }
  }
  if (object) {
    ++object->refCount;
    return;
  }
  object = new TAccessProtection();
  ++object->refCount;
  object->path = path;
  if (!object->path.empty() && defaultObject->path.empty()) {
    // The object without path stays alive for anyone who still holds it; it
    // is simply no longer the default.
    defaultObject = object;
    ++object->refCount;
  }
}

void releaseAccessProtection(TAccessProtection *&object) {
  if (!object || !isAccessProtection(object)) return;
  --object->refCount;
  if (object->refCount <= 0 && object != defaultObject) {
    delete object;
    object = nullptr;
  }
}
