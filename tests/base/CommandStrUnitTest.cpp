/*
 * Checks the byte layout of a record stream and the reading that turns it back into records. A
 * record is a four-byte header of id, sub and a 16-bit length, low byte first, followed by its
 * payload. Ids 252 to 254 are control records that carry the upper length bytes or the group for
 * what follows. A stream is first written and then read, and a list loads its records in one pass.
 * The loaded records point into the stream's buffer, so the stream must outlive them and stay
 * unchanged.
 */
#include "base/CommandStrUnit.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

struct ReadBack {
  uint8_t id, group, sub;
  std::string data;
};

// Reads until something other than a record comes back, so the end of the stream and a damaged one
// both stop it. The payload is copied out of the stream, and lastResult tells a caller which
// result ended the loop.
std::vector<ReadBack> readAll(TCommandStr &stream, int *lastResult = nullptr) {
  std::vector<ReadBack> out;
  TCommandRec rec;
  int result;
  while ((result = stream.readRec(rec)) == rrRecord) {
    std::string data;
    commandRecDataToStr(rec, data);
    out.push_back({rec.id, rec.group, rec.sub, data});
  }
  if (lastResult) *lastResult = result;
  return out;
}

std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

}  // namespace

TEST(CommandStrUnit, LongPayloadGetsAHighLengthRecord) {
  TCommandStr stream;
  const std::string payload(70000, 'x');
  ASSERT_TRUE(stream.addRec(0, 4, 9, payload));
  // 70,000 = 1 * 65,536 + 4,464
  EXPECT_EQ(stream.buffer.substr(0, 8), bytes({253, 1, 0, 0, 4, 9, 4464 & 0xFF, 4464 >> 8}));
  EXPECT_EQ(stream.buffer.size(), 8u + 70000u);
  auto records = readAll(stream);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].id, 4);
  EXPECT_EQ(records[0].sub, 9);
  EXPECT_EQ(records[0].data, payload);
}

TEST(CommandStrUnit, PayloadAbove16MiBWritesBothHighLengthRecords) {
  TCommandStr stream;
  const std::string payload((1u << 24) + 3 * 65536 + 5, 'z');
  ASSERT_TRUE(stream.addRec(0, 4, 0, payload));
  // The length splits into 1 * 16,777,216 + 3 * 65,536 + 5: record 252 carries the 1, record 253
  // the 3, and the normal header the 5.
  EXPECT_EQ(stream.buffer.substr(0, 12), bytes({252, 1, 0, 0, 253, 3, 0, 0, 4, 0, 5, 0}));
  // The small record behind the large one shows that the upper length bytes apply to one record
  // and are then forgotten.
  ASSERT_TRUE(stream.addRec(0, 5, 0, "after"));
  int result = -1;
  auto records = readAll(stream, &result);
  EXPECT_EQ(result, rrEnd);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].data.size(), payload.size());
  EXPECT_EQ(records[1].data, "after");
}

TEST(CommandStrUnit, GroupsAreWrittenOnlyWhenTheyChange) {
  TCommandStr stream;
  ASSERT_TRUE(stream.addRec(5, 1, 0, "a"));
  ASSERT_TRUE(stream.addRec(5, 2, 0, "b"));
  // Group 0 writes no group record, so the reader still has group 5 in force and reports it for
  // this record.
  ASSERT_TRUE(stream.addRec(0, 3, 0, "c"));
  ASSERT_TRUE(stream.addRec(7, 4, 0, "d"));
  EXPECT_EQ(stream.buffer,
            bytes({254, 5, 0, 0, 1, 0, 1, 0, 'a', 2, 0, 1, 0, 'b', 3, 0, 1, 0, 'c', 254, 7, 0, 0, 4, 0, 1, 0, 'd'}));
  auto records = readAll(stream);
  ASSERT_EQ(records.size(), 4u);
  const uint8_t groups[] = {5, 5, 5, 7};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(records[i].group, groups[i]) << i;
}

TEST(CommandStrUnit, ResetStartsAGroupAndKeepsNoOldState) {
  TCommandStr stream;
  stream.addRec(3, 1, 0, "old");
  readAll(stream);
  EXPECT_TRUE(stream.readStarted);
  stream.reset(1);
  EXPECT_FALSE(stream.readStarted);
  ASSERT_TRUE(stream.addRec(1, 3, 0, "name"));
  ASSERT_TRUE(stream.addRec(1, 4, 0, ""));
  // The group record of reset is not repeated by the first record of that group.
  EXPECT_EQ(stream.buffer, bytes({254, 1, 0, 0, 3, 0, 4, 0, 'n', 'a', 'm', 'e', 4, 0, 0, 0}));
  auto records = readAll(stream);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].group, 1);
  EXPECT_EQ(records[1].data, "");
}

TEST(CommandStrUnit, WritingIsRefusedAfterReadingOrForBadRecords) {
  TCommandStr stream;
  // A null pointer is refused together with a length, but accepted further down with length 0,
  // which makes an empty record.
  EXPECT_FALSE(stream.addRec(0, 1, 0, nullptr, 3));
  EXPECT_FALSE(stream.addRec(0, 1, 0, "x", -1));
  // These ids would be taken for control records when read back.
  for (int controlId : {252, 253, 254}) EXPECT_FALSE(stream.addRec(0, static_cast<uint8_t>(controlId), 0, "x"));
  EXPECT_TRUE(stream.addRec(0, 1, 0, nullptr, 0));
  EXPECT_TRUE(stream.addRec(0, 2, 0, "payload"));
  TCommandRec rec;
  EXPECT_EQ(stream.readRec(rec), rrRecord);  // no payload: reading has not begun
  EXPECT_TRUE(stream.addRec(0, 3, 0, "more"));
  EXPECT_EQ(stream.readRec(rec), rrRecord);
  EXPECT_FALSE(stream.addRec(0, 4, 0, "late"));
}

TEST(CommandStrUnit, ListLoadsStreamsAndFindsRecordsById) {
  TCommandList empty;
  TCommandStr nothing;
  EXPECT_TRUE(empty.loadFrom(&nothing));
  EXPECT_EQ(empty.count(), 0);
  EXPECT_FALSE(empty.loadFrom(nullptr));

  TCommandList list;
  // The list owns the stream here, which keeps the buffer behind the records alive as long as the
  // list.
  list.ownedObject = std::make_unique<TCommandStr>();
  TCommandStr &stream = *list.ownedObject;
  for (auto [id, data] : std::vector<std::pair<int, std::string>>{{3, "a"}, {4, "A"}, {3, "b"}, {4, "B"}})
    stream.addRec(1, static_cast<uint8_t>(id), 0, data);
  ASSERT_TRUE(list.loadFrom(&stream));
  ASSERT_EQ(list.count(), 4);
  // A negative position starts the search at the front. Each hit leaves the position one past the
  // found index, 0 giving 1 and 2 giving 3, so the same variable can be passed again to go on.
  int position = -5;
  std::string data;
  TCommandRecAsObject *found = list.findRec(3, position);
  ASSERT_NE(found, nullptr);
  commandRecDataToStr(found->rec, data);
  EXPECT_EQ(data, "a");
  EXPECT_EQ(position, 1);
  found = list.findRec(3, position);
  ASSERT_NE(found, nullptr);
  commandRecDataToStr(found->rec, data);
  EXPECT_EQ(data, "b");
  EXPECT_EQ(position, 3);
  EXPECT_EQ(list.findRec(3, position), nullptr);
  EXPECT_EQ(list.findFirstRec(4), list.get(1));
  EXPECT_EQ(list.findFirstRec(9), nullptr);
}

// Records ahead of the cut stay in the list although the load reports failure, so a caller has to
// look at the result and not just at the count. In the third case the upper length byte 9
// announces 9 * 65,536 = 589,824 bytes that are not there.
TEST(CommandStrUnit, TruncatedStreamStopsAndFailsTheLoad) {
  struct Case {
    const char *what;
    std::string bytes;
    size_t recordsBefore;
  } cases[] = {
      {"payload cut short", bytes({1, 0, 10, 0, 'a', 'b'}), 0},
      {"second record cut short", bytes({1, 0, 1, 0, 'a', 2, 0, 5, 0, 'x'}), 1},
      {"high length past the end", bytes({253, 9, 0, 0, 1, 0, 0, 0}), 0},
  };
  for (const Case &c : cases) {
    TCommandStr stream;
    stream.setText(c.bytes);
    TCommandList list;
    EXPECT_FALSE(list.loadFrom(&stream)) << c.what;
    EXPECT_EQ(static_cast<size_t>(list.count()), c.recordsBefore) << c.what;
    TCommandRec rec;
    EXPECT_EQ(stream.readRec(rec), rrEnd) << c.what;  // never the same header again
  }
  // A few stray bytes shorter than a header are a clean end.
  TCommandStr stream;
  stream.setText(bytes({1, 0, 0}));
  TCommandList list;
  EXPECT_TRUE(list.loadFrom(&stream));
}

TEST(CommandStrUnit, SplitSizedStructAndTabFields) {
  TCommandStr stream;
  stream.addRec(0, 1, 0, bytes({6, 0, 'a', 'b', 'c', 'd', 'r', 'e', 's', 't'}));
  stream.addRec(0, 2, 0, bytes({12, 0, 'a'}));
  stream.addRec(0, 3, 0, bytes({4, 0, 'x', 'y'}));
  TCommandList list;
  ASSERT_TRUE(list.loadFrom(&stream));
  char dest[4] = {};
  std::string rest = "unchanged";
  EXPECT_TRUE(splitSizedStruct(list.get(0)->rec, dest, sizeof dest, rest));
  // The first two bytes give the stored size, 6, and count themselves. Only 4 bytes fit into dest,
  // so 'c' and 'd' are dropped, yet the rest still starts at offset 6 and not at 4.
  EXPECT_EQ(std::string(dest, 4), bytes({6, 0, 'a', 'b'}));
  EXPECT_EQ(rest, "rest");
  EXPECT_FALSE(splitSizedStruct(list.get(1)->rec, dest, sizeof dest, rest));  // size past the payload
  // One byte cannot even hold the two-byte size.
  EXPECT_FALSE(splitSizedStruct(list.get(0)->rec, dest, 1, rest));
  EXPECT_TRUE(splitSizedStruct(list.get(2)->rec, dest, sizeof dest, rest));
  EXPECT_EQ(rest, "");

  std::string head, text = "one\ttwo\tthree";
  takeTabField(head, text);
  EXPECT_EQ(head, "one");
  EXPECT_EQ(text, "two\tthree");
  // Without a tab the whole text is the field, and the emptied text tells a caller that nothing is
  // left.
  text = "last";
  takeTabField(head, text);
  EXPECT_EQ(head, "last");
  EXPECT_EQ(text, "");
}

TEST(CommandStrUnit, RandomBytesNeverReadPastTheBuffer) {
  std::mt19937 rng(5);
  for (int round = 0; round < 2000; ++round) {
    std::string junk(rng() % 40, '\0');
    // About a quarter of the bytes are control ids and the others stay below 8, so group records,
    // upper lengths and short payloads all turn up often. The fixed seed repeats the same texts in
    // each run.
    for (char &c : junk) c = static_cast<char>(rng() % 4 == 0 ? 252 + rng() % 3 : rng() % 8);
    TCommandStr stream;
    stream.setText(junk);
    TCommandList list;
    list.loadFrom(&stream);
    for (int i = 0; i < list.count(); ++i) {
      const TCommandRec &rec = list.get(i)->rec;
      // The result of the load does not matter here. Whatever was listed must lie within the
      // buffer, and that includes the pointer of an empty payload.
      ASSERT_GE(rec.data, stream.buffer.data());
      ASSERT_LE(rec.data + rec.length, stream.buffer.data() + stream.buffer.size());
    }
  }
}
