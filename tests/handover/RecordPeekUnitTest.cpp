#include "handover/RecordPeekUnit.h"

#include "data/MiniDBUnit.h"
#include "tests/handover/HandoverTestSupport.h"

namespace {

class RecordPeekTest : public HandoverTest {};

}  // namespace

// Read from the line, a locking-system code must be what the store itself
// makes of the same stored text, odd texts included.
TEST_F(RecordPeekTest, KeysystemCodesAsTheStoreReadsThem) {
  static const std::string ks[1] = {"ks"};
  for (const char *text : {"", "0", "7", "007", "-3", " 7", "7 ", "+7", "x", "123456789", "1234567890",
                           "99999999999999999999"}) {
    change([&] { DB->setValue(key, "ks", text); });
    DB->selectRecord(person);  // the key is not the current record
    std::string read;
    peekDecodedFields(key, ks, &read, 1);
    EXPECT_EQ(read, text);
    EXPECT_EQ(keysystemCodeOfText(key, read, false), DB->getKeysystemCode(key)) << '"' << text << '"';
    EXPECT_EQ(keysystemCodeOfText(key, read, true), DB->getKeysystemCodeIfPositive(key)) << '"' << text << '"';
  }
}

// A record's class comes from the index; unknown ids read as the store does.
TEST_F(RecordPeekTest, RecordClassesFromTheIndex) {
  for (int64_t id : {key, person, cabinet, bunch, int64_t(0), int64_t(987654)})
    EXPECT_EQ(indexedRecordClass(id), DB->getRecordClass(id)) << id;
  change([&] { DB->deleteRecord(clerk); });
  EXPECT_EQ(indexedRecordClass(clerk), DB->getRecordClass(clerk));
}
