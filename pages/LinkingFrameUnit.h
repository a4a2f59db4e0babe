#pragma once
// The linking pane without a window: the links of one owner record to the
// records of one class, shown as a list (view) or as a check list of
// candidates (edit), and written back on save. The window half is
// pages/ui/LinkingFrameUnitUi (TLinkingFrame).
//
// Saving in two steps. A page asks prepareLinkTargets before it takes the
// data-folder lock (the question whether the links go to the mother and
// daughter records is a dialog, and no dialog runs under the lock); then,
// under the lock, saveLinks writes every target. Refusals by other
// workstations are collected while the lock is held and shown by
// reportRefusals once the page has released it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/ItemListUnit.h"
#include "shell/PageFramesUnit.h"

class TMiniDB;

// The phrase table of the pane ("LinkingFrame").
std::string linkingPhrase(int32_t number);

// The caption with the link bullet " •" exactly when hasLinks: a bullet at
// the end (a caption of at least two characters ending in U+2022) is cut off
// with the character before it first.
std::string captionWithBullet(const std::string &caption, bool hasLinks);

// Ticks every entry whose "k603" (lock number) equals a trimmed, non-empty
// line of the text (case-sensitive); nothing is unticked. The number ticked.
int32_t tickByLockNumbers(TListEntries &entries, const std::string &text);

class TLinkingCore {
 public:
  TLinkingCore();
  virtual ~TLinkingCore() = default;

  int64_t linkOwner = 0;
  int64_t linkFilter = 0;
  uint8_t linkClass = 0;
  std::unique_ptr<TItemList> linkedItems;
  bool oneWay = false;
  bool withBuildingFilter = false;
  bool withTabBullet = true;
  // The text of a linked record in view mode; none: the cached description.
  // Only the linked records are described.
  std::function<std::string(int64_t id)> describe;

  void setOwnerRecord(int64_t owner, int64_t filter) {
    linkOwner = owner;
    linkFilter = filter;
  }
  // Loads and shows the owner's links (view mode).
  void showLinks();
  // Loads the links (plus the extra id when not 0) and fills the candidates.
  void beginEditLinks(int64_t extraId);
  // The check list: ticked links first, then the other active records of the
  // class (the owner left out; only the locking system linkFilter and the
  // chosen building when set), matched against the search text.
  void fillCandidates();
  // The ticks taken into linkedItems.
  void takeOverTicks();

  // Whether the owner's links must go to its mother and daughters as well:
  // asks when there is more than one target and the check list shows.
  // Called before the lock; saveLinks asks itself when it was not called.
  void prepareLinkTargets(int64_t recordId);
  // Writes the ticked candidates as links of every target. False when the
  // record id is 0 or any target was refused (the others stay written);
  // true without writing when the check list is not showing.
  bool saveLinks(int64_t recordId, uint8_t recordClass);
  // Shows the refusals collected under the lock.
  void reportRefusals();
  // Empties the links and both lists, back to view mode.
  void clearLists();
  // The caption of the pane's tab reflects whether links exist.
  void setTabBullet(bool hasLinks);

  bool checkListShowing() const { return checkListShown_; }

 protected:
  // What the window half shows.
  virtual void showLinkedEntries(TListEntries entries) = 0;
  virtual void showCandidateEntries(const TListEntries &entries) = 0;
  // The candidates with their ticks as the person left them.
  virtual TListEntries candidateEntries() const = 0;
  virtual std::string searchText() const = 0;
  virtual int64_t chosenBuilding() const = 0;
  virtual bool tabCaption(std::string &caption) const = 0;
  virtual void setTabCaption(const std::string &caption) = 0;
  // The window half's own show of the check list or the list.
  void markCheckListShown(bool shown) { checkListShown_ = shown; }

 private:
  bool checkListShown_ = false;
  bool targetsPrepared_ = false;
  int64_t preparedFor_ = 0;
  std::vector<int64_t> targets_;
  std::vector<std::string> refusals_;
  // The sort keys of showLinks, kept between calls.
  std::string keys_;
  std::string upperScratch_;
  std::vector<size_t> keyStarts_;
  std::vector<uint32_t> order_;
  void collectTargets(int64_t recordId, bool ask);
};
