#pragma once
// The extended search: one plain text looked for in many fields of all
// active buildings, doors, cylinders, keys, key bunches and persons, and in
// the handover data of all keys. Each hit becomes a row with its kind, its
// name, the passage from shortly before the hit and the whole searched text;
// the chosen row's result record tells the caller which record (and which
// handover) to show. Nothing of a record's text is cut here: how much of it
// fits is the window's business.
//
// A record's search text is its field values, each followed by two
// characters of code 30, empty values contributing nothing. Search text and
// record text are upper-cased by the base library's Unicode mapping, which
// maps one character to one character, so a character position in the
// upper-cased text is the same position in the stored text. Passages are
// counted in characters and never cut a UTF-8 sequence.

#include <cstdint>
#include <string>
#include <vector>

struct TSeekResultRec {
  int64_t recordId = 0;
  int64_t holderId = 0;        // for a hit in a handover's remark or copy id
  std::string documentNumber;  // that handover's document number
};

struct TSeekRow {
  std::string kind;     // " " + the kind's term
  std::string name;     // " " + the record's name or description
  std::string passage;  // " " + the text from 15 characters before the hit to its end
  std::string text;     // " " + the whole searched text of the record or handover
  TSeekResultRec result;
};

// The options of the running search.
extern bool seekIgnoreBlanks;
extern bool seekIgnoreSeparators;

// The separators that "Trennzeichen ignorieren" drops: ' + , - . / : ; \ | ~
bool isSeekSeparator(char c);
// The text without blanks and/or separators, as the options say.
std::string stripSeekText(const std::string &text, bool blanks, bool separators);
// The search text as compared: stripped, upper-cased.
std::string prepareSeekText(const std::string &text, bool blanks, bool separators);
// The hit test of one record's search text (prepared: the prepared search
// text, not empty). True on a hit; passage then holds the text from 15
// characters before the hit to the end, with code 30 turned into blanks
// (without the leading blank of a row).
bool seekHit(const std::string &recordText, const std::string &prepared, std::string &passage);

// Drops the searched texts kept between searches (a logout: nothing of one
// database stays in memory for the next).
void forgetSeekTexts();

// Runs a search over the global store (reloaded first). -1: no database
// (the error was shown); 0: nothing to search (a text of blanks, or nothing
// left after stripping); 1: searched, rows filled in the order of the kinds.
int32_t runSeek(const std::string &text, bool ignoreBlanks, bool ignoreSeparators, std::vector<TSeekRow> &rows);
