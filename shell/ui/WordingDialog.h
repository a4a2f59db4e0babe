#pragma once
// The wording dialog: the user's own singular and plural names for the
// records of a class (buildings, doors, persons) in the current language.

#include <cstdint>

class TContentForm;

// Only for the classes 2, 3 and 5 and with a current language code; true
// when OK stored both names.
bool editClassWording(TContentForm *form, uint8_t recordClass);
