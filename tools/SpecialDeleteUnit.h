#pragma once
// Special deletion: the clean-up routines that remove records or links in
// bulk. Only the removal of links to deleted buildings is built so far (the
// buildings page's delete calls it).

#include <cstdint>

// For every active record of the class whose first linked building is not an
// active building, removes the link between the two. Runs without question
// or message: under the data-folder lock and only when no other workstation
// holds a record lock; else -1. The number of links removed.
int32_t removeLinksToInactiveBuildings(uint8_t recordClass);
