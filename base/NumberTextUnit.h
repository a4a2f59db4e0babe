#pragma once
// Whole numbers read from texts: typed counts, stored fields, import
// columns. Only the plain decimal form counts, read the same way whatever
// the process locale: an optional "-" (or, where asked, "+") and digits,
// nothing before or after them. Callers that allow blanks around a number
// trim the text first.

#include <cstdint>
#include <string_view>

// The whole text as a number in the type's range; false for anything else,
// and value is then left as it was.
bool parseWholeNumber(std::string_view text, int64_t &value, bool allowPlus = false);
bool parseWholeNumber(std::string_view text, int32_t &value, bool allowPlus = false);
// parseWholeNumber's number, or fallback when the text is none.
int64_t wholeNumberOr(std::string_view text, int64_t fallback, bool allowPlus = false);
