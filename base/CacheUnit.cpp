/*
 * Appends bytes to one growing buffer and, in the string class, first converts texts to the
 * buffer's code page. The adding methods make room through ensureFree and then copy with append,
 * so a failed growth leaves the bytes written so far in place. Between calls used_ plus free_
 * equals the buffer's length, and the copying relies on that sum. Wide text is turned into bytes
 * and then takes the same path as raw text.
 */
#include "base/CacheUnit.h"

#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>

#include "base/PgmSetUnit.h"
#include "platform/Codepages.h"

namespace {

// Resizes the buffer; false, with the memory error noted, when it cannot.
bool resizeBuffer(std::string &buffer, size_t n) {
  // A failed resize leaves the string unchanged, so callers that return at once keep counters that
  // still match it.
  try {
    buffer.resize(n);
    return true;
  } catch (const std::bad_alloc &) {
  } catch (const std::length_error &) {
  }
  getPgmSet().memoryError = true;
  return false;
}

}  // namespace

TGrowingMem::TGrowingMem(int64_t growStep) : growStep_(growStep > 0 ? growStep : 1000) {}

void TGrowingMem::reset() {
  used_ = 0;
  free_ = static_cast<int64_t>(buffer.size());
}

void TGrowingMem::clear() {
  std::string().swap(buffer);
  used_ = 0;
  free_ = 0;
}

std::string TGrowingMem::getString() {
  if (used_ <= 0) return "";
  // Gives up the spare bytes, so the next addition has to grow the buffer again; best called when
  // the text is complete.
  buffer.resize(static_cast<size_t>(used_));
  free_ = 0;
  return buffer;
}

char *TGrowingMem::getBuffer() { return buffer.data(); }

char *TGrowingMem::getBytePtr(int64_t position) {
  if (position < 1 || position > static_cast<int64_t>(buffer.size())) return nullptr;
  return buffer.data() + (position - 1);
}

bool TGrowingMem::grow(int64_t n) {
  if (n < 1) return true;
  if (!resizeBuffer(buffer, buffer.size() + static_cast<size_t>(n))) return false;
  free_ += n;
  return true;
}

bool TGrowingMem::reserve(int64_t n) {
  if (n > static_cast<int64_t>(buffer.size()) && !resizeBuffer(buffer, static_cast<size_t>(n))) return false;
  free_ = static_cast<int64_t>(buffer.size()) - used_;
  return true;
}

// growBy must be at least needed, since the room is not checked again after growing: with 10 bytes
// free, 50 needed and a step of 1000, the buffer gains 1050 and 1010 stay free after the append.
bool TGrowingMem::ensureFree(int64_t needed, int64_t growBy) { return free_ >= needed || grow(growBy); }

// The caller must have made length bytes free beforehand.
void TGrowingMem::append(const char *data, int64_t length) {
  std::memcpy(buffer.data() + used_, data, static_cast<size_t>(length));
  used_ += length;
  free_ -= length;
}

bool TGrowingMem::addBytes(const void *data, int64_t length) {
  if (!data || length < 0) return false;
  if (length == 0) return true;
  const char *src = static_cast<const char *>(data);
  // Bytes taken from this buffer itself must be found again after it moved.
  std::less<const char *> before;
  // std::less orders pointers into unrelated memory too, which a plain comparison does not
  // guarantee.
  bool inside = !buffer.empty() && !before(src, buffer.data()) && before(src, buffer.data() + buffer.size());
  size_t offset = inside ? static_cast<size_t>(src - buffer.data()) : 0;
  if (!ensureFree(length, length + growStep_)) return false;
  if (inside) src = buffer.data() + offset;
  append(src, length);
  return true;
}

bool TGrowingMem::addBytesOf(const std::string &bytes) { return addBytes(bytes.data(), static_cast<int64_t>(bytes.size())); }

bool TGrowingMem::addTwo(const std::string &s1, const std::string &s2) {
  int64_t total = static_cast<int64_t>(s1.size() + s2.size());
  if (!ensureFree(total, total + growStep_)) return false;
  append(s1.data(), static_cast<int64_t>(s1.size()));
  append(s2.data(), static_cast<int64_t>(s2.size()));
  return true;
}

bool TGrowingMem::addThree(const std::string &s1, const std::string &s2, const std::string &s3) {
  int64_t total = static_cast<int64_t>(s1.size() + s2.size() + s3.size());
  if (!ensureFree(total, total + growStep_)) return false;
  append(s1.data(), static_cast<int64_t>(s1.size()));
  append(s2.data(), static_cast<int64_t>(s2.size()));
  append(s3.data(), static_cast<int64_t>(s3.size()));
  return true;
}

bool TGrowingMem::addByte(uint8_t byte) {
  if (!ensureFree(1, growStep_ + 4)) return false;
  char c = static_cast<char>(byte);
  append(&c, 1);
  return true;
}

bool TGrowingMem::setString(const std::string &text) {
  reset();
  if (text.empty()) return true;
  int64_t length = static_cast<int64_t>(text.size());
  if (static_cast<int64_t>(buffer.size()) < length) {
    // Releasing the old buffer first spares copying content that is being replaced, but a failed
    // allocation then leaves the text empty.
    clear();
    if (!reserve(length + growStep_)) return false;
  }
  append(text.data(), length);
  return true;
}

TGrowingString::TGrowingString(int64_t growStep, uint16_t codePage) : TGrowingMem(growStep) {
  codePage_ = codePage == 0 ? CP_UTF8 : codePage;
}

bool TGrowingString::add(const std::string &text, uint16_t textCodePage) {
  if (text.empty()) return true;
  if (codePage_ != cpRawBytes) {
    uint16_t from = textCodePage == 0 ? CP_UTF8 : textCodePage;
    // Only a text in a different, real code page takes the detour through UTF-16; raw bytes, or
    // bytes for a raw buffer, go in unchanged.
    if (from != codePage_ && from != cpRawBytes) return addWide(codePageToUtf16(text, from));
  }
  return addBytesOf(text);
}

bool TGrowingString::addWide(const std::u16string &text) {
  if (text.empty()) return true;
  int target = codePage_ == cpRawBytes ? CP_UTF8 : codePage_;
  if (!isCodePageSupported(target)) return false;
  std::string bytes;
  utf16ToCodePage(text, target, bytes);  // characters without a byte form become "?"
  return addBytesOf(bytes);
}

bool TGrowingString::addCopy(const std::string &text, int64_t index, int64_t count, uint16_t textCodePage) {
  if (index < 1) {  // positions before the text shorten the copy
    // Index -1 with count 5 covers positions -1 to 3, so count becomes 3 and positions 1 to 3 are
    // copied.
    count += index - 1;
    index = 1;
  }
  if (count <= 0 || index > static_cast<int64_t>(text.size())) return true;
  return add(text.substr(static_cast<size_t>(index - 1), static_cast<size_t>(count)), textCodePage);
}
