#pragma once
// The keys page's logic on a data folder with a key in a cabinet, a person,
// a bunch and a clerk (the handover fixture), and a window stand-in that
// records what the page asked of it.

#include <memory>
#include <string>
#include <vector>

#include "pages/FrameKeysUnit.h"
#include "tests/handover/HandoverTestSupport.h"

class TFakeKeysView : public TKeysView {
 public:
  std::vector<int64_t> list;
  std::string search;
  bool linksSaved = true;
  int32_t linkSaves = 0;
  int64_t doorLinked = 0;

  // The tests type into the core's editor directly.
  void readEditor(TKeyEditorValues &) override {}
  void showEditor(const TKeyEditorValues &) override {}
  void showState() override {}
  void showHolders() override {}
  void refillCabinetChoices() override {}
  void refillList() override {}
  bool listHas(int64_t id) const override {
    for (int64_t v : list)
      if (v == id) return true;
    return false;
  }
  std::string listSearchText() const override { return search; }
  void clearListSearch() override { search.clear(); }
  void selectInList(int64_t) override {}
  std::vector<int64_t> listedIds() const override { return list; }
  void prepareLinkTargets(int64_t, bool) override {}
  bool saveLinkFrames(int64_t, bool) override {
    ++linkSaves;
    return linksSaved;
  }
  void reportLinkRefusals() override {}
  void startDoorLink(int64_t door) override { doorLinked = door; }
  void focusName() override {}
  void focusList() override {}
  void focusHolders() override {}
};

class KeysPageTest : public HandoverTest {
 protected:
  void SetUp() override {
    HandoverTest::SetUp();
    updateCoreLanguageTexts();  // the key-type abbreviations
    page = std::make_unique<TFrameKeysCore>();
    page->view = &view;
  }
  void TearDown() override {
    page.reset();
    HandoverTest::TearDown();
  }
  // A locking-system code set on a record.
  void setKs(int64_t id, int64_t code) {
    change([&] { DB->setKeysystemCode(id, code); });
  }
  // Another workstation holds the record's edit lock.
  TMiniDB *lockElsewhere(int64_t id) {
    TMiniDB *other = ws2 ? ws2.get() : otherWorkstation();
    int32_t token = 0;
    EXPECT_TRUE(other->lockDatabaseFile(nullptr, token));
    other->reloadDB();
    EXPECT_TRUE(other->lockRecordForEdit(id, false, token, false));
    other->unlockDatabaseFile(token);
    return other;
  }
  void releaseElsewhere(int64_t id) {
    int32_t token = 0;
    ASSERT_TRUE(ws2->lockDatabaseFile(nullptr, token));
    ws2->saveAndUnlockRecord(id);
    ws2->unlockDatabaseFile(token);
  }
  // Whether another workstation could take the record's edit lock now.
  bool freeElsewhere(int64_t id) {
    TMiniDB *other = ws2 ? ws2.get() : otherWorkstation();
    int32_t token = 0;
    if (!other->lockDatabaseFile(nullptr, token)) return false;
    other->reloadDB();
    const bool granted = other->lockRecordForEdit(id, false, token, false);
    if (granted) {
      other->saveAndUnlockRecord(id);
      other->unlockDatabaseFile(token);
    }
    return granted;
  }
  // The last journal line of the record with the action, as items.
  std::vector<std::pair<std::string, std::string>> lastLine(uint8_t cls, int64_t id, const std::string &action) {
    auto lines = journal(cls, id);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
      if (item(*it, "a") == action) return *it;
    return {};
  }
  // A new key saved through the page with name and total.
  int64_t saveNewKey(const std::string &name, const std::string &total, int64_t ks = 0) {
    EXPECT_TRUE(page->newKey(4, name, ks, 0));
    page->editor.total = total;
    EXPECT_TRUE(page->KeySaveBtnClick()) << name;
    return currentKeyId;
  }

  TFakeKeysView view;
  std::unique_ptr<TFrameKeysCore> page;
};
