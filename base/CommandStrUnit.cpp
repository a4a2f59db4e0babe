/*
 * Writes and reads a byte stream of records, each a four-byte header (id, argument, 16-bit length
 * with the low byte first) and its payload. Control records in between set the group of the
 * records after them or carry the upper length bits of the next one. Records are added first and
 * read afterwards; a list can collect them for searching by id. What is read points into the
 * stream's buffer, so the stream must outlive it unchanged.
 */
#include "base/CommandStrUnit.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

void putHeader(std::string &buffer, uint8_t id, uint8_t arg, uint16_t length) {
  const char header[4] = {static_cast<char>(id), static_cast<char>(arg), static_cast<char>(length & 0xFF),
                          static_cast<char>(length >> 8)};
  buffer.append(header, 4);
}

}  // namespace

void TCommandStr::reset(uint8_t group) {
  buffer.clear();
  readPosition = 0;
  readGroup = 0;
  writeGroup = 0;
  readStarted = false;
  if (group != 0) {
    putHeader(buffer, cmdIdGroup, group, 0);
    writeGroup = group;
  }
}

// The reset also forgets the write group, so a record added behind these bytes with a non-zero
// group writes its own group header.
void TCommandStr::setText(const std::string &bytes) {
  reset(0);
  buffer = bytes;
}

bool TCommandStr::addRec(uint8_t group, uint8_t id, uint8_t sub, const void *data, int64_t length) {
  if (readStarted || length < 0 || length > std::numeric_limits<int32_t>::max()) return false;
  if (length > 0 && !data) return false;
  // A control id written as an ordinary record would change how every later
  // record is read.
  if (id >= cmdIdHighLength24 && id <= cmdIdGroup) return false;
  // A group header is written only on a change, as the reader keeps the last group it met; group 0
  // therefore means "stay in the current group".
  if (group != 0 && group != writeGroup) {
    putHeader(buffer, cmdIdGroup, group, 0);
    writeGroup = group;
  }
  const uint32_t len = static_cast<uint32_t>(length);
  // A length of 74565 (0x12345) becomes a high-length header with argument 1 and a record header
  // with 0x2345. A zero upper byte needs no header, because the reader starts from 0.
  if (len > 0xFFFF) {
    if (len >> 24) putHeader(buffer, cmdIdHighLength24, static_cast<uint8_t>(len >> 24), 0);
    if ((len >> 16) & 0xFF) putHeader(buffer, cmdIdHighLength16, static_cast<uint8_t>(len >> 16), 0);
  }
  putHeader(buffer, id, sub, static_cast<uint16_t>(len & 0xFFFF));
  if (len > 0) buffer.append(static_cast<const char *>(data), len);
  return true;
}

bool TCommandStr::addRec(uint8_t group, uint8_t id, uint8_t sub, const std::string &payload) {
  return addRec(group, id, sub, payload.data(), static_cast<int64_t>(payload.size()));
}

int TCommandStr::readRec(TCommandRec &rec) {
  uint32_t high = 0;
  const int64_t size = static_cast<int64_t>(buffer.size());
  for (;;) {
    if (readPosition < 0 || size - readPosition < 4) return rrEnd;
    const auto *p = reinterpret_cast<const uint8_t *>(buffer.data() + readPosition);
    const uint8_t id = p[0];
    const uint8_t arg = p[1];
    const uint32_t low = p[2] | (static_cast<uint32_t>(p[3]) << 8);
    // The high bits extend only the next ordinary record: a 253 record after a
    // 252 record keeps its own (16-bit) length.
    const bool control = id >= cmdIdHighLength24 && id <= cmdIdGroup;
    const uint32_t length = control ? low : (high | low);
    const int64_t payloadStart = readPosition + 4;
    if (static_cast<int64_t>(length) > size - payloadStart || length > std::numeric_limits<int32_t>::max()) {
      // The payload would run past the end: stop here for good, so that the
      // same header is not returned again.
      readPosition = size;
      return rrBroken;
    }
    // From the first payload on addRec refuses, since an append could move the buffer that the
    // returned data pointers refer to.
    if (length > 0) readStarted = true;
    readPosition = payloadStart + length;
    switch (id) {
      case cmdIdGroup:
        readGroup = arg;
        continue;
      case cmdIdHighLength16:
        // Replaces only its own byte, so the two high-length records may come in either order.
        high = (high & 0xFF000000u) | (static_cast<uint32_t>(arg) << 16);
        continue;
      case cmdIdHighLength24:
        high = (high & 0x00FF0000u) | (static_cast<uint32_t>(arg) << 24);
        continue;
      default:
        rec.id = id;
        rec.group = readGroup;
        rec.sub = arg;
        rec.data = buffer.data() + payloadStart;
        rec.length = static_cast<int32_t>(length);
        return rrRecord;
    }
  }
}

TCommandRecAsObject *TCommandList::get(int index) const {
  if (index < 0 || index >= count()) return nullptr;
  return items[static_cast<size_t>(index)].get();
}

bool TCommandList::loadFrom(TCommandStr *stream) {
  if (!stream) return false;
  for (;;) {
    TCommandRec rec;
    const int result = stream->readRec(rec);
    // On a broken stream the result is false, but the records read before it stay in the list.
    if (result != rrRecord) return result == rrEnd;
    auto item = std::make_unique<TCommandRecAsObject>();
    item->rec = rec;
    items.push_back(std::move(item));
  }
}

// Passing the same variable again walks through all matches: for ids 5, 7, 5 a search for 5 sets
// position to 1, then 3, then returns nullptr and leaves it at 3.
TCommandRecAsObject *TCommandList::findRec(uint8_t id, int &position) const {
  for (int i = std::max(position, 0); i < count(); ++i) {
    if (items[static_cast<size_t>(i)]->rec.id == id) {
      position = i + 1;
      return items[static_cast<size_t>(i)].get();
    }
  }
  return nullptr;
}

TCommandRecAsObject *TCommandList::findFirstRec(uint8_t id) const {
  int position = 0;
  return findRec(id, position);
}

void commandRecDataToStr(const TCommandRec &rec, std::string &bytes) {
  if (!rec.data || rec.length <= 0) {
    bytes.clear();
    return;
  }
  bytes.assign(rec.data, static_cast<size_t>(rec.length));
}

bool splitSizedStruct(const TCommandRec &rec, void *destination, int destinationSize, std::string &rest) {
  if (!destination || destinationSize < 2 || !rec.data || rec.length < 2) return false;
  const auto *p = reinterpret_cast<const uint8_t *>(rec.data);
  const int size = p[0] | (p[1] << 8);
  // The size counts its own two bytes, hence at least 2.
  if (size <= 1 || size > rec.length) return false;
  // Copes with a struct of another length than the caller's: size 12 with room for 8 copies 8
  // bytes, and rest still starts at byte 12. A shorter struct leaves the end of the destination as
  // the caller set it.
  std::memcpy(destination, rec.data, static_cast<size_t>(std::min(size, destinationSize)));
  rest.assign(rec.data + size, static_cast<size_t>(rec.length - size));
  return true;
}

// Called repeatedly it takes a line apart: "a\tb" gives "a" and leaves "b", the next call gives
// "b" and leaves "".
void takeTabField(std::string &head, std::string &text) {
  const size_t tab = text.find('\t');
  if (tab == std::string::npos) {
    head = std::move(text);
    text.clear();
    return;
  }
  head = text.substr(0, tab);
  text.erase(0, tab + 1);
}
