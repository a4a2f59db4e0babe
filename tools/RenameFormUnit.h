#pragma once
// Mass renaming without the window (tools/ui/RenameFormUnitUi): persons to
// "last name, first name", keys and cylinders after their lock number, and
// the names of the listed records cut at a word. Each runs under the guard
// of the mass changes; the renames write no journal line.

#include <cstdint>
#include <string>

class TItemList;

// The person's name turned around: "Hans Peter Müller" -> "Peter Müller,
// Hans"; '' when it stays (a comma, no blank after the first character).
std::string personNameLastFirst(const std::string &name);
// A key's name by its lock number in the style of the combo (1: number and
// old name, 2: old name and number, else the number alone).
std::string keyNameByLockNumber(const std::string &lockNumber, const std::string &oldName, int32_t style);
// The name cut before the first occurrence of the word, trimmed ('' when
// the word is absent or nothing stays).
std::string nameCutAtWord(const std::string &name, const std::string &word);

// Each asks "Alle Datensätze (%1) jetzt umbenennen?" unless quiet, then
// renames; the number renamed, -1 when nothing was done.
int32_t renamePersonsLastFirst(bool quiet);
int32_t renameKeysByLockNumber(int32_t style, bool quiet);
int32_t renameCylindersByLockNumber(bool quiet);
// The records of the list (the active page's) whose name holds the word;
// -1 when nothing was done (empty word or list, refused).
int32_t cutNamesAtWord(const TItemList *records, const std::string &word, uint8_t pageClass);
