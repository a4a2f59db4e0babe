/*
 * Tests a keyed byte cipher that works in place and keeps the length of the text. Keys are set
 * first, which builds the state that encode and decode share; until then both refuse to work. The
 * tests cover the round trip, the replacement of zero or equal keys, the lookup tables underneath
 * and one fixed result that stored data depends on.
 */
#include "base/CryUnit.h"

#include <string>
#include <vector>

#include "base/BuiltInKeys.h"
#include "tests/support/TestSupport.h"

namespace {

std::string allBytes(size_t length) {
  std::string s(length, '\0');
  // The factor 37 is odd, so 256 bytes in a row hold every byte value once: the text starts 11,
  // 48, 85.
  for (size_t i = 0; i < length; ++i) s[i] = static_cast<char>((i * 37 + 11) & 0xFF);
  return s;
}

std::string toHex(const std::string &bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  // An unsigned char keeps the shift from giving a negative index for bytes from 128 up.
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

TEST(CryTest, DecodeGivesBackWhatEncodeChangedForManyLengths) {
  TCustomerCry cry;
  cry.setKeys(0x12345678u, 0x9ABCDEF0u);
  ASSERT_TRUE(cry.ready);
  for (size_t length : {0u, 1u, 2u, 3u, 17u, 300u, 4096u}) {
    SCOPED_TRACE(length);
    const std::string plain = allBytes(length);
    std::string bytes = plain;
    ASSERT_TRUE(cry.encode(bytes));
    EXPECT_EQ(bytes.size(), plain.size());
    // An empty text cannot change and a single byte may map to itself, so a difference is asked
    // for from two bytes on.
    if (length > 1) {
      EXPECT_NE(bytes, plain);
    }
    ASSERT_TRUE(cry.decode(bytes));
    EXPECT_EQ(bytes, plain);
  }
}

TEST(CryTest, SameKeysGiveTheSameBytesAndOtherKeysOtherBytes) {
  const std::string plain = "2026-05-14\tKey 17 handed to M. Example&#8364;42";
  TCustomerCry a, b, c;
  a.setKeys(7, 9);
  b.setKeys(7, 9);
  c.setKeys(7, 10);
  std::string ea = plain, eb = plain, ec = plain;
  a.encode(ea);
  b.encode(eb);
  c.encode(ec);
  EXPECT_EQ(ea, eb);
  EXPECT_NE(ea, ec);

  // Re-keying the same object back to the first keys restores the first cipher.
  c.setKeys(7, 9);
  std::string again = plain;
  c.encode(again);
  EXPECT_EQ(again, ea);
}

TEST(CryTest, ZeroKeysTakeTheDefaults) {
  TCustomerCry zero, explicitDefault, sameAsFirst;
  zero.setKeys(0, 0);
  const uint32_t k1 = builtInKeys().journalCipherDefaultKey1;
  // The replacement for the second key is the first one shifted right by 3, which is why all three
  // objects must agree.
  explicitDefault.setKeys(k1, k1 >> 3);
  sameAsFirst.setKeys(k1, k1);  // a second key equal to the first is replaced too
  std::string a = "abcdef", b = a, c = a;
  zero.encode(a);
  explicitDefault.encode(b);
  sameAsFirst.encode(c);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
}

TEST(CryTest, UnkeyedCipherRefusesAndLeavesBytesAlone) {
  TCustomerCry cry;
  std::string bytes = "plain";
  EXPECT_FALSE(cry.encode(bytes));
  EXPECT_FALSE(cry.decode(bytes));
  EXPECT_EQ(bytes, "plain");
}

TEST(CryTest, TablesAreLatinSquaresForShortAndLongKeys) {
  const std::vector<std::string> keys = {"x", "ab", std::string(15, '\0'), "0123456789abcdef",
                                         std::string(256, 'z'), customerKeyString(1, 2)};
  for (const auto &key : keys) {
    SCOPED_TRACE(key.size());
    TCrypt crypt;
    ASSERT_TRUE(crypt.init(reinterpret_cast<const uint8_t *>(key.data()), static_cast<int>(key.size()), false, true));
    // Keys shorter than 16 bytes are lengthened before the tables are built.
    EXPECT_GE(crypt.key.size(), 16u);
    // For each column c, D must lead from the encoded byte back to r. That works only if the 256
    // values of r give 256 different bytes in that column, so a repeated entry in E fails here.
    for (int c = 0; c < 256; ++c)
      for (int r = 0; r < 256; ++r) ASSERT_EQ((*crypt.D)[(*crypt.E)[r][c]][c], r);
  }
  TCrypt randomCrypt;
  const std::string key = "k";
  EXPECT_TRUE(randomCrypt.init(reinterpret_cast<const uint8_t *>(key.data()), 1, true, true));
  TCrypt empty;
  EXPECT_FALSE(empty.init(reinterpret_cast<const uint8_t *>(key.data()), 0, false, false));
}

TEST(CryTest, AnEditedByteChangesTheDecodedLine) {
  TCustomerCry cry;
  cry.setKeys(0x0BADCAFEu, 0x00C0FFEEu);
  const std::string plain = "2026-05-14 12:00 user=anna action=issue key=4711 check=3F";
  std::string bytes = plain;
  cry.encode(bytes);
  // The first, middle and last byte are covered because an edit at either end has neighbours on
  // one side only. Each round edits a fresh copy, as decode overwrites its argument.
  for (size_t at : {size_t{0}, plain.size() / 2, plain.size() - 1}) {
    std::string edited = bytes;
    edited[at] = static_cast<char>(edited[at] ^ 0x01);
    cry.decode(edited);
    EXPECT_NE(edited, plain) << "edit at " << at;
  }
}

// Stored journal lines must stay readable: this pins the cipher built from the
// shipped keys. A change here means old "z=" lines can no longer be read.
TEST(CryTest, ShippedKeysStillProduceTheStoredForm) {
  std::string bytes = "Vaultra journal line 1";
  ASSERT_TRUE(getJournalLineCry().encode(bytes));
  EXPECT_EQ(toHex(bytes), "87D7931AEF0BE3903D36094032A54388284BAA784B29");
}

}  // namespace
