#pragma once
// Base-32 text of integers and date-times.
//
// Data files and command lines hold date-times in this form, so every writer
// and reader must produce and accept exactly these texts. Digits are '0'-'9'
// then 'A'-'V' (values 0-31), most significant first, no leading zeros; only
// the signed integer forms may start with '-'. A date-time is written as the
// exact 64-bit pattern of its double, so reading it back gives the same bits.
//
// For date-times from 1 January 1900 to the end of 9999 the text has exactly
// 13 characters starting with '4'; such texts sort like the date-times.

#include <cstdint>
#include <string>
#include <string_view>

// At most 7 digits, with '-' in front only when signedForm is set, the value
// is negative and not the most negative one (that one, and every negative
// value without signedForm, is written as its unsigned 32-bit pattern).
std::string intToBase32Str(int32_t value, bool signedForm);
// 0 for an empty text, more than 7 digits, or any character that is no digit.
int32_t base32StrToInt(const std::string &text);

// The same with 64 bits and at most 13 digits.
std::string int64ToBase32Str(int64_t value, bool signedForm);
int64_t base32StrToInt64(const std::string &text);

// The bits of the double as an unsigned 64-bit number; never a sign.
std::string doubleToBase32Str(double value);
// doubleToBase32Str written at `to` (room for 13 bytes); its end.
char *writeDoubleBase32(char *to, double value);
double base32StrToDouble(const std::string &text);
// base32StrToDouble of a text where it stands.
double base32TextToDouble(std::string_view text);
