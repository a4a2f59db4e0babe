#include "base/HashUnit.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <new>
#include <random>

const char kRandomCodeAlphabet[63] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

namespace {

// Word stems that must not appear in a code a person is shown, in the form
// containsUnwantedWord compares with: lower case, "o" for "0", "l" for "1".
// English, German, French, Spanish and Italian, offensive, violent, sexual or
// religious, and two digit strings.
const char *const kUnwantedWords[] = {
    // English
    "fuck", "shit", "cunt", "dick", "cock", "piss", "bitch", "whore", "slut", "porn",
    "sex", "rape", "kill", "nazi", "hitler", "nigg", "fag", "anal", "anus", "tits",
    "penis", "jesus", "allah", "satan", "god", "bomb", "terror", "kkk", "heil", "dead",
    // German
    "fick", "arsch", "hure", "nutte", "fotze", "wichs", "kack", "scheis", "mord", "tod",
    "hass", "sieg", "titte", "schwul",
    // French, Spanish, Italian
    "merde", "pute", "salop", "puta", "mierda", "culo", "polla", "cazzo", "merda", "stronz",
    // digit strings
    "666", "88",
};
static_assert(sizeof(kUnwantedWords) / sizeof(kUnwantedWords[0]) == 56);

std::mt19937 &pseudoRandomEngine() {
  // Seeded once, the first time anything needs it.
  static std::mt19937 engine{std::random_device{}()};
  return engine;
}

}  // namespace

void sha1OfBuffer(const void *data, size_t length, TSha1Digest &digest) {
  static const unsigned char kNothing = 0;
  if (!data) {
    data = &kNothing;
    length = 0;
  }
  unsigned int size = 0;
  if (EVP_Digest(data, length, digest.data(), &size, EVP_sha1(), nullptr) != 1 || size != digest.size()) {
    // libcrypto can only fail here when it cannot allocate its context.
    throw std::bad_alloc();
  }
}

void sha1OfString(const std::string &bytes, TSha1Digest &digest) {
  sha1OfBuffer(bytes.data(), bytes.size(), digest);
}

void sha1DigestToHex(const TSha1Digest &digest, std::string &text) {
  static const char kHex[] = "0123456789abcdef";
  text.clear();
  text.reserve(digest.size() * 2);
  for (uint8_t b : digest) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
}

bool cryptRandomBytes(void *buffer, int count) {
  if (count <= 0 || !buffer) return false;
  return RAND_bytes(static_cast<unsigned char *>(buffer), count) == 1;
}

void randomBytes(std::string &bytes, int count) {
  bytes.clear();
  if (count <= 0) return;
  bytes.resize(static_cast<size_t>(count));
  if (!cryptRandomBytes(bytes.data(), count)) bytes.clear();
}

void randomAlnum(std::string &text, int count) {
  text.clear();
  if (count <= 0) return;
  // Bytes of 248 and above are drawn again: 248 is the largest multiple of 62
  // below 256, so every character of the alphabet is equally likely.
  const unsigned kLimit = 256 - 256 % 62;
  text.reserve(static_cast<size_t>(count));
  unsigned char pool[64];
  while (static_cast<int>(text.size()) < count) {
    if (!cryptRandomBytes(pool, sizeof pool)) {
      text.clear();
      return;
    }
    for (unsigned char b : pool) {
      if (b >= kLimit) continue;
      text += kRandomCodeAlphabet[b % 62];
      if (static_cast<int>(text.size()) == count) break;
    }
  }
}

int pseudoRandom(int range) {
  if (range <= 0) return 0;
  return std::uniform_int_distribution<int>(0, range - 1)(pseudoRandomEngine());
}

void randomCode(std::string &text, int length) {
  if (length < 8) length = 8;
  int spread = length / 4;
  int actual = length - spread + pseudoRandom(2 * spread + 1);
  randomAlnum(text, actual);
}

bool containsUnwantedWord(const std::string &text) {
  std::string folded = text;
  for (char &c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    else if (c == '0') c = 'o';
    else if (c == '1') c = 'l';
  }
  return std::any_of(std::begin(kUnwantedWords), std::end(kUnwantedWords),
                     [&](const char *word) { return folded.find(word) != std::string::npos; });
}

void newRandomCode(std::string &text, int length) {
  do {
    randomCode(text, length);
  } while (containsUnwantedWord(text));
}
