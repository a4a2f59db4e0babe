#pragma once
// Base64 as RFC 4648 defines it: the standard alphabet with "=" padding, no
// line breaks. Install orders and messages travel on the command line in it.

#include <string>

std::string encodeBase64(const std::string &bytes);
// The decoded bytes; false (out empty) for a text that is no complete Base64
// (wrong length, a character outside the alphabet, padding in the middle).
// Blanks and line breaks around the text are ignored.
bool decodeBase64(const std::string &text, std::string &out);
