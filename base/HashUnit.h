#pragma once
// Digests and random codes.
//
// SHA-1 of byte texts with its lower-case hexadecimal form (password hashes of
// the older kind and the check of an external library's file), and random
// alphanumeric codes drawn from the operating system's cryptographic random
// source (first password values, login tokens). Codes are redrawn while they
// contain an unwanted word, so that nobody is shown an offensive code.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

using TSha1Digest = std::array<uint8_t, 20>;

// The 62 characters random codes are made of, in this order.
extern const char kRandomCodeAlphabet[63];

// SHA-1 of all bytes of the text (no conversion; an empty text hashes zero bytes).
void sha1OfString(const std::string &bytes, TSha1Digest &digest);
// SHA-1 of a byte range; a null pointer counts as no bytes.
void sha1OfBuffer(const void *data, size_t length, TSha1Digest &digest);
// The 20 digest bytes as 40 lower-case hexadecimal characters, high digit first.
void sha1DigestToHex(const TSha1Digest &digest, std::string &text);

// Fills the buffer from the cryptographic random generator. False when count
// is 0 or below, the buffer is null, or the generator failed.
bool cryptRandomBytes(void *buffer, int count);
// A string of count random bytes; '' on failure.
void randomBytes(std::string &bytes, int count);
// count random characters of the alphabet; '' on failure.
void randomAlnum(std::string &text, int count);
// A random alphanumeric code of about the given length: a length below 8
// becomes 8, the actual length lies between length - length/4 and
// length + length/4 inclusive. '' on failure.
void randomCode(std::string &text, int length);
// True when the text, lower-cased and with "0" read as "o" and "1" as "l",
// contains an entry of the unwanted-word list.
bool containsUnwantedWord(const std::string &text);
// randomCode repeated until the code contains no unwanted word; '' when no
// random source is available (callers must cope with an empty code).
void newRandomCode(std::string &text, int length);

// The ordinary (not cryptographic) pseudo-random generator of the program,
// seeded once on first use: a value from 0 to range - 1 (0 for range <= 0).
int pseudoRandom(int range);
