#pragma once
// Conversions between Windows code pages, UTF-8 and UTF-16.
//
// Code pages are identified by their Windows numbers. The "system ANSI code
// page" is Windows-1252 on every machine and the OEM code page is 850, whatever
// the locale says, so stored files read the same everywhere. UTF-8 and UTF-16
// are converted by our own code; every other code page goes through glibc
// iconv.
//
// Decoding never fails: a byte sequence that is not valid in the code page
// becomes U+FFFD, one per offending byte (Windows-1252's five unassigned bytes
// become the C1 control characters of the same number, as Windows does).
// Encoding reports whether every character fitted; one that does not is
// written as "?".

#include <string>
#include <string_view>

constexpr int CP_ACP = 0;          // system ANSI code page (Windows-1252)
constexpr int CP_OEMCP = 1;        // OEM code page (850)
constexpr int CP_THREAD_ACP = 3;   // same as CP_ACP here
constexpr int cpWindows1252 = 1252;
constexpr int cpOem850 = 850;
constexpr int cpUtf16LE = 1200;
constexpr int cpUtf16BE = 1201;
constexpr int CP_UTF7 = 65000;
constexpr int CP_UTF8 = 65001;

// The iconv name of a code page ("CP1252", "ISO-8859-15", ...), or nullptr
// when the number is not one we know. 0 and 3 give the ANSI code page, 1 OEM.
const char *codePageIconvName(int codePage);
// True when texts in the code page can be converted here.
bool isCodePageSupported(int codePage);

// UTF-8 <-> UTF-16. Invalid UTF-8 bytes and unpaired surrogates become U+FFFD.
std::u16string utf8ToUtf16(std::string_view utf8);
// utf8ToUtf16 appending to out.
void appendUtf8ToUtf16(std::u16string &out, std::string_view utf8);
// Appends the UTF-16 units of a text made of ASCII and two-byte sequences
// (the Latin letters, umlauts included) only, as utf8ToUtf16 gives them,
// and is true; for a text with any other byte sequence, valid or not, out
// stays as it was and the answer is false.
bool appendPlainUtf8ToUtf16(std::u16string &out, std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view text);
// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool isValidUtf8(std::string_view bytes);
// The code point of the UTF-8 sequence at position i, which then moves behind
// it; -1 when the byte at i does not start a well-formed sequence (i then
// moves by one byte).
long nextUtf8CodePoint(std::string_view utf8, size_t &i);
// Appends the UTF-8 form of a code point. Values up to 0x1FFFFF are written
// in their plain 1 to 4 byte form without checking (surrogates and values
// above U+10FFFF included), so a caller that re-encodes what it decoded keeps
// the bytes; a caller that must write well-formed UTF-8 replaces such values
// first. A value with no 4-byte form becomes U+FFFD.
void appendUtf8(std::string &out, char32_t cp);
// Writes the same bytes as appendUtf8 at `to` (room for 4) and returns where
// they end.
char *writeUtf8(char *to, char32_t cp);

// Bytes in a code page -> UTF-16 / UTF-8. An unknown code page gives ''.
std::u16string codePageToUtf16(std::string_view bytes, int codePage);
std::string codePageToUtf8(std::string_view bytes, int codePage);
// UTF-16 / UTF-8 -> bytes in a code page. False when a character has no byte
// form in the code page (it is written as "?") or the code page is unknown
// (out is then '').
bool utf16ToCodePage(std::u16string_view text, int codePage, std::string &out);
bool utf8ToCodePage(std::string_view utf8, int codePage, std::string &out);

// The system ANSI code page (Windows-1252) and the OEM code page (850).
std::string ansiToUtf8(std::string_view bytes);
bool utf8ToAnsi(std::string_view utf8, std::string &out);
std::string oemToUtf8(std::string_view bytes);
bool utf8ToOem(std::string_view utf8, std::string &out);

// One Windows-1252 byte as its UTF-16 unit (table look-up, for hot loops).
char16_t ansiByteToUtf16(unsigned char byte);
