// The rights dialog and the restrictions dialog store what they edit in the
// user record under the store's locks: another workstation reads it back, and
// a change the locks refuse is told and leaves the rights text, "saco" and the
// restriction fields as they were.

#include "data/UserAuthUnit.h"
#include "tests/tools/ToolsTestSupport.h"
#include "tools/AuthorisationsFormUnit.h"
#include "tools/DisallowFormUnit.h"

namespace {

class RightsStorageTest : public ToolsDataTest {
 protected:
  void SetUp() override {
    ToolsDataTest::SetUp();
    change([&](TMiniDB &db) {
      user = named(1, "Bert");
      north = named(2, "Nord");
      south = named(2, "Süd");
      db.setValue(user, "cnvb", std::to_string(south));
    });
  }
  void TearDown() override {
    setAuthorisationsDialog(nullptr);
    userAuth->restrictedBuildings->clear();
    userAuth->restrictedKeysystems->clear();
    ToolsDataTest::TearDown();
  }
  // The rights dialog answers OK with every right "Nein" and "saco" ticked.
  void answerAllNoWithSaco() {
    setAuthorisationsDialog([](TAuthorisationsState &state) {
      state.choices.fill(rightNo);
      state.onlyAssignedCabinets = true;
      return true;
    });
  }
  int64_t user = 0, north = 0, south = 0;
};

TEST_F(RightsStorageTest, SavedRightsAndRestrictionsAreReadBackByAnotherWorkstation) {
  answerAllNoWithSaco();
  std::string rights;
  ASSERT_TRUE(editUserAuthorisations(user, rights));
  TDisallowState state = loadRestrictions(user);
  ASSERT_TRUE(moveRestriction(state, state.buildings, true, 0));  // Nord hidden as well
  ASSERT_TRUE(saveRestrictions(state));
  TMiniDB *other = otherWorkstation();
  other->reloadDB();
  EXPECT_EQ(value(user, "saco", other), "y");
  EXPECT_EQ(value(user, "cnvb", other), std::to_string(south) + ";" + std::to_string(north));
  TUserAuthValues values{};
  ASSERT_TRUE(decodeUserRights(rights, values));
  for (const TDialogRight &right : dialogRights()) EXPECT_EQ(values[size_t(right.rightIndex)], rightNo) << right.label;
}

// Another workstation edits the user meanwhile: its record lock refuses both
// dialogs' changes.
TEST_F(RightsStorageTest, RefusedSaveIsToldAndChangesNothing) {
  TUserAuthValues before{};
  before.fill(rightYes);
  const std::string storedRights = encodeUserRights(before);
  asOther([&](TMiniDB &db) {
    int32_t token = 0;
    ASSERT_TRUE(db.lockDatabaseFile(nullptr, token));
    ASSERT_TRUE(db.lockRecordForEdit(user, false, token, false));
    db.unlockDatabaseFile(token);
  });
  hooks.entries.clear();
  answerAllNoWithSaco();
  std::string rights = storedRights;
  EXPECT_FALSE(editUserAuthorisations(user, rights));
  EXPECT_EQ(rights, storedRights) << "rights must not be taken while \"saco\" was not written";
  EXPECT_EQ(value(user, "saco"), "");
  EXPECT_TRUE(hooks.saw("other")) << "the refusal names the workstation";

  hooks.entries.clear();
  currentUserId = user;
  userAuth->restrictedBuildings->add(south);
  TDisallowState state = loadRestrictions(user);
  ASSERT_TRUE(moveRestriction(state, state.buildings, false, 0));  // Süd shown again
  EXPECT_FALSE(saveRestrictions(state));
  EXPECT_FALSE(state.appliedToCurrentUser);
  EXPECT_TRUE(state.changed) << "the dialog keeps its unsaved change";
  EXPECT_EQ(userAuth->restrictedBuildings->indexOf(south), 0);
  EXPECT_TRUE(hooks.saw("other")) << "the refusal names the workstation";
  currentUserId = 0;

  asOther([&](TMiniDB &db) { db.saveAndUnlockRecord(user); });
  EXPECT_EQ(value(user, "cnvb", ws2.get()), std::to_string(south));
  // Released, the rights are taken together with "saco".
  EXPECT_TRUE(editUserAuthorisations(user, rights));
  EXPECT_NE(rights, storedRights);
  EXPECT_EQ(value(user, "saco"), "y");
}

}  // namespace
