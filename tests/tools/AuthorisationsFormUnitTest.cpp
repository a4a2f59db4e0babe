// The rights dialog and the view restrictions dialog without windows.

#include "data/KeysystemUnit.h"
#include "tests/data/CoreDataFixture.h"
#include "tools/AuthorisationsFormUnit.h"
#include "tools/DisallowFormUnit.h"

class AuthorisationsTest : public CoreDataTest {};

TEST_F(AuthorisationsTest, RowsAndRightIndexesAreOneTable) {
  // Row i shows right index i - 1; every right the dialog shows once.
  for (int32_t row = 1; row <= kDialogRightCount; ++row)
    EXPECT_EQ(dialogRowOfRight(dialogRights()[size_t(row - 1)].rightIndex), row);
  EXPECT_EQ(dialogRowOfRight(rightManageUsers), 5);
  EXPECT_EQ(dialogRowOfRight(rightOtherHandover), 0);
}

TEST_F(AuthorisationsTest, ChoicesOfStoredTexts) {
  // No user has rights yet: every right opens on "Ja".
  TRightChoices all = rightChoicesOfText("", false);
  for (int32_t code : all) EXPECT_EQ(code, rightYes);
  // A stored code 3 on "Personen": three choices, the third selected.
  TUserAuthValues values{};
  values.fill(rightNo);
  values[rightChangePersons] = rightOwnCabinets;
  values[rightOtherHandover] = rightYes;
  const std::string text = encodeUserRights(values);
  TRightChoices choices = rightChoicesOfText(text, true);
  EXPECT_EQ(choices[0], rightOwnCabinets);
  EXPECT_EQ(choiceTextsOf(1, rightOwnCabinets).size(), 3u);
  EXPECT_EQ(choiceTextsOf(1, rightNo).size(), 2u);
  EXPECT_EQ(choiceTextsOf(2, rightNo).size(), 3u);  // keys have the cabinet choice
  // A text that does not unseal: refused at the login, "Nein" everywhere.
  for (int32_t code : rightChoicesOfText("garbage", true)) EXPECT_EQ(code, rightNo);
  // Built back: the twelve codes, the thirteenth kept from the stored text.
  choices.fill(rightNo);
  TUserAuthValues back{};
  ASSERT_TRUE(decodeUserRights(rightsTextOfChoices(choices, text), back));
  for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(back[size_t(i)], rightNo);
  EXPECT_EQ(back[rightOtherHandover], rightYes);
}

TEST_F(AuthorisationsTest, TheDialogShowsTheRightsAsTheLoginReadsThem) {
  // Another user holds every right, so the login grants nobody a right
  // for want of a holder.
  TUserAuthValues all{};
  all.fill(rightYes);
  make(1, {{"n", "Chef"}, {"rg", encodeUserRights(all)}});
  TUserAuthValues some{};
  some[rightChangePersons] = rightNo;
  some[rightChangeKeys] = rightOwnCabinets;
  some[rightIssueKeys] = rightYes;  // the rest never set
  struct Case {
    const char *name;
    std::string rg;
  } cases[] = {{"never set", ""}, {"some set", encodeUserRights(some)}, {"does not unseal", "garbage"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t user = make(1, {{"n", std::string("Neu ") + c.name}});
    if (!c.rg.empty()) DB->setValue(user, "rg", c.rg);
    TUserAuth login;
    fillUserAuthAtLogin(&login, user);
    const TAuthorisationsState shown = loadAuthorisations(user, c.rg);
    for (const TDialogRight &right : dialogRights()) {
      const int32_t choice = shown.choices[size_t(dialogRowOfRight(right.rightIndex) - 1)];
      EXPECT_NE(choice, 0) << right.label << ": no blank box";
      EXPECT_EQ(choice == rightNo, login.values[size_t(right.rightIndex)] < rightYes) << right.label;
    }
  }
}

TEST_F(AuthorisationsTest, DialogOkWritesSacoCancelChangesNothing) {
  const int64_t user = make(1, {{"n", "Bert"}});
  std::string rights;
  EXPECT_FALSE(editUserAuthorisations(user, rights));  // no dialog installed
  setAuthorisationsDialog([](TAuthorisationsState &state) {
    state.choices.fill(rightNo);
    state.onlyAssignedCabinets = true;
    return true;
  });
  ASSERT_TRUE(editUserAuthorisations(user, rights));
  std::string saco;
  DB->getValue(saco, user, "saco");
  EXPECT_EQ(saco, "y");
  TUserAuthValues values{};
  ASSERT_TRUE(decodeUserRights(rights, values));
  EXPECT_EQ(values[rightManageUsers], rightNo);
  setAuthorisationsDialog([](TAuthorisationsState &state) {
    state.onlyAssignedCabinets = false;
    return false;
  });
  const std::string before = rights;
  EXPECT_FALSE(editUserAuthorisations(user, rights));
  EXPECT_EQ(rights, before);
  DB->getValue(saco, user, "saco");
  EXPECT_EQ(saco, "y");
  setAuthorisationsDialog(nullptr);
}

TEST_F(AuthorisationsTest, RestrictionsLoadMoveAndSave) {
  keysystemNames[1] = "Anlage 1";
  keysystemNames[2] = "Anlage 2";
  const int64_t north = make(2, {{"n", "Nord"}}), south = make(2, {{"n", "Süd"}});
  const int64_t user = make(1, {{"n", "Bert"}, {"cnvks", "2;77"}, {"cnvb", std::to_string(south)}});
  TDisallowState state = loadRestrictions(user);
  ASSERT_EQ(state.keysystems.hidden.size(), 1u);  // 77 has no name and is dropped
  EXPECT_EQ(state.keysystems.hidden[0].id, 2);
  ASSERT_EQ(state.buildings.visible.size(), 1u);
  EXPECT_EQ(state.buildings.visible[0].id, north);
  EXPECT_TRUE(moveRestriction(state, state.buildings, true, 0));
  EXPECT_TRUE(moveRestriction(state, state.keysystems, false, 0));
  EXPECT_FALSE(moveRestriction(state, state.keysystems, false, 0));
  currentUserId = user;
  ASSERT_TRUE(saveRestrictions(state));
  std::string text;
  DB->getValue(text, user, "cnvks");
  EXPECT_EQ(text, "");
  DB->getValue(text, user, "cnvb");
  EXPECT_EQ(text, std::to_string(south) + ";" + std::to_string(north));
  // The logged-in user's restrictions take effect at once.
  EXPECT_EQ(userAuth->restrictedBuildings->count(), 2);
  EXPECT_TRUE(state.appliedToCurrentUser);
  keysystemNames[1].clear();
  keysystemNames[2].clear();
}
