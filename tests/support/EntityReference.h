#pragma once
// The journal's entity text as its format defines it, one UTF-16 unit at a
// time: what the encoder (which copies runs of plain bytes at once) must
// give byte for byte.

#include <string>

#include "base/BasicsUnit.h"
#include "platform/Codepages.h"

inline std::string referenceEntity(const std::string &utf8) {
  std::u16string units;
  if (isAscii(utf8))
    for (const char c : utf8) units.push_back(char16_t(static_cast<unsigned char>(c)));
  else
    units = utf8ToUtf16(utf8);
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u >= 128 || (u < 32 && u != 9 && u != 30) || (u == 30 && i == 0))
      out += "&#" + std::to_string(unsigned(u)) + ";";
    else if (u == '&' && i + 1 < units.size() && units[i + 1] == '#')
      out += "&#38;";
    else
      out += char(u);
  }
  return out;
}
