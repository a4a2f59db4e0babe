#pragma once
// Codings applied to values before they go into text files, and the
// ';'-separated lists many record fields hold.
//
// The position shift moves every punctuation character (blank to "/"), digit
// and ASCII letter forward inside its own class by an amount taken from its
// 1-based position: p mod 8 for punctuation and digits, p mod 16 for letters,
// wrapping inside the class. Every other byte, including every byte of a
// multi-byte UTF-8 character, stays. The record store codes stored values
// with it; a stored value reads back only with exactly this rule.
//
// A sealed text is upper-case hex: an 8-digit tag (an id combined with the
// sealing constant), the text's bytes, and a two-digit check value over both;
// optionally position-shifted as a whole. The sealing constant and the check
// value's start and mask are built-in constants; sealed texts in stored files
// read back only with the same values.
//
// Nothing here keeps state; every routine may be called from any thread.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class TStrings;

// ---- Position shift ----
std::string shiftScramble(const std::string &text);
std::string shiftUnscramble(const std::string &coded);
void shiftUnscrambleInPlace(std::string &text);
void shiftScrambleInPlace(std::string &text);
// out becomes shiftScramble(text) when every byte of the text is from 32 to
// 127 and none is "&" (true); false otherwise, out then unspecified. One
// pass over the text, where checking, copying and shifting take three.
bool shiftScramblePlainInto(std::string &out, std::string_view text);
// The same into the text's size in bytes at out (which must not overlap
// it), telling what it met: kShiftNotPlain when a byte is not plain (the
// bytes at out then unspecified), kShiftCodedQuotes when a coded byte is a
// blank, a double quote or a comma (what a record line quotes).
constexpr unsigned kShiftNotPlain = 1, kShiftCodedQuotes = 2;
unsigned shiftScramblePlainTo(char *out, std::string_view text);
// The table it codes with: per position class (the 1-based position mod 16)
// and byte, the coded byte, and what it met (shifted 8 bits up).
using TPlainShiftTable = std::array<std::array<uint16_t, 256>, 16>;
const TPlainShiftTable &plainShiftTable();
// shiftScramblePlainTo of a text of fewer than 16 bytes (most values: a few
// bytes) where it is called, with that table; shiftScramblePlainTo codes the
// rest behind its last 16 bytes with it too. Each byte at its fixed row,
// entered by the text's size (cheaper than a loop over so few bytes).
inline unsigned shiftScramblePlainShortTo(char *out, std::string_view text, const TPlainShiftTable &table) {
  const auto *in = reinterpret_cast<const unsigned char *>(text.data());
  unsigned flags = 0;
  // (Each step in place: a call per byte would cost more than the byte.)
  const auto step = [&](size_t k) __attribute__((always_inline)) {
    const uint16_t e = table[k + 1][in[k]];
    flags |= e;
    out[k] = static_cast<char>(e);
  };
  switch (text.size()) {
    case 15: step(14); [[fallthrough]];
    case 14: step(13); [[fallthrough]];
    case 13: step(12); [[fallthrough]];
    case 12: step(11); [[fallthrough]];
    case 11: step(10); [[fallthrough]];
    case 10: step(9); [[fallthrough]];
    case 9: step(8); [[fallthrough]];
    case 8: step(7); [[fallthrough]];
    case 7: step(6); [[fallthrough]];
    case 6: step(5); [[fallthrough]];
    case 5: step(4); [[fallthrough]];
    case 4: step(3); [[fallthrough]];
    case 3: step(2); [[fallthrough]];
    case 2: step(1); [[fallthrough]];
    case 1: step(0); [[fallthrough]];
    default: break;
  }
  return flags >> 8;
}

// ---- Hex text and check value ----
// Every byte as two upper-case hex digits.
std::string strToHex(const std::string &bytes);
// The bytes of an even-length hex text (either case). '' and False when it is
// shorter than 2, of odd length, or holds a pair that is not hex.
bool hexToStr(std::string &result, const std::string &hex);
// The text followed by its two-digit check value; '' for ''.
std::string appendCheckHex(const std::string &text);
// Removes a trailing check value: True for '' (unchanged); False for one
// character, or when the last two are not hex (unchanged); else they are
// removed and the result says whether they matched.
bool stripCheckHex(std::string &text);

// ---- Sealing ----
// '' for ''; else tag + hex of the text + check, position-shifted when asked.
std::string sealText(uint32_t id, const std::string &text, bool scramble);
// Opens a sealed text in place. '' stays '' (True). With id 0 the tag is not
// checked. On False the text holds an intermediate form; ignore it.
bool unsealText(uint32_t id, std::string &text, bool unscramble);

// ---- ';'-lists ----
// Whether the item is a whole element of the list (case-sensitive).
bool inSemicolonList(const std::string &item, const std::string &list);
// Appends the item (cut before any ';' it holds) without a duplicate test.
void appendToSemicolonList(std::string &list, const std::string &item);
// Appends a non-empty item that is not yet an element; True when appended.
bool addToSemicolonList(std::string &list, const std::string &item);
// Removes every element equal to the item.
void removeFromSemicolonList(std::string &list, const std::string &item);
// Replaces the lines of the list by the items of the text; a single trailing
// ';' adds no empty line.
void semicolonListToStrings(const std::string &text, TStrings *lines);
// The lines joined with ';'; '' for an empty or missing list.
std::string stringsToSemicolonList(const TStrings *lines);

// ---- Field splitting ----
// Takes the part before the first ';' off the text (the whole text when
// there is none) and returns it.
std::string nextSemicolonItem(std::string &text);
std::string splitAtChar(std::string &text, char separator);
std::string splitAtDot(std::string &text);
std::u16string takeTokenW(std::u16string &text, char16_t separator);
// The field with the 0-based index; '' when there are fewer fields.
std::string nthField(const std::string &text, int index, char separator);
// Takes the next field off the text. A field that starts with a double quote
// or an apostrophe runs to that quote followed by the separator (doubled
// quotes inside are skipped) and is unquoted; any other runs to the
// separator. The text keeps what follows the separator.
std::string takeQuotedField(std::string &text, char separator);
// Rewrites every line into TAB-separated, unquoted fields. The lines are
// split at TAB when any line holds one, else at ';'.
void toTabSeparatedLines(TStrings *lines);
