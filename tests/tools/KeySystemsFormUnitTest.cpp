// The names of the locking systems: checks, store and clipboard lines.
#include <gtest/gtest.h>

#include "data/KeysystemUnit.h"
#include "platform/Files.h"
#include "tests/tools/ToolsTestSupport.h"
#include "tools/KeySystemsFormUnit.h"

namespace {

class KeySystemsFormTest : public ToolsDataTest {
 protected:
  void SetUp() override {
    ToolsDataTest::SetUp();
    loadKeysystemNames();
    loadKeysystemNameFields(fields);
  }
  TKeysystemNameFields fields;
};

TEST_F(KeySystemsFormTest, DuplicatesWarnWithBothCodesAndUsedCodesKeepTheirNames) {
  change([&](TMiniDB &db) { db.setValue(named(4, "K"), "ks", "5"); });
  fields[3] = "Nord";
  fields[7] = "nord ";
  EXPECT_FALSE(saveKeysystemNameFields(fields));
  EXPECT_TRUE(hooks.saw("nord\r3 + 7")) << ::testing::PrintToString(hooks.texts());
  EXPECT_TRUE(keysystemNames[3].empty());  // nothing taken over

  fields[7] = "Süd";
  fields[5] = "Ost";
  ASSERT_TRUE(saveKeysystemNameFields(fields));
  fields[5] = "  ";
  ASSERT_TRUE(saveKeysystemNameFields(fields));
  EXPECT_EQ(fields[5], "Ost") << ::testing::PrintToString(hooks.texts());  // code 5 is in use
  EXPECT_TRUE(hooks.saw("Ost"));
  fields[7] = "";
  ASSERT_TRUE(saveKeysystemNameFields(fields));
  EXPECT_EQ(keysystemNames[7], "");

  // A name with a comma or a quote reads back whole in another store.
  fields[9] = "A,B \"C\"";
  ASSERT_TRUE(saveKeysystemNameFields(fields));
  asOther([&](TMiniDB &) {
    loadKeysystemNames();
    EXPECT_EQ(keysystemNames[9], "A,B \"C\"");
    EXPECT_EQ(keysystemNames[3], "Nord");
  });
}

// The warning names the first name in list order that a later one repeats,
// and the first that repeats it, whatever clash comes to light first.
TEST_F(KeySystemsFormTest, DuplicateWarningNamesTheFirstPairInListOrder) {
  struct Case {
    std::vector<std::string> names;  // codes 1, 2, ...
    const char *warning;
  } cases[] = {
      {{"A", "B", "b ", "a"}, "a\r1 + 4"},
      {{"A", "B", "a", "b"}, "a\r1 + 3"},
      {{"X", "B", "b", "x", "X"}, "x\r1 + 4"},
      {{"", "B", "C", "c", "b"}, "b\r2 + 5"},
  };
  for (const Case &c : cases) {
    loadKeysystemNameFields(fields);
    for (size_t i = 0; i < c.names.size(); ++i) fields[i + 1] = c.names[i];
    hooks.entries.clear();
    EXPECT_FALSE(saveKeysystemNameFields(fields)) << c.warning;
    ASSERT_EQ(hooks.texts().size(), 1u) << c.warning;
    EXPECT_EQ(hooks.texts()[0], std::string("Ein Name wird doppelt verwendet. Bitte ändern.\r") + c.warning);
  }
}

// The window stays open while another workstation saves: a code it has
// started to use since keeps its name here too.
TEST_F(KeySystemsFormTest, ACodeAnotherWorkstationUsesMeanwhileKeepsItsName) {
  fields[7] = "Nord";
  ASSERT_TRUE(saveKeysystemNameFields(fields));
  ASSERT_TRUE(keySystemsMayOpen());
  loadKeysystemNameFields(fields);
  asOther([&](TMiniDB &db) { change([&](TMiniDB &) { db.setValue(named(4, "K"), "ks", "7"); }); });
  fields[7] = "";
  ASSERT_TRUE(saveKeysystemNameFields(fields));
  EXPECT_EQ(fields[7], "Nord");
  EXPECT_TRUE(hooks.saw("Nord"));
  asOther([&](TMiniDB &db) {
    db.reloadDB();
    loadKeysystemNames();
    EXPECT_EQ(keysystemNames[7], "Nord");
  });
}

TEST_F(KeySystemsFormTest, RightsAndAFailedStore) {
  userAuth->values[rightChangeBuildings] = rightNo;
  EXPECT_TRUE(keySystemsMayOpen());  // opens with the message
  EXPECT_EQ(hooks.texts().size(), 1u);
  fields[2] = "Neu";
  EXPECT_FALSE(saveKeysystemNameFields(fields));
  EXPECT_EQ(hooks.texts().size(), 2u);
  EXPECT_TRUE(keysystemNames[2].empty());
  userAuth->values[rightChangeBuildings] = rightYes;
  userAuth->restrictedKeysystems->add(4);
  EXPECT_FALSE(keySystemsMayOpen());
  userAuth->restrictedKeysystems->clear();

  // The store refused: the names come back from the file, the window stays.
  TFsFaultPlan failing;
  failing.failAt = 1;
  failing.persist = true;
  failing.steps = fsStepRename;
  fsSetFaultPlan(&failing);
  fields[2] = "Neu";
  EXPECT_FALSE(saveKeysystemNameFields(fields));
  EXPECT_TRUE(hooks.saw("konnten nicht gespeichert werden"));
  EXPECT_EQ(keysystemNames[2], fields[2]);
  fsSetFaultPlan(nullptr);
}

TEST_F(KeySystemsFormTest, ClipboardLinesFillEmptyFields) {
  EXPECT_FALSE(importKeysystemNameLines("  \r\n ", fields));
  EXPECT_TRUE(hooks.saw("keinen Text"));
  for (int32_t code = 1; code <= kKeysystemNameSlots; ++code) fields[size_t(code)] = code <= 497 ? "N" + std::to_string(code) : "";
  EXPECT_TRUE(importKeysystemNameLines("A\r\nN5\r\n\r\nB\nC\nD\nE", fields));
  EXPECT_EQ(fields[498] + fields[499] + fields[500], "ABC");
  EXPECT_TRUE(hooks.saw("Cannot add \"D\" (and the following)"));
}

}  // namespace
