#pragma once
// Journal line cipher: a small byte cipher that keeps journal lines ("z="
// lines) from being read or edited with a text editor.
//
// This is tamper evidence, not secrecy: the keys are built into the program
// (base/BuiltInKeys.h). Together with the check value the journal adds to a
// line before enciphering it, any edit of the stored bytes is noticed.
//
// The encoding table E is a Latin square (every row and every column is a
// permutation of 0..255); D inverts it per column: D[E[r][c]][c] == r.
// Enciphering runs a forward and a backward chain over the bytes, so each
// output byte depends on the key and on every byte of the line. Changing any
// value in this unit makes stored lines unreadable.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Work array used while the tables are built; kUnset marks an empty cell.
class TTempArray {
 public:
  static constexpr uint16_t kUnset = 1024;
  TTempArray();
  uint16_t &at(int row, int column) { return cells_[row * 256 + column]; }
  uint16_t at(int row, int column) const { return cells_[row * 256 + column]; }

 private:
  std::vector<uint16_t> cells_;
};

class TCrypt {
 public:
  using TTable = std::array<std::array<uint8_t, 256>, 256>;  // [value][column]

  TCrypt();
  virtual ~TCrypt() = default;

  // Expands the key, builds both tables and sets `initialised`. With `verify`
  // every row and column of E must sum to 32640, else the result is false.
  // randomMode draws the tables at random instead of from the key (the
  // program itself always keys them). An empty key is refused.
  bool init(const uint8_t *keyBytes, int keyLength, bool randomMode, bool verify);

  // Every row and every column of E sums to 0 + 1 + ... + 255.
  bool tablesSumCheck() const;

  // In-place transforms with the built tables; same length out as in.
  void encipher(std::string &bytes) const;
  void decipher(std::string &bytes) const;

  std::vector<uint8_t> key;  // the expanded key, at least 16 bytes
  uint8_t keySum = 0;        // sum of the key bytes modulo 256
  std::unique_ptr<TTable> E;
  std::unique_ptr<TTable> D;
  bool initialised = false;

 private:
  void expandKey(const uint8_t *keyBytes, int keyLength);
  void buildTables(bool randomMode);
};

// A TCrypt keyed by two 32-bit values.
class TCustomerCry : public TCrypt {
 public:
  // Keys the cipher; does nothing when already ready with the same values.
  // key1 == 0 takes the built-in default first value; key2 == 0 or equal to
  // key1 takes key1 shifted right by 3 bits.
  void setKeys(uint32_t key1, uint32_t key2);

  // False (bytes unchanged) until keyed; else transforms in place, true.
  bool encode(std::string &bytes) const;
  bool decode(std::string &bytes) const;

  uint32_t key1 = 0;
  uint32_t key2 = 0;
  bool ready = false;
};

// The key string derived from the two (already defaulted) key values.
std::string customerKeyString(uint32_t key1, uint32_t key2);

// The process-wide cipher of the journal lines, keyed on first use with the
// built-in journal keys.
TCustomerCry &getJournalLineCry();
