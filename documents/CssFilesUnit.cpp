/*
 * Cuts style-sheet text into rules and declaration text into lists of known properties. A sheet
 * first loses its comments; one pass over its braces then hands pairs of selector text and
 * declaration text to TStyleRule::define, which builds the selector chains and fills a
 * TNamedValues. Values stay text, split into words, until a caller asks for a size. Errors go to
 * the one list held by TStyleFiles, which rules and sheets reach through their back pointers, so
 * the sheet set has to be alive while they parse.
 */
#include "documents/CssFilesUnit.h"

#include "base/BasicsUnit.h"

namespace {

// Words of a text separated by blanks (any character of code 32 or below).
std::vector<std::string> splitAtBlanks(const std::string &s) {
  std::vector<std::string> words;
  size_t i = 0;
  // The bytes are compared as unsigned, since a signed char would make the bytes of non-ASCII
  // letters negative and so count them as blanks.
  while (i < s.size()) {
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= 32) ++i;
    size_t start = i;
    while (i < s.size() && static_cast<unsigned char>(s[i]) > 32) ++i;
    if (i > start) words.push_back(s.substr(start, i - start));
  }
  return words;
}

// Empty pieces are kept and there is at least one piece: "a;;b" gives "a", "" and "b", and an
// empty text gives one empty piece. Callers therefore have to skip the empty ones.
std::vector<std::string> splitAt(const std::string &s, char sep) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    size_t pos = s.find(sep, start);
    if (pos == std::string::npos) {
      pieces.push_back(s.substr(start));
      return pieces;
    }
    pieces.push_back(s.substr(start, pos - start));
    start = pos + 1;
  }
}

struct TPropertyName {
  const char *name;
  int32_t id;
};
// Searched from the top with a lower-case name, so an entry with a capital letter would never be
// found.
const TPropertyName propertyNames[] = {
    {"text-align", cpTextAlign},       {"vertical-align", cpVerticalAlign},
    {"box-sizing", cpBoxSizing},       {"width", cpWidth},
    {"max-width", cpMaxWidth},         {"min-width", cpMinWidth},
    {"height", cpHeight},              {"border", cpBorder},
    {"border-style", cpBorderStyle},   {"border-color", cpBorderColor},
    {"margin", cpMargin},              {"margin-top", cpMarginTop},
    {"margin-right", cpMarginRight},   {"margin-bottom", cpMarginBottom},
    {"margin-left", cpMarginLeft},     {"border-width", cpBorderWidth},
    {"border-top", cpBorderTop},       {"border-right", cpBorderRight},
    {"border-bottom", cpBorderBottom}, {"border-left", cpBorderLeft},
    {"padding", cpPadding},            {"padding-top", cpPaddingTop},
    {"padding-right", cpPaddingRight}, {"padding-bottom", cpPaddingBottom},
    {"padding-left", cpPaddingLeft},   {"display", cpDisplay},
    {"font", cpFont},                  {"font-family", cpFontFamily},
    {"font-size", cpFontSize},         {"font-weight", cpFontWeight},
    {"font-style", cpFontStyle},       {"line-height", cpLineHeight},
    {"color", cpColor},                {"background-color", cpBackgroundColor},
    {"background", cpBackground},
};

// The text without /* ... */ comments outside double quotes. An unclosed
// comment runs to the end of the text.
std::string withoutComments(const std::string &text, bool &unclosed) {
  unclosed = false;
  if (text.find("/*") == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  bool inQuotes = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') inQuotes = !inQuotes;
    if (!inQuotes && c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      size_t end = text.find("*/", i + 2);
      if (end == std::string::npos) {
        unclosed = true;
        break;
      }
      out += ' ';
      // This is the closing slash; the loop's own step then moves past it.
      i = end + 1;
      continue;
    }
    out += c;
  }
  return out;
}

// Cuts from the right end: first the pseudo part, then the class, and what is left is the tag or
// the id. "td.num:first-child" gives pseudo "first-child", class "num" and tag "td". Because the
// colon goes first, a dot behind it stays in the pseudo part.
std::unique_ptr<TOneElemSelector> parseSimpleSelector(const std::string &piece) {
  auto sel = std::make_unique<TOneElemSelector>();
  std::string rest = piece;
  size_t colon = rest.find(':');
  if (colon != std::string::npos) {
    sel->pseudo = rest.substr(colon + 1);
    rest.erase(colon);
  }
  size_t dot = rest.find('.');
  if (dot != std::string::npos) {
    sel->cssClass = rest.substr(dot + 1);
    rest.erase(dot);
  }
  sel->tag = rest;
  // A lone "#" names no id and stays as the tag.
  if (sel->tag.size() > 1 && sel->tag[0] == '#') {
    sel->id = sel->tag.substr(1);
    sel->tag.clear();
  }
  return sel;
}

}  // namespace

int32_t propertyIdOf(const std::string &name) {
  std::string s = trimStr(name);
  if (s.size() < 2 || s.size() > 255) return cpUnknown;
  lowerStrInPlace(s);
  for (const TPropertyName &p : propertyNames)
    if (s == p.name) return p.id;
  // Names outside the table still get a number when they begin like a known family; the rest are
  // unknown.
  int32_t id = cpUnknown;
  if (s.compare(0, 6, "margin") == 0) id = cpMargin;
  else if (s.compare(0, 7, "padding") == 0) id = cpPadding;
  else if (s.compare(0, 7, "border-") == 0) id = cpBorderWidth;
  else return cpUnknown;
  size_t dash = s.find('-');
  if (dash != std::string::npos) {
    std::string side = s.substr(dash + 1);
    // The offsets need the enum to keep top, right, bottom and left directly behind each base
    // number: cpMargin 11 plus 4 is 15, cpMarginLeft.
    if (side == "top") id += 1;
    else if (side == "right") id += 2;
    else if (side == "bottom") id += 3;
    else if (side == "left") id += 4;
  }
  return id;
}

// --- TNamedValue -----------------------------------------------------------------

void TNamedValue::setValue(const std::string &text) {
  value = trimStr(text);
  parts = splitAtBlanks(value);
  // One word lives in value alone; part and partCount take an empty list as the sign to look
  // there. "1px solid red" keeps three parts, "bold" none.
  if (parts.size() < 2) parts.clear();
}

int32_t TNamedValue::partCount() const {
  if (!parts.empty()) return static_cast<int32_t>(parts.size());
  return value.empty() ? 0 : 1;
}

std::string TNamedValue::part(int32_t index) const {
  if (parts.empty()) return index == 0 ? value : std::string();
  if (index < 0 || index >= static_cast<int32_t>(parts.size())) return std::string();
  return parts[static_cast<size_t>(index)];
}

bool TNamedValue::readPartSize(int32_t index, double &number, int32_t &unit) const {
  return readSize(part(index), number, unit);
}

// An index outside the words gives an empty text, which readSize refuses, so callers need no range
// check of their own. On false, pixels keeps its old value.
bool TNamedValue::partToPixels(int32_t index, const TCssSizeContext *context, double &pixels) const {
  double number = 0;
  int32_t unit = cuInvalid;
  if (!readPartSize(index, number, unit)) return false;
  return toPixels(number, unit, context, pixels);
}

// --- TNamedValues ----------------------------------------------------------------

void TNamedValues::addNamedValues(const std::string &text, bool replace) {
  if (errors == nullptr)
    TErrorList::addError(nullptr, rErrorTrackerMissing, "in TNamedValues.addNamedValues()");
  for (const std::string &piece : splitAt(text, ';')) addNamedValue(piece, replace);
}

TNamedValue *TNamedValues::addNamedValue(const std::string &text, bool replace) {
  // Semicolons at the end are dropped too, because callers may pass a single declaration directly:
  // "color: red;" gives the value "red".
  std::string s = trimStr(text);
  while (!s.empty() && (static_cast<unsigned char>(s.back()) < 32 || s.back() == ';')) s.pop_back();
  std::string name, value;
  // The first colon separates, so later ones stay in the value. Without a colon the whole text is
  // the name and the value is empty.
  size_t colon = s.find(':');
  if (colon == std::string::npos) {
    name = trimStr(s);
  } else {
    name = trimStr(s.substr(0, colon));
    value = trimStr(s.substr(colon + 1));
  }
  if (name.empty()) return nullptr;
  int32_t id = propertyIdOf(name);
  if (id == cpUnknown) {
    TErrorList::addError(errors, rUnknownStyle, "Unknown style: " + name);
    return nullptr;
  }
  // The existing entry keeps its position and its name as first written. Without replace, entries
  // of one property stand side by side in the order they were added.
  if (replace) {
    if (TNamedValue *existing = findByProperty(id)) {
      existing->setValue(value);
      return existing;
    }
  }
  auto nv = std::make_unique<TNamedValue>();
  nv->owner = this;
  nv->propertyId = id;
  nv->propertyName = name;
  nv->setValue(value);
  items.push_back(std::move(nv));
  return items.back().get();
}

// With several entries of one property, the earliest is returned.
TNamedValue *TNamedValues::findByProperty(int32_t propertyId) const {
  for (const auto &nv : items)
    if (nv->propertyId == propertyId) return nv.get();
  return nullptr;
}

// The copies belong to target and are not matched against what it holds, so one property can occur
// there more than once, in order of arrival. Target must be a different list: appending to the
// list being walked would upset the loop.
void TNamedValues::appendCopies(TNamedValues &target) const {
  for (const auto &nv : items) {
    auto copy = std::make_unique<TNamedValue>();
    copy->owner = &target;
    copy->propertyId = nv->propertyId;
    copy->propertyName = nv->propertyName;
    copy->value = nv->value;
    copy->parts = nv->parts;
    target.items.push_back(std::move(copy));
  }
}

// --- Rules and sheets ------------------------------------------------------------

TErrorList *TStyleRule::errors() const { return file ? file->errors() : nullptr; }

// The group is built aside and stored once it has a chain. "td.num, table th" gives two chains, of
// one and two selectors; "h1,,h2" also gives two, as the empty piece is skipped. The back pointers
// stay good when the group moves into the rule, because just the owning pointer moves. On false
// the declarations are left as they were.
bool TStyleRule::define(const std::string &selectorText, const std::string &declarationText) {
  auto group = std::make_unique<TMultipleSelectors>();
  group->rule = this;
  for (const std::string &rawPiece : splitAt(selectorText, ',')) {
    std::string piece = trimStr(rawPiece);
    if (piece.empty()) continue;
    auto chain = std::make_unique<TErbfolgeSelectors>();
    chain->group = group.get();
    for (const std::string &word : splitAtBlanks(piece)) {
      auto sel = parseSimpleSelector(word);
      sel->chain = chain.get();
      chain->items.push_back(std::move(sel));
    }
    if (!chain->items.empty()) group->chains.push_back(std::move(chain));
  }
  if (group->chains.empty()) {
    selectors.reset();
    return false;
  }
  selectors = std::move(group);
  defineDeclaration(declarationText);
  return true;
}

bool TStyleRule::defineDeclaration(const std::string &declarationText) {
  TErrorList *errs = errors();
  if (errs == nullptr)
    TErrorList::addError(nullptr, rErrorTrackerMissing, "in TStyleRule.defineDeclaration()");
  declarations.reset();
  auto list = std::make_unique<TNamedValues>(errs);
  for (const std::string &rawPiece : splitAt(declarationText, ';')) {
    std::string piece = trimStr(rawPiece);
    // Replacing makes the later declaration win: "color:red; color:blue" leaves one entry, blue.
    if (!piece.empty()) list->addNamedValue(piece, true);
  }
  // A rule without a usable declaration keeps a null pointer here, not an empty list, so readers
  // have to test for it.
  if (list->count() > 0) declarations = std::move(list);
  return true;
}

TErrorList *TStyleFile::errors() const { return files ? files->errors : nullptr; }

void TStyleFile::parseCssText(const std::string &rawText) {
  TErrorList *errs = errors();
  if (errs == nullptr)
    TErrorList::addError(nullptr, rErrorTrackerMissing, "in TStyleFile.parseCssText()");
  bool unclosedComment = false;
  // Comments go before the brace scan, since braces or quotes inside them would otherwise be
  // counted.
  std::string text = withoutComments(rawText, unclosedComment);
  if (unclosedComment)
    TErrorList::addError(errs, rInvalidStyle, "CSS: comment without end, rest of the sheet skipped");
  const size_t npos = std::string::npos;
  size_t selectorStart = 0;
  size_t openPos = npos;
  bool inQuotes = false;
  // For "p{color:red}" the brace opens at 1 and closes at 11: the selector is the one character
  // from 0, the declarations are the 9 characters from 2, and the next selector starts at 12.
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Braces between double quotes are text and must not open or close a rule.
    if (c == '"') {
      inQuotes = !inQuotes;
      continue;
    }
    if (inQuotes) continue;
    if (c == '{') {
      openPos = i;
    } else if (c == '}') {
      if (openPos == npos) {
        TErrorList::addError(errs, rInvalidStyle, "CSS: '}' without '{' ignored");
      } else {
        auto rule = std::make_unique<TStyleRule>(this);
        if (rule->define(text.substr(selectorStart, openPos - selectorStart),
                         text.substr(openPos + 1, i - openPos - 1)))
          rules.push_back(std::move(rule));
      }
      // Done after a stray brace as well, so the text before it does not slip into the next rule's
      // selector.
      selectorStart = i + 1;
      openPos = npos;
    }
  }
  // An open quote is reported first, because it may be what hid the closing brace. Rules finished
  // earlier stay in the sheet.
  if (inQuotes)
    TErrorList::addError(errs, rInvalidStyle, "CSS: quote without end, rest of the sheet skipped");
  else if (openPos != npos)
    TErrorList::addError(errs, rInvalidStyle, "CSS: rule without '}' ignored");
}

// The sheet remains owned by the set; the pointer stays good as further sheets are added, since
// the vector moves just the owning pointers.
TStyleFile *TStyleFiles::addSheet() {
  sheets.push_back(std::make_unique<TStyleFile>(this));
  return sheets.back().get();
}
