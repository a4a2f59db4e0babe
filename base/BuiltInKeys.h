#pragma once
// The program's built-in keys and constants, kept in one place.
//
// Stored data depends on these values: journal lines written with one set of
// cipher keys can only be read with the same set. The values below are the
// project's defaults; the settings layer may replace them once at start-up
// (before any unit reads them), and every unit reads them from here instead
// of keeping a copy of its own. They protect against casual edits of stored
// texts, not against a determined reader: none of them is a secret.
//
// Add a field for each further built-in constant, with its default.

#include <cstdint>
#include <string>

struct TBuiltInKeys {
  // Journal line cipher ("z=" lines): the two key values the process-wide
  // cipher is keyed with, and the value that replaces a first key of 0.
  uint32_t journalCipherKey1 = 0x96C346BEu;
  uint32_t journalCipherKey2 = 0xA49EE354u;
  uint32_t journalCipherDefaultKey1 = 0x4750AC29u;
  // Sealed texts (user rights, link credentials): the constant the id tag is
  // combined with, and the start value and mask of the two-digit check value.
  uint32_t sealingConstant = 0x5E3A91C7u;
  uint8_t checkValueStart = 0x6Bu;
  uint8_t checkValueMask = 0xB4u;
  // Photo store scrambling: the two keys as letter pairs (each pair one byte,
  // low half first, 'A' = 0). Every installation that shares photo files
  // must use the same values.
  std::string photoKeyAText = "NGKDBPAJOEFMHCLIGBPNDKAFMJECOHLBIGNDPKAE";
  std::string photoKeyBText = "HDMAKPBFOJCLGE";
  // The salts of the older password digests (checked at login until a
  // password is stored in the current form): A before and B after the
  // password for the first round, C after the password (with its inserted
  // letter) for the second.
  std::string oldPasswordSaltA = "q7";
  std::string oldPasswordSaltB = "#";
  std::string oldPasswordSaltC = "\xE2\x82\xAC" "k";
};

// The keys in force (the defaults unless replaced).
const TBuiltInKeys &builtInKeys();
// Replaces the keys in force; meant for the start-up code that reads settings.
void setBuiltInKeys(const TBuiltInKeys &keys);
