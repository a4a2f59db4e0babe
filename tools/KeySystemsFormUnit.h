#pragma once
// The names of the 500 numbered locking systems without the window
// (tools/ui/KeySystemsFormUnitUi): who may open and save, the checks of the
// names, the store and the clipboard import.

#include <array>
#include <cstdint>
#include <string>

inline constexpr int32_t kKeysystemNameSlots = 500;
// Index = code (0 unused).
using TKeysystemNameFields = std::array<std::string, kKeysystemNameSlots + 1>;

// Before the window opens: re-reads the database when others changed it;
// false (error shown) for a user restricted to some locking systems; the
// right to change locking systems is checked with its message, but the
// window opens whatever it says.
bool keySystemsMayOpen();
// The names of the names table into the fields.
void loadKeysystemNameFields(TKeysystemNameFields &fields);
// The check of "OK": a name emptied while its code is in use gets its name
// back (information shown, the field changed); names equal but for letter
// case give the warning with both codes ("3 + 7") and false. When true the
// names table holds the fields' names.
bool collectKeysystemNames(TKeysystemNameFields &fields);
// "OK" as a whole: the right (message), the check, the store. False keeps
// the window open: refused, the check failed, or the store failed (the
// names are then read back from the database, so memory and file agree,
// the fields refilled, and the error shown).
bool saveKeysystemNameFields(TKeysystemNameFields &fields);
// Lines of the clipboard text into the first empty fields (a line equal to a
// field is skipped); the error when the text is empty or a line finds no
// field. True when a field was filled.
bool importKeysystemNameLines(const std::string &text, TKeysystemNameFields &fields);
