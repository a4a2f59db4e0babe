#pragma once
// The record pages' logic on the shell fixture: a listing, a linking pane and
// a base-page view without windows, and another workstation that holds
// record locks (a line of its own in the data folder's lock file).

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "data/ItemLockUnit.h"
#include "data/MiniDBUnit.h"
#include "tests/support/FailureSweep.h"
#include "pages/FrameMotherUnit.h"
#include "pages/LinkingFrameUnit.h"
#include "pages/ListingFrameUnit.h"
#include "shell/UnitVT100Win.h"
#include "tests/shell/ShellTestSupport.h"

// A listing whose names are built by the shell's list builder.
class TTestListing : public TListingCore {
 public:
  TListingFilterState state;
  std::vector<int64_t> shown;  // ids in list order after the last fill that landed
  std::string search;
  int32_t fills = 0;

 protected:
  void readFilterState(TListingFilterState &out) override { out = state; }
  void showCandidates(const TItemList &candidates, int64_t keysystemFilter, const int32_t *counter) override {
    auto names = buildRecordNameList(kind1, &candidates, search, false, searchWholeLine, 0, keysystemFilter, counter,
                                     nullptr);
    if (!names) return;
    ++fills;
    shown.clear();
    for (const TListEntry &entry : *names) shown.push_back(entry.id);
  }
};

class TTestLinking : public TLinkingCore {
 public:
  TListEntries linked, candidates;
  std::string search;
  int64_t building = 0;
  std::string caption = "Türen";
  bool onTab = true;

  void showCheckList() { markCheckListShown(true); }
  void tick(int64_t id, bool on) {
    for (TListEntry &entry : candidates)
      if (entry.id == id) entry.checked = on;
  }
  std::vector<int64_t> linkedIds() const {
    std::vector<int64_t> out;
    for (const TListEntry &entry : linked) out.push_back(entry.id);
    return out;
  }

 protected:
  void showLinkedEntries(TListEntries entries) override { linked = std::move(entries); }
  void showCandidateEntries(const TListEntries &entries) override { candidates = entries; }
  TListEntries candidateEntries() const override { return candidates; }
  std::string searchText() const override { return search; }
  int64_t chosenBuilding() const override { return building; }
  bool tabCaption(std::string &out) const override {
    out = caption;
    return onTab;
  }
  void setTabCaption(const std::string &text) override { caption = text; }
};

class TTestMotherView : public TMotherView {
 public:
  TTestListing list;
  int64_t selected = 0;
  bool buttonsUsable = true;
  int32_t focused = 0;
  TListingCore *listing() override { return &list; }
  bool commandButtonUsable(char) const override { return buttonsUsable; }
  std::vector<int64_t> listedIdsOfView() const override { return list.shown; }
  int64_t selectedIdOfView() const override { return selected; }
  void selectIdInView(int64_t id) override { selected = id; }
  void focusList() override { ++focused; }
};

// The logic of the pages on the shell fixture: the stub pages are taken
// away so that real pages can stand in their tabs.
class PagesTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    pages.reset();
  }
  void TearDown() override {
    releaseElsewhere();
    ShellTest::TearDown();
  }

  // Another workstation ("Bert@PC2") holds the record locks of the ids; its
  // program runs.
  void lockElsewhere(std::initializer_list<int64_t> ids) {
    std::string items;
    for (int64_t id : ids) items += (items.empty() ? "" : ",") + std::to_string(id);
    std::ofstream(DB->itemsLock->lockPath, std::ios::app) << "Bert@PC2=" << items << "\r\n";
    ASSERT_TRUE(elsewhereRuns.hold(DB->itemsLock->lockPath, "Bert@PC2"));
    elsewhere = true;
  }
  void releaseElsewhere() {
    if (!elsewhere || !DB || !DB->itemsLock) return;
    std::ifstream in(DB->itemsLock->lockPath);
    std::string line, kept;
    while (std::getline(in, line))
      if (line.rfind("Bert@PC2=", 0) != 0) kept += line + "\n";
    in.close();
    std::ofstream(DB->itemsLock->lockPath, std::ios::trunc) << kept;
    elsewhere = false;
    elsewhereRuns.release();
  }
  // How often this process holds the record's edit lock.
  int32_t heldCount(int64_t id) const { return DB->itemsLock->heldCount(std::to_string(id)); }
  // The action journal's lines of this year with the action.
  bool elsewhere = false;
  TLockPresence elsewhereRuns;
};

#include "data/HistoryUnit.h"
#include "data/LogFilesUnit.h"

// The actions ("a") of the journal lines of a record, in order.
inline std::vector<std::string> journalActions(uint8_t recordClass, int64_t id) {
  if (actionJournal().files()) actionJournal().files()->flushAll(true, false);
  TQStringList lines;
  readActionJournalAllYears(recordClass, id, &lines);
  std::vector<std::string> out;
  for (int32_t i = 0; i < lines.Count(); ++i) out.push_back(journalLineValue(lines.Strings(i), "a"));
  return out;
}
// The value of the item in the journal lines of a record, in order.
inline std::vector<std::string> journalValues(uint8_t recordClass, int64_t id, const std::string &item) {
  if (actionJournal().files()) actionJournal().files()->flushAll(true, false);
  TQStringList lines;
  readActionJournalAllYears(recordClass, id, &lines);
  std::vector<std::string> out;
  for (int32_t i = 0; i < lines.Count(); ++i) out.push_back(journalLineValue(lines.Strings(i), item));
  return out;
}
