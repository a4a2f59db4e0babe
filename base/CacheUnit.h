#pragma once
// Append-only byte buffers for building files and long texts.
//
// TGrowingMem appends into one buffer that keeps growStep spare bytes behind
// what was written, so a file is built without one allocation per piece.
// `used` counts the bytes written, `free` the spare bytes behind them. A failed
// allocation makes the adding operation return false and marks the program
// environment's memory error; the content written so far stays.
//
// TGrowingString gives the buffer a code page and converts what is added to
// it. Texts in the program are UTF-8 (code page 65001); 65535 marks raw bytes
// that are never converted.

#include <cstdint>
#include <string>

#include "base/OwnedObjectUnit.h"

inline constexpr uint16_t cpRawBytes = 65535;

class TGrowingMem : public TObject {
 public:
  // growStep: extra bytes on each growth; 1000 when 0 or less.
  explicit TGrowingMem(int64_t growStep = 1000);

  // Nothing written; the buffer stays for reuse.
  void reset();
  // Buffer released; used and free 0.
  void clear();

  // The bytes written so far. Cuts the buffer to them first (free becomes 0).
  std::string getString();
  // The first byte (of an empty text when there is no buffer).
  char *getBuffer();
  // The byte at a 1-based position; nullptr below 1 or beyond the buffer.
  char *getBytePtr(int64_t position);

  // Lengthens the buffer by n bytes (true at once for n < 1).
  bool grow(int64_t n);
  // Makes the buffer at least n bytes long; free becomes length minus used.
  bool reserve(int64_t n);

  // Appends bytes; false for a null pointer or a negative length.
  bool addBytes(const void *data, int64_t length);
  // The raw bytes of a string, without conversion.
  bool addBytesOf(const std::string &bytes);
  // Several strings, growing once by their total.
  bool addTwo(const std::string &s1, const std::string &s2);
  bool addThree(const std::string &s1, const std::string &s2, const std::string &s3);
  bool addByte(uint8_t byte);
  // Replaces the content by the text (an empty text only resets).
  bool setString(const std::string &text);

  uint16_t codePage() const { return codePage_; }
  int64_t used() const { return used_; }
  int64_t free() const { return free_; }
  int64_t growStep() const { return growStep_; }

 protected:
  uint16_t codePage_ = cpRawBytes;

 private:
  bool ensureFree(int64_t needed, int64_t growBy);
  void append(const char *data, int64_t length);

  std::string buffer;
  int64_t used_ = 0;
  int64_t free_ = 0;
  int64_t growStep_ = 1000;
};

class TGrowingString : public TGrowingMem {
 public:
  // codePage 0: the program's default, UTF-8.
  TGrowingString(int64_t growStep, uint16_t codePage);

  // Appends a text given in textCodePage (0: UTF-8, 65535: raw bytes); it is
  // converted when the buffer has another code page. Unrepresentable
  // characters become "?".
  bool add(const std::string &text, uint16_t textCodePage = 65001);
  // Appends a wide text in the buffer's code page (UTF-8 when raw).
  bool addWide(const std::u16string &text);
  // Appends count characters of the text from the 1-based index.
  bool addCopy(const std::string &text, int64_t index, int64_t count, uint16_t textCodePage = 65001);
};
