#pragma once
// Command-record streams: a compact binary container of records, each an id,
// a sub-id, a group and a payload of any length. Setup packs file names,
// file contents and settings into one byte string with it.
//
// Byte format: a sequence of records, no header, no end marker, little-endian.
//   byte 0    id (any value but 252, 253 and 254 for ordinary records)
//   byte 1    sub-id; the argument of a control record
//   bytes 2-3 low 16 bits of the payload length
//   bytes 4.. payload
// Control records have no payload:
//   254 g  the following records belong to group g (0 at the start)
//   253 b  bits 16-23 of the next record's payload length (only when not 0)
//   252 b  bits 24-31 of the next record's payload length (only when not 0)
// 252 and 253 stand directly before the record whose length they extend,
// 252 first.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Ids of the control records.
enum : uint8_t { cmdIdHighLength24 = 252, cmdIdHighLength16 = 253, cmdIdGroup = 254 };

// Results of TCommandStr::readRec.
enum TReadRecResult : int {
  rrEnd = 0,       // no further record
  rrRecord = 1,    // a record was read
  rrNoStream = 2,  // no stream to read (a missing stream object)
  rrBroken = 3,    // a header whose payload runs past the end; reading stops
};

// One record as read. data points into the stream's buffer and is valid only
// while that stream lives and is unchanged.
struct TCommandRec {
  uint8_t id = 0;
  uint8_t group = 0;
  uint8_t sub = 0;
  const char *data = nullptr;
  int32_t length = 0;
};

class TCommandStr {
 public:
  std::string buffer;         // the stream's bytes
  int64_t readPosition = 0;   // 0-based offset of the next header
  uint8_t readGroup = 0;
  uint8_t writeGroup = 0;
  bool readStarted = false;   // a record with payload was read: no more writing

  // Empties the buffer (keeping its memory) and the read and write state; a
  // group other than 0 is written as the first record.
  void reset(uint8_t group);
  // reset(0), then the buffer holds exactly the given bytes, ready for reading.
  void setText(const std::string &bytes);
  // Appends one record. False when reading has begun, the length is negative,
  // above 2^31 - 1, or above 0 without data, or the id is a control id.
  bool addRec(uint8_t group, uint8_t id, uint8_t sub, const void *data, int64_t length);
  bool addRec(uint8_t group, uint8_t id, uint8_t sub, const std::string &payload);
  // Reads the next record (see TReadRecResult).
  int readRec(TCommandRec &rec);
};

class TCommandRecAsObject {
 public:
  TCommandRec rec;
};

// The records of a whole stream, searchable by id.
class TCommandList {
 public:
  // An object the list keeps alive for its records (callers put the stream
  // here, since the records point into its buffer).
  std::unique_ptr<TCommandStr> ownedObject;
  std::vector<std::unique_ptr<TCommandRecAsObject>> items;

  int count() const { return static_cast<int>(items.size()); }
  TCommandRecAsObject *get(int index) const;
  // Reads the stream's records (from its current read position) and appends
  // one item per record. True when the stream ended cleanly; False for no
  // stream or a stream that breaks off inside a payload.
  bool loadFrom(TCommandStr *stream);
  // The first item at or after position (negative counts as 0) with that
  // id; position then points behind it. nullptr when none.
  TCommandRecAsObject *findRec(uint8_t id, int &position) const;
  TCommandRecAsObject *findFirstRec(uint8_t id) const;
};

// A copy of the record's payload ('' for none).
void commandRecDataToStr(const TCommandRec &rec, std::string &bytes);
// The payload begins with a structure whose first 16-bit value is its own
// size. When that size is above 1 and within the payload, min(size,
// destinationSize) bytes are copied to the destination, rest gets the bytes
// behind the structure and the result is True. False otherwise, also for a
// destination size below 2.
bool splitSizedStruct(const TCommandRec &rec, void *destination, int destinationSize, std::string &rest);
// head becomes the text before the first TAB and text the part after it;
// without a TAB head is the whole text and text ''.
void takeTabField(std::string &head, std::string &text);
