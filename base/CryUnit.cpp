#include "base/CryUnit.h"

#include <random>

#include "base/BuiltInKeys.h"

// The small constants below shape the tables and the chains. Stored "z="
// lines can only be read back with the same values: never change them.
namespace {

constexpr int kMinKeyLength = 16;
constexpr int kExpandAddend = 5;         // second key byte of the expansion
constexpr int kExpandMask = 0x3D;
constexpr uint8_t kPermAddendStart = 7;  // walk over the key for column 0
constexpr uint8_t kPermAddendStep = 3;
constexpr int kColumnOffset = 11;        // choice of the rotated columns
constexpr uint8_t kChainMask = 0x5A;     // column of the backward chain's start
constexpr int kKeyStringBase = 48;       // shortest derived key string
constexpr int kMaxDraws = 1024;          // then the next free value is taken

// Random mode only: seeded once from the system's entropy source.
std::mt19937 &randomGenerator() {
  static std::mt19937 generator{std::random_device{}()};
  return generator;
}

uint8_t byteOf(uint32_t value, int index) { return static_cast<uint8_t>(value >> (8 * (index & 3))); }

}  // namespace

TTempArray::TTempArray() : cells_(256 * 256, kUnset) {}

TCrypt::TCrypt() : E(std::make_unique<TTable>()), D(std::make_unique<TTable>()) {
  for (auto &row : *E) row.fill(0);
  for (auto &row : *D) row.fill(0);
}

void TCrypt::expandKey(const uint8_t *keyBytes, int keyLength) {
  int expandedLength = keyLength < kMinKeyLength ? kMinKeyLength : keyLength;
  key.assign(keyBytes, keyBytes + keyLength);
  if (expandedLength != keyLength) {
    std::vector<uint8_t> expanded(expandedLength);
    for (int i = 0; i < expandedLength; ++i) {
      uint8_t a = keyBytes[i % keyLength];
      uint8_t b = keyBytes[((i + kExpandAddend) & kExpandMask) % keyLength];
      uint8_t v = static_cast<uint8_t>(a * b + i);
      expanded[i] = static_cast<uint8_t>(v ^ (*E)[i % 256][a]);
    }
    key = std::move(expanded);
  }
  keySum = 0;
  for (uint8_t k : key) keySum = static_cast<uint8_t>(keySum + k);
}

void TCrypt::buildTables(bool randomMode) {
  auto work = std::make_unique<TTempArray>();
  const int keyLength = static_cast<int>(key.size());

  // Column 0: a permutation P of 0..255, drawn row by row without repeats.
  std::array<bool, 256> usedValue{};
  std::array<uint8_t, 256> P{};
  uint8_t sum = 0;
  uint8_t addend = kPermAddendStart;
  int start = 0;
  for (int row = 0; row < 256; ++row) {
    int pos = start;
    int value = -1;
    for (int draw = 0; draw < kMaxDraws && value < 0; ++draw) {
      uint8_t candidate;
      if (randomMode) {
        candidate = static_cast<uint8_t>(randomGenerator()() & 0xFF);
      } else {
        sum = static_cast<uint8_t>(sum + key[pos] + addend);
        addend = static_cast<uint8_t>(addend + kPermAddendStep);
        pos = (pos + keyLength - 1) % keyLength;
        candidate = sum;
      }
      if (!usedValue[candidate]) value = candidate;
    }
    // An unlucky key cannot stall the build: take the next free value.
    for (int probe = sum; value < 0; probe = (probe + 1) & 0xFF)
      if (!usedValue[probe]) value = probe;
    usedValue[value] = true;
    P[row] = static_cast<uint8_t>(value);
    work->at(row, 0) = static_cast<uint16_t>(value);
    start = (start + 1) % keyLength;
  }

  // Columns 1..255: column 0 rotated by i, placed at a column chosen from the
  // key. Every row then holds each P value once, so E is a Latin square.
  int counter = 0;
  for (int i = 1; i < 256; ++i) {
    int column = -1;
    int candidate = 1;
    for (int draw = 0; draw < kMaxDraws && column < 0; ++draw) {
      if (randomMode) {
        candidate = static_cast<int>(randomGenerator()() % 255) + 1;
      } else {
        int keyPos = (counter + i + kColumnOffset) % keyLength;
        candidate = (counter + key[keyPos] + keySum) % 255 + 1;
        ++counter;
      }
      if (work->at(0, candidate) == TTempArray::kUnset) column = candidate;
    }
    for (int probe = candidate; column < 0; probe = probe % 255 + 1)
      if (work->at(0, probe) == TTempArray::kUnset) column = probe;
    for (int row = 0; row < 256; ++row) work->at(row, column) = P[(row + i) % 256];
  }

  for (int r = 0; r < 256; ++r) {
    for (int c = 0; c < 256; ++c) {
      uint8_t value = static_cast<uint8_t>(work->at(r, c));
      (*E)[r][c] = value;
      (*D)[value][c] = static_cast<uint8_t>(r);
    }
  }
}

bool TCrypt::init(const uint8_t *keyBytes, int keyLength, bool randomMode, bool verify) {
  if (keyBytes == nullptr || keyLength <= 0) return false;
  // The expansion mixes in cells of E. Start from empty tables each time, so
  // the same key always gives the same cipher, whatever was keyed before.
  for (auto &row : *E) row.fill(0);
  expandKey(keyBytes, keyLength);
  buildTables(randomMode);
  initialised = true;
  return !verify || tablesSumCheck();
}

bool TCrypt::tablesSumCheck() const {
  for (int a = 0; a < 256; ++a) {
    int rowSum = 0, columnSum = 0;
    for (int b = 0; b < 256; ++b) {
      rowSum += (*E)[a][b];
      columnSum += (*E)[b][a];
    }
    if (rowSum != 32640 || columnSum != 32640) return false;
  }
  return true;
}

void TCrypt::encipher(std::string &bytes) const {
  const size_t n = bytes.size();
  if (n == 0) return;
  // Each byte is chained to the one enciphered just before it, carried in a
  // local: written through a byte pointer, the text could otherwise alias
  // the table and the string, and both would be read again for every byte.
  const TTable &e = *E;
  auto *p = reinterpret_cast<uint8_t *>(bytes.data());
  uint8_t last = e[p[0]][keySum];
  p[0] = last;
  if (n == 1) return;
  for (size_t j = 1; j < n; ++j) p[j] = last = e[p[j]][last];
  last = e[p[n - 1]][static_cast<uint8_t>(keySum ^ kChainMask)];
  p[n - 1] = last;
  for (size_t j = n - 1; j-- > 0;) p[j] = last = e[p[j]][last];
}

void TCrypt::decipher(std::string &bytes) const {
  const size_t n = bytes.size();
  if (n == 0) return;
  auto b = [&](size_t j) -> uint8_t { return static_cast<uint8_t>(bytes[j]); };
  auto put = [&](size_t j, uint8_t v) { bytes[j] = static_cast<char>(v); };
  if (n > 1) {
    for (size_t j = 0; j + 1 < n; ++j) put(j, (*D)[b(j)][b(j + 1)]);
    put(n - 1, (*D)[b(n - 1)][keySum ^ kChainMask]);
    for (size_t j = n - 1; j >= 1; --j) put(j, (*D)[b(j)][b(j - 1)]);
  }
  put(0, (*D)[b(0)][keySum]);
}

std::string customerKeyString(uint32_t key1, uint32_t key2) {
  const int length = byteOf(key1, 0) + byteOf(key2, 1) + kKeyStringBase;
  std::string s(length, '\0');
  const int half = length / 2;
  const int twoThirds = length * 2 / 3;
  int i = 0;
  for (; i < half; i += 3) {
    s[i] = static_cast<char>(byteOf(key1, 0) ^ i);
    if (i + 1 < half) s[i + 1] = static_cast<char>(byteOf(key1, 1) + i);
    if (i + 2 < half) s[i + 2] = static_cast<char>(byteOf(key1, 2) ^ (i * 7));
  }
  for (i = half; i < twoThirds; ++i)
    s[i] = static_cast<char>(byteOf(key1, i) + i + (i >> 3));
  for (; i < length; ++i)
    s[i] = static_cast<char>(byteOf(key1, i + 2) ^ (i >> 1) ^ (i << 2) ^ byteOf(key1, 3));
  unsigned index = 0;
  for (i = 0; i < length; ++i) {
    index += byteOf(key2, i) + byteOf(key1, i + 1) + 1;
    s[i] = static_cast<char>(static_cast<uint8_t>(s[i]) ^ byteOf(key2, index));
  }
  return s;
}

void TCustomerCry::setKeys(uint32_t newKey1, uint32_t newKey2) {
  if (ready && newKey1 == key1 && newKey2 == key2) return;
  key1 = newKey1;
  key2 = newKey2;
  uint32_t k1 = newKey1 == 0 ? builtInKeys().journalCipherDefaultKey1 : newKey1;
  uint32_t k2 = (newKey2 == 0 || newKey2 == k1) ? k1 >> 3 : newKey2;
  std::string keyString = customerKeyString(k1, k2);
  ready = init(reinterpret_cast<const uint8_t *>(keyString.data()), static_cast<int>(keyString.size()),
               false, false);
}

bool TCustomerCry::encode(std::string &bytes) const {
  if (!ready) return false;
  encipher(bytes);
  return true;
}

bool TCustomerCry::decode(std::string &bytes) const {
  if (!ready) return false;
  decipher(bytes);
  return true;
}

TCustomerCry &getJournalLineCry() {
  static TCustomerCry cry;
  cry.setKeys(builtInKeys().journalCipherKey1, builtInKeys().journalCipherKey2);
  return cry;
}
