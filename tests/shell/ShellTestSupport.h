/*
 * Gives shell tests a complete surrounding made of plain objects. ShellTest builds the core first,
 * then installs the recording window, the tab row and the stub pages, and logs a user in; the
 * shell reaches these through global pointers and hooks, and the test reads back what they
 * recorded from public fields. Answers the shell would get from a user, such as a chosen file, are
 * set by the test beforehand. What was installed before is remembered and put back in TearDown, so
 * the order there matters as much as in SetUp.
 */
#pragma once
// Stand-ins for the main window and its pages, so the shell's services run
// on the application core without a window: pages that record what the
// shell asks of them, a tab row, and a window seam that counts its panels.

#include <map>
#include <string>
#include <vector>

#include "shell/PageFramesUnit.h"
#include "shell/UnitVT100Win.h"
#include "data/TimeBackUnit.h"
#include "tests/data/CoreDataFixture.h"

// The pages as the main window would create them, one stub per tab.
class TStubPages {
 public:
  // The common base's part of every record page.
  template <class Base>
  struct TMother : Base {
    // Zero means that no record is being edited; a test sets another value to play a page in edit
    // mode.
    int32_t state = 0;
    int64_t current = 0;
    int32_t refreshes = 0, cancels = 0;
    // Real lists instead of dummies, so that the shell's refill routines can fill them and a test
    // can compare the entries.
    TChoiceList ksCombo, ksFilter, buildingFilter;
    int32_t editState() const override { return state; }
    int64_t currentId() const override { return current; }
    void clearEditor() override { current = 0; }
    // While editing, the page refuses to move. With current 7 and state 1, asking for 9 returns
    // false and stays on 7, but asking for 7 returns true.
    bool selectItem(int64_t id) override {
      if (state == 0) current = id;
      return current == id;
    }
    // Unlike selectItem, this moves even in edit mode.
    void showItem(int64_t id) override { current = id; }
    void refreshList() override { ++refreshes; }
    void applyLanguage() override {}
    void leaveEditMode() override { state = 0; }
    void printItem(bool) override {}
    bool execCommandLetter(char) override { return false; }
    // Ends editing as leaveEditMode does, but is counted, so a test can tell a cancelled edit from
    // one that was merely left.
    void CancelBtnClick() override {
      ++cancels;
      state = 0;
    }
    TChoiceBox *keysystemCombo() override { return &ksCombo; }
    TChoiceBox *keysystemFilterCombo() override { return &ksFilter; }
    TChoiceBox *buildingFilterCombo() override { return &buildingFilter; }
  };
  struct TBuildings final : TMother<TFrameBuildingsPage> {
    void resetOnlyThisHouse() override {}
  };
  struct TDoors final : TMother<TFrameDoorsPage> {
    void FloorPlanBtnClick() override {}
    void handleKeyDown(int32_t &, int32_t) override {}
    bool floorPlanVisible() const override { return false; }
  };
  struct TCyls final : TMother<TFrameCylsPage> {
    void reshowCurrentCylinder() override {}
    void refreshLockingNames() override {}
    void defectCyls1Click() override {}
  };
  // Groups and cabinets need nothing beyond the common page calls, so one type serves both.
  struct TPlain final : TMother<TFrameMotherPage> {};
  struct TPersons final : TMother<TFramePersonsPage> {
    // Counts how often the shell passed on changed holder terms.
    int32_t termsApplied = 0;
    void reshowCurrentPerson() override {}
    // Null stands for no selected holding.
    TOwnerInfo *getSelectedHolding(bool) override { return nullptr; }
    bool holdingGridFocused() const override { return false; }
    void applyHolderTerms() override { ++termsApplied; }
    void applyViewSettings() override {}
    void updateLinkedFilesLabel() override {}
    void linkToOtherDatabase() override {}
    void releaseCache() override {}
    bool backToTransferShown() const override { return false; }
    void hideBackToTransferButton() override {}
    void startPickForTransfer() override {}
  };
  // The keys page has an interface of its own, with other names for editing, current record and
  // cancel, so it cannot use TMother and repeats the fields. Here a bool takes the place of the
  // numeric state.
  struct TKeys final : TFrameKeysPage {
    bool editing = false;
    int64_t current = 0;
    int32_t refreshes = 0, cancels = 0;
    TChoiceList ksCombo, ksFilter, buildingFilter;
    bool isEditing() const override { return editing; }
    int64_t currentKeyId() const override { return current; }
    void setViewMode(int32_t) override {}
    void refreshList() override { ++refreshes; }
    void reshowCurrentKey() override {}
    // Keeps the same rule as selectItem of the other pages: no change of record while editing, and
    // success only if the wanted key is the one shown.
    bool selectAndShowKey(int64_t id) override {
      if (!editing) current = id;
      return current == id;
    }
    int32_t gotoKeyHolderRow(int64_t, int64_t, const TOwnerInfo *, const std::string &, int32_t) override {
      return 1;
    }
    bool gotoKeyHolderByGuid(int64_t, const std::string &, int32_t) override { return true; }
    void clearEditor() override { current = 0; }
    TOwnerInfo *getSelectedHolding(bool) override { return nullptr; }
    bool holdingGridFocused() const override { return false; }
    void printKeyList(bool) override {}
    bool execCommandLetter(char) override { return false; }
    void newRecordOfClass(uint8_t) override {}
    bool mayDuplicate() const override { return true; }
    void applyViewSettings() override {}
    void refreshLockingNames() override {}
    void KeyCancelBtnClick() override {
      ++cancels;
      editing = false;
    }
    TChoiceBox *keysystemCombo() override { return &ksCombo; }
    TChoiceBox *keysystemFilterCombo() override { return &ksFilter; }
    TChoiceBox *buildingFilterCombo() override { return &buildingFilter; }
  };
  // Also outside TMother, and without combos. Its cancel call ends editing without being counted,
  // and showUser moves regardless of editing.
  struct TUsers final : TFrameUsersPage {
    bool editing = false;
    int64_t current = 0;
    int32_t refreshes = 0;
    bool isEditing() const override { return editing; }
    int64_t currentUserShown() const override { return current; }
    void showUser(int64_t id) override { current = id; }
    void refreshUserList() override { ++refreshes; }
    void clearEditor() override { current = 0; }
    void resetPage() override {}
    bool execCommandLetter(char) override { return false; }
    void UserCancelBtnClick() override { editing = false; }
    bool backToTransferShown() const override { return false; }
    void hideBackToTransferButton() override {}
  };

  TBuildings buildings;
  TDoors doors;
  TCyls cyls;
  TPlain groups, cabinets;
  TPersons persons;
  TKeys keys;
  TUsers users;

  // Puts every page into its variable (the destructors take them out).
  TStubPages() {
    // The page variables hold the addresses of these members, so the object has to stay where it
    // is for as long as the shell may use a page.
    setPageFrame(tabBuildings, &buildings);
    setPageFrame(tabDoors, &doors);
    setPageFrame(tabCylinders, &cyls);
    setPageFrame(tabGroups, &groups);
    setPageFrame(tabKeys, &keys);
    setPageFrame(tabCabinets, &cabinets);
    setPageFrame(tabPersons, &persons);
    setPageFrame(tabUsers, &users);
  }
};

// The tab row: visibility, the active tab and the previous one.
class TStubPageControl : public TPageControlAccess {
 public:
  int32_t active = 0;
  // Stands for no tab before the active one.
  int32_t previous = -1;
  bool enabled = true;
  std::vector<bool> visible = std::vector<bool>(kPageCount, true);
  std::map<int32_t, std::string> captions;
  // Holds refused requests as well, because showPage notes the call before it looks at visibility.
  std::vector<std::pair<int32_t, bool>> shown;  // showPage calls

  int32_t activeTab() const override { return active; }
  // A number outside the tab row counts as not visible, and the range is tested before the vector
  // is indexed.
  bool isTabVisible(int32_t tab) const override { return tab >= 0 && tab < kPageCount && visible[size_t(tab)]; }
  void setTabVisible(int32_t tab, bool on) override { visible[size_t(tab)] = on; }
  void setTabCaption(int32_t tab, const std::string &caption) override { captions[tab] = caption; }
  void setEnabled(bool on) override { enabled = on; }
  int32_t previousTab() const override { return previous; }

  // Installs the page hooks that act on this tab row, as the main window's:
  // showPage makes a hidden tab visible only when asked.
  TPageHooks installHooks() {
    TPageHooks hooks;
    // The hook keeps a pointer to this object, so the earlier hooks must be put back before the
    // tab row is destroyed.
    hooks.showPage = [this](int32_t tab, bool makeVisible) {
      shown.emplace_back(tab, makeVisible);
      if (!visible[size_t(tab)]) {
        // A hidden tab stays hidden and the active tab stays as it was; only the entry in shown
        // tells of the request.
        if (!makeVisible) return;
        visible[size_t(tab)] = true;
      }
      // The help tab never becomes the previous one. Going from doors to help and on to keys
      // leaves doors as previous.
      if (active != tabHelp) previous = active;
      active = tab;
    };
    // Hands back the hooks that were replaced, for the caller to restore.
    return installPageHooks(hooks);
  }
};

// Stands in for the main window's services: each call leaves a trace in a field, and the two file
// choosers return answers prepared by the test.
class TRecordingShellWindow : public TShellWindow {
 public:
  int32_t panels = 0;       // main wait panels on the window now
  int32_t panelsShown = 0;  // ever shown
  // Goes up at the start of a wait and down at its end, so anything but zero afterwards shows an
  // unmatched pair.
  int32_t waitsOn = 0;      // panels on other windows now
  std::string lastPanelText;
  // An empty answer plays a user who cancels the dialog.
  std::string exportAnswer, openAnswer;
  // Documents and web links land in opened; explored collects both folders and single files.
  std::vector<std::string> opened, explored;
  std::string title;
  int32_t beeps = 0;
  bool terminated = false;

  void showMainWaitPanel(const std::string &text) override {
    // Set to 1 instead of counted up, since the window has a single main panel however often it is
    // asked for; panelsShown does the counting.
    panels = 1;
    ++panelsShown;
    lastPanelText = text;
  }
  void hideMainWaitPanel() override { panels = 0; }
  void beginWaitOn(TWindowHandle, const std::string &) override { ++waitsOn; }
  void endWaitOn(TWindowHandle) override { --waitsOn; }
  void beep() override { ++beeps; }
  void setApplicationTitle(const std::string &text) override { title = text; }
  std::string chooseExportFile(const std::string &) override { return exportAnswer; }
  std::string chooseOpenFile(const std::string &, const std::string &, const std::string &) override {
    return openAnswer;
  }
  void exploreFolder(const std::string &folder) override { explored.push_back(folder); }
  void showFileInExplorer(const std::string &file) override { explored.push_back(file); }
  bool openDocument(const std::string &target) override {
    opened.push_back(target);
    return true;
  }
  // Only noted, so the test goes on and can check that the program would have ended.
  void terminateApplication() override { terminated = true; }
};

// The application core on a fresh data folder with the shell's seams
// installed: stub pages, a tab row and a recording window seam. A user is
// logged in with every right.
class ShellTest : public CoreDataTest {
 protected:
  void SetUp() override {
    CoreDataTest::SetUp();
    updateCoreLanguageTexts();  // the terms and class names, as the program has them
    startUpUnitVT100Win();
    previousWindow_ = setShellWindow(&window);
    previousHooks_ = tabs.installHooks();
    pageControl = &tabs;
    // Created once the window and the tab row are in place; the constructor registers each page
    // with the shell.
    pages = std::make_unique<TStubPages>();
    userAuth->setAll(rightYes);
    // Needs the database of the base fixture, because the login creates a user record.
    loginUser("Anna");
  }
  void TearDown() override {
    // The pages go first, as their destructors take them out of the page variables. The hooks and
    // the window follow, and the core is torn down last because the steps before it still use its
    // globals.
    pages.reset();
    pageControl = nullptr;
    installPageHooks(previousHooks_);
    setShellWindow(previousWindow_);
    finishUnitVT100Win();
    // These globals outlive the fixture; a sandbox or time travel switched on by one test would
    // otherwise change the next.
    loggedIn = false;
    sandboxActive = false;
    timeTravelActive = false;
    sharedItemList->clear();
    CoreDataTest::TearDown();
  }

  // A user record, logged in.
  int64_t loginUser(const std::string &name) {
    const int64_t id = make(1, {{"n", name}});
    currentUserId = id;
    currentUserName = name;
    loggedIn = true;
    return id;
  }

  // Plain members, so they exist before SetUp installs their addresses and until after TearDown
  // has removed them.
  TStubPageControl tabs;
  TRecordingShellWindow window;
  std::unique_ptr<TStubPages> pages;

 private:
  TShellWindow *previousWindow_ = nullptr;
  TPageHooks previousHooks_;
};
