/*
 * Keeps the process-wide page pointers and passes page area requests on to installed hooks.
 * setPageFrame checks a page against its tab's interface, then records it twice: in the typed
 * variable that services use and as a plain TPage pointer. When a page is destroyed, ~TPage finds
 * it by the plain pointer and clears both records.
 */
#include "shell/PageFramesUnit.h"

#include <array>

#include <utility>

TFrameLoginPage *FrameLogin = nullptr;
TFrameBuildingsPage *FrameBuildings2 = nullptr;
TFrameDoorsPage *FrameDoors2 = nullptr;
TFrameCylsPage *FrameCyls = nullptr;
TFrameGroupsPage *FrameGroups = nullptr;
TFrameKeysPage *FrameKeys = nullptr;
TFrameCabinetPage *FrameCabinet = nullptr;
TFramePersonsPage *FramePersons = nullptr;
TFrameTransferPage *FrameTransfer = nullptr;
TFrameLimitsPage *FrameLimits = nullptr;
TFrameHistoryPage *FrameHistory = nullptr;
TFrameUsersPage *FrameUsers = nullptr;
TPage *FrameHelp = nullptr;

TPageControlAccess *pageControl = nullptr;
THandoverServices *handoverServices = nullptr;
bool (*showStampedKeysHook)(int64_t keyId) = nullptr;

namespace {

// The members start empty, and calling an empty std::function throws, so each forwarding function
// below tests its hook first.
TPageHooks pageHooks;

// Stores the page in the variable when it has the variable's interface.
template <class T>
bool assignPage(T *&variable, TPage *page) {
  // A null page casts to null and clears the variable; a page of the wrong type leaves it
  // untouched. The cast must be dynamic because several page interfaces derive virtually from
  // TFrameMotherPage, which static_cast cannot go down through.
  T *typed = dynamic_cast<T *>(page);
  if (page && !typed) return false;
  variable = typed;
  return true;
}

}  // namespace

TPage::~TPage() { forgetPageFrame(this); }

namespace {
// Each tab's page as it was put in. A page that goes compares itself with
// these, never with the typed variables: converting those to TPage while the
// page is half destroyed would read its virtual-base offsets from a vtable
// that no longer belongs to it.
std::array<TPage *, kPageCount> registeredPages{};

bool assignPageOfTab(int32_t tab, TPage *page) {
  switch (tab) {
    case tabLogin: return assignPage(FrameLogin, page);
    case tabBuildings: return assignPage(FrameBuildings2, page);
    case tabDoors: return assignPage(FrameDoors2, page);
    case tabCylinders: return assignPage(FrameCyls, page);
    // Groups and cabinets use TFrameMotherPage itself, so the check here accepts any record page.
    case tabGroups: return assignPage(FrameGroups, page);
    case tabKeys: return assignPage(FrameKeys, page);
    case tabCabinets: return assignPage(FrameCabinet, page);
    case tabPersons: return assignPage(FramePersons, page);
    case tabTransfer: return assignPage(FrameTransfer, page);
    case tabDeadlines: return assignPage(FrameLimits, page);
    case tabHistory: return assignPage(FrameHistory, page);
    case tabUsers: return assignPage(FrameUsers, page);
    case tabHelp: FrameHelp = page; return true;
    default: return false;
  }
}
}  // namespace

bool setPageFrame(int32_t tab, TPage *page) {
  // This check also guards the array index below: a tab such as -1 or kAllPages ends in the
  // default case and returns before the store.
  if (!assignPageOfTab(tab, page)) return false;
  registeredPages[static_cast<size_t>(tab)] = page;
  return true;
}

// A new tab needs its case both here and in assignPageOfTab, and kPageCount has to cover it.
TPage *pageFrameOfTab(int32_t tab) {
  switch (tab) {
    case tabLogin: return FrameLogin;
    case tabBuildings: return FrameBuildings2;
    case tabDoors: return FrameDoors2;
    case tabCylinders: return FrameCyls;
    case tabGroups: return FrameGroups;
    case tabKeys: return FrameKeys;
    case tabCabinets: return FrameCabinet;
    case tabPersons: return FramePersons;
    case tabTransfer: return FrameTransfer;
    case tabDeadlines: return FrameLimits;
    case tabHistory: return FrameHistory;
    case tabUsers: return FrameUsers;
    case tabHelp: return FrameHelp;
    default: return nullptr;
  }
}

void forgetPageFrame(TPage *page) {
  // Null would match every empty tab. The loop runs through all tabs because nothing stops a page
  // from being registered under more than one.
  if (!page) return;
  for (int32_t tab = 0; tab < kPageCount; ++tab)
    if (registeredPages[static_cast<size_t>(tab)] == page) setPageFrame(tab, nullptr);
}

// Without a hook the tab's variable stays null, so callers still have to test it afterwards.
void createPageFrame(int32_t tab) {
  if (pageHooks.createPageFrame) pageHooks.createPageFrame(tab);
}

void showPage(int32_t tab, bool makeVisible) {
  if (pageHooks.showPage) pageHooks.showPage(tab, makeVisible);
}

void showPageArea(bool visible) {
  if (pageHooks.showPageArea) pageHooks.showPageArea(visible);
}

// Replaces all three hooks at once, including with empty ones; passing the returned set back in
// restores the former state.
TPageHooks installPageHooks(TPageHooks hooks) { return std::exchange(pageHooks, std::move(hooks)); }

// An index of -1 (nothing selected) gives '', so itemText(itemIndex()) needs no check by the
// caller. The sign is tested before the conversion to size_t, which would turn -1 into a huge
// index.
std::string TChoiceList::itemText(int32_t index) const {
  return index >= 0 && index < count() ? entries[size_t(index)].text : std::string();
}

int64_t TChoiceList::itemId(int32_t index) const {
  return index >= 0 && index < count() ? entries[size_t(index)].id : 0;
}
