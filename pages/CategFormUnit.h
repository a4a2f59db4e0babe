#pragma once
// The category dialog without a window: pick categories (record class 17)
// for a record and create new ones on the spot. The window is
// pages/ui/CategFormUnitUi (TCategForm).

#include <cstdint>
#include <string>

#include "base/ItemListUnit.h"
#include "shell/PageFramesUnit.h"

std::string categFormPhrase(int32_t number);

// All active categories, those of the selection ticked.
TListEntries categoryEntries(const TItemList *selection);
// The selection: the ids of the ticked entries in list order.
void takeCategorySelection(const TListEntries &entries, TItemList &selection);
// Creates a category (right 2, the data-folder lock, a reload, saved at
// once). 0 with a message when the name is blank or it cannot be made.
int64_t createCategory(const std::string &name);
