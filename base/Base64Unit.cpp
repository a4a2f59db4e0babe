/*
 * Encodes and decodes Base64 through OpenSSL's one-shot block functions and adds what those leave
 * to the caller: sizing the buffers, checking the form before decoding, and taking the padding off
 * the decoded length.
 */
#include "base/Base64Unit.h"

#include <openssl/evp.h>

#include <vector>

std::string encodeBase64(const std::string &bytes) {
  if (bytes.empty()) return std::string();
  // Four characters for each started group of three bytes, plus the NUL that EVP_EncodeBlock
  // appends: 4 bytes need 4 * 2 + 1 = 9.
  std::vector<unsigned char> out(4 * ((bytes.size() + 2) / 3) + 1);
  const int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char *>(bytes.data()),
                                static_cast<int>(bytes.size()));
  return n > 0 ? std::string(reinterpret_cast<const char *>(out.data()), size_t(n)) : std::string();
}

bool decodeBase64(const std::string &text, std::string &out) {
  out.clear();
  size_t first = 0, last = text.size();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (first < last && blank(text[first])) ++first;
  while (last > first && blank(text[last - 1])) --last;
  const std::string body = text.substr(first, last - first);
  if (body.empty() || body.size() % 4 != 0) return false;
  // EVP_DecodeBlock accepts some things RFC 4648 does not; check the form first.
  size_t padding = 0;
  for (size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '+' || c == '/';
    if (c == '=') {
      if (i + 2 < body.size()) return false;
      ++padding;
    } else if (!alphabet || padding > 0) {
      return false;
    }
  }
  std::vector<unsigned char> buffer(body.size() / 4 * 3 + 1);
  const int n = EVP_DecodeBlock(buffer.data(), reinterpret_cast<const unsigned char *>(body.data()),
                                static_cast<int>(body.size()));
  // EVP_DecodeBlock counts whole groups of three and includes the zero bytes that padding stands
  // for: "QQ==" gives n = 3, and 3 - 2 leaves the one real byte.
  if (n < 0 || size_t(n) < padding) return false;
  out.assign(reinterpret_cast<const char *>(buffer.data()), size_t(n) - padding);
  return true;
}
