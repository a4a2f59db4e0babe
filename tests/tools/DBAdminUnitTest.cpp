/*
 * Runs field edits (copy, move, remove, assign) over the records of one class and reads the
 * results back through a second database object on the same folder. Three class 5 records give the
 * edits different starting values, and one class 4 record with the same field shows whether an
 * edit reaches beyond its class. Refused edits are judged by their return value, their message and
 * the missing target field. The last test makes the save fail and follows the record locks until a
 * later save succeeds.
 */
#include "tools/DBAdminUnit.h"

#include "data/TimeBackUnit.h"
#include "platform/Files.h"
#include "tests/support/InputLock.h"
#include "tests/tools/ToolsTestSupport.h"

namespace {

class DBAdminTest : public ToolsDataTest {
 protected:
  void SetUp() override {
    ToolsDataTest::SetUp();
    change([&](TMiniDB &db) {
      a = named(5, "Anna");
      db.setValue(a, "Abt", "Verwaltung");
      b = named(5, "Bert");
      db.setValue(b, "Abt", "Technik");
      c = named(5, "Carl");  // no "Abt"
      key = named(4, "S1");
      db.setValue(key, "Abt", "Verwaltung");
    });
    // Deactivated in a change of its own, once the record exists. The cases that expect a "Dep"
    // for c show that an edit reaches inactive records too.
    change([&](TMiniDB &db) { db.deactivateRecord(c); });
  }
  // The cases share one database, so each has to start from the same values. After "move", for
  // example, a has no "Abt" and "Dep" holds "Verwaltung"; without this the next case would work on
  // those leftovers.
  void reset() {
    change([&](TMiniDB &db) {
      db.setValue(a, "Abt", "Verwaltung");
      db.setValue(b, "Abt", "Technik");
      db.deleteValue(c, "Abt");
      for (const int64_t id : {a, b, c}) db.deleteValue(id, "Dep");
    });
  }
  // Leaves the value and the condition at their defaults; a case that needs them sets them on the
  // returned order.
  TFieldEditOrder order(TFieldEditOperation op, const std::string &source, const std::string &target) {
    TFieldEditOrder o;
    o.recordClass = 5;
    o.operation = op;
    o.source = source;
    o.target = target;
    return o;
  }
  int64_t a = 0, b = 0, c = 0, key = 0;
};

TEST_F(DBAdminTest, OperationsAndConditions) {
  struct Case {
    const char *what;
    TFieldEditOrder order;
    // An expected "" also covers a field that is not there: c has no "Abt" and is expected to give
    // "".
    std::vector<std::pair<int64_t, std::string>> abt, dep;  // expected "Abt" and "Dep" per record
  };
  // Takes the order by value, so the conditions of one case cannot leak into another.
  auto cond = [&](TFieldEditOrder o, TFieldEditCondition k, const std::string &field, const std::string &v) {
    o.condition = k;
    o.conditionField = field;
    o.conditionValue = v;
    return o;
  };
  TFieldEditOrder assignEmpty = order(feoAssign, "", "Dep");
  TFieldEditOrder assignX = order(feoAssign, "", "Dep");
  // The comma and the line break must come back unchanged, although a comma is refused in a key.
  assignX.value = "x, y\r\nz";
  // The last case traced: a has "Verwaltung", which differs from "Technik", so "Anna" is copied; b
  // is equal and gets nothing; c has no "Abt", counts as empty, differs, and gets "Carl".
  const Case cases[] = {
      {"copy, inactive included", order(feoCopy, "Abt", "Dep"), {{a, "Verwaltung"}, {c, ""}},
       {{a, "Verwaltung"}, {b, "Technik"}, {c, ""}}},
      {"move", order(feoMove, "Abt", "Dep"), {{a, ""}, {b, ""}}, {{a, "Verwaltung"}, {b, "Technik"}}},
      {"move onto itself removes", order(feoMove, "Abt", "Abt"), {{a, ""}, {b, ""}}, {}},
      {"remove", order(feoRemove, "Abt", ""), {{a, ""}, {b, ""}}, {}},
      {"assign empty", assignEmpty, {{a, "Verwaltung"}}, {{a, ""}, {b, ""}}},
      {"assign with comma and line break", assignX, {}, {{a, "x, y\r\nz"}, {c, "x, y\r\nz"}}},
      {"if equal", cond(order(feoCopy, "Abt", "Dep"), fecEquals, "Abt", "Technik"), {},
       {{a, ""}, {b, "Technik"}}},
      {"missing field counts empty (equal)", cond(order(feoCopy, "n", "Dep"), fecEquals, "Abt", ""), {},
       {{a, ""}, {c, "Carl"}}},
      {"missing field counts empty (not equal)", cond(order(feoCopy, "n", "Dep"), fecNotEquals, "Abt", "Technik"),
       {}, {{a, "Anna"}, {b, ""}, {c, "Carl"}}},
  };
  for (const Case &k : cases) {
    reset();
    int32_t changed = -1;
    ASSERT_TRUE(runFieldEdit(k.order, &changed)) << k.what;
    TMiniDB *other = otherWorkstation();
    for (const auto &[id, v] : k.abt) EXPECT_EQ(value(id, "Abt", other), v) << k.what;
    for (const auto &[id, v] : k.dep) EXPECT_EQ(value(id, "Dep", other), v) << k.what;
    EXPECT_EQ(value(key, "Abt", other), "Verwaltung") << k.what << ": other classes untouched";
  }
}

TEST_F(DBAdminTest, RefusedKeysChangeNothing) {
  // The length limit from both sides: 31 characters are accepted, 32 are refused.
  const std::string k31(31, 'k'), k32(32, 'k');
  EXPECT_TRUE(isFieldEditorKey(k31));
  EXPECT_TRUE(isFieldEditorKey("l"));
  EXPECT_TRUE(isFieldEditorKey("own2"));
  EXPECT_TRUE(isFieldEditorKey("lx3"));
  // Reserved names are not matched by their beginning alone: "own" is refused but "own2" accepted,
  // "l3" is refused but "l" and "lx3" are accepted.
  for (const std::string &bad : {k32, std::string("i"), std::string("c"), std::string("v"), std::string("own"),
                                 std::string("pw"), std::string("pw2"), std::string("rg"), std::string("GUID"),
                                 std::string("l3"), std::string("o17"), std::string("a b"), std::string("a=b"),
                                 std::string("a,b"), std::string("Ä")}) {
    // Cleared for each key, so that a message about an earlier key cannot satisfy the check below.
    hooks.entries.clear();
    EXPECT_FALSE(runFieldEdit(order(feoAssign, "", bad))) << bad;
    EXPECT_FALSE(runFieldEdit(order(feoCopy, bad, "Dep"))) << bad;
    EXPECT_TRUE(hooks.saw(bad)) << "the refusal names the key " << bad;
  }
  // An empty source is normal for an assign, but a copy has nothing to read from and is refused.
  EXPECT_FALSE(runFieldEdit(order(feoCopy, "", "Dep")));
  EXPECT_TRUE(hooks.saw("field"));
  TMiniDB *other = otherWorkstation();
  EXPECT_FALSE(other->hasValue(a, "Dep"));
}

TEST_F(DBAdminTest, RefusalsBeforeAnyChange) {
  // The class's own edit right: persons need right 0, keys right 1.
  userAuth->values[rightChangePersons] = rightNo;
  EXPECT_FALSE(runFieldEdit(order(feoAssign, "", "Dep")));
  TFieldEditOrder keys = order(feoAssign, "", "Dep");
  keys.recordClass = 4;
  EXPECT_TRUE(runFieldEdit(keys));
  // Given back so that the refusals below can only come from their own cause.
  userAuth->values[rightChangePersons] = rightYes;
  EXPECT_EQ(fieldEditorRightOfClass(12), rightChangeSettings);
  EXPECT_EQ(fieldEditorRightOfClass(40), rightChangeSettings);
  EXPECT_EQ(fieldEditorRightOfClass(1), rightManageUsers);

  timeTravelActive = true;
  EXPECT_FALSE(runFieldEdit(order(feoAssign, "", "Dep")));
  timeTravelActive = false;

  // Another workstation inside an input: refused before a reload.
  asOther([&](TMiniDB &db) {
    int32_t token = 0;
    ASSERT_TRUE(db.lockDatabaseFile(nullptr, token));
    db.reloadDB();
    // The record lock on b outlives the file lock, which is released at the end of this block.
    ASSERT_TRUE(db.lockRecordForEdit(b, false, token, false));
    db.setValue(b, "Abt", "unsaved");
    db.unlockDatabaseFile(token);
  });
  hooks.entries.clear();
  // One locked record refuses the edit for the whole class: a is free, yet gets no "Dep".
  EXPECT_FALSE(runFieldEdit(order(feoAssign, "", "Dep")));
  EXPECT_TRUE(hooks.saw("other")) << "the message names the workstation";
  EXPECT_FALSE(DB->hasValue(a, "Dep"));
}

// The save at the end of the field edit fails: until a later save writes
// the edit, no other workstation may change a record it changed, or that
// save would write the edit's older line over the other's change.
TEST_F(DBAdminTest, AnEditWhoseSaveFailedKeepsItsRecordsUntilSaved) {
  otherWorkstation();
  // Tries the change as the other workstation and tells whether it was accepted: expected false
  // while the edit is unsaved, true once it is saved.
  const auto bChangesA = [&] {
    bool taken = false;
    asOther([&](TMiniDB &db) { taken = changeFieldAsInput(db, a, "Dep", "from B"); });
    return taken;
  };
  TFieldEditOrder o = order(feoAssign, "", "Dep");
  o.value = "neu";
  TFsFaultPlan plan;
  // Makes the first rename fail, and with it the save.
  plan.failAt = 1;
  plan.steps = fsStepRename;
  fsSetFaultPlan(&plan);
  runFieldEdit(o);
  fsSetFaultPlan(nullptr);
  // Without these two asserts the test could pass although no save had failed.
  ASSERT_EQ(plan.hits, 1);
  ASSERT_TRUE(DB->hasUnsavedChanges());
  const bool early = bChangesA();
  EXPECT_FALSE(early) << "a record was free while the edit of it was not saved";

  DB->flushCacheAndSaveDB();
  ASSERT_FALSE(DB->hasUnsavedChanges());
  {
    // A fresh object reads what is in the file, not what one of the two workstations holds in
    // memory.
    TMiniDB reread;
    ASSERT_TRUE(reread.openDatabase(folder, "Data", "Vaultra"));
    if (early) {
      EXPECT_EQ(value(a, "Dep", &reread), "from B") << "a change told as saved was written over";
    }
    EXPECT_EQ(value(b, "Dep", &reread), "neu");
  }
  EXPECT_TRUE(bChangesA()) << "still locked after the edit was saved";
}

}  // namespace
