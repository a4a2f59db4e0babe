#pragma once
// The CSS model of the layout engine: style sheets made of rules, each rule a
// selector group and a list of declarations, and the parsers that build them
// from style-sheet text and from inline style attributes.
//
// These are the specified values: what the text says, one declaration per
// known property. What a declaration does to an element is decided by the
// style application (DomStyleApply), which turns them into computed records;
// which rules apply to an element is decided by THtml (HtmlUnit).
//
// Malformed text never stops parsing. Unknown property names give one
// "Unknown style: " entry each in the engine's error list; a rule whose
// selector gives no chain is dropped; comments are skipped; a "}" without
// "{" is passed over.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/ErrorUnit.h"
#include "documents/CssTypesUnit.h"
#include "documents/ObjectArenaUnit.h"

class TStyleFile;
class TStyleRule;
class TMultipleSelectors;
class TErbfolgeSelectors;
class TNamedValues;

// Property numbers.
enum TCssProperty : int32_t {
  cpUnknown = 0,
  cpTextAlign = 1,
  cpVerticalAlign = 2,
  cpBoxSizing = 3,
  cpWidth = 4,
  cpMaxWidth = 5,
  cpMinWidth = 6,
  cpHeight = 7,
  cpBorder = 8,
  cpBorderStyle = 9,
  cpBorderColor = 10,
  cpMargin = 11,
  cpMarginTop = 12,
  cpMarginRight = 13,
  cpMarginBottom = 14,
  cpMarginLeft = 15,
  cpBorderWidth = 16,
  cpBorderTop = 17,
  cpBorderRight = 18,
  cpBorderBottom = 19,
  cpBorderLeft = 20,
  cpPadding = 21,
  cpPaddingTop = 22,
  cpPaddingRight = 23,
  cpPaddingBottom = 24,
  cpPaddingLeft = 25,
  cpDisplay = 26,
  cpFont = 27,
  cpFontFamily = 28,
  cpFontSize = 29,
  cpFontWeight = 30,
  cpFontStyle = 31,
  cpLineHeight = 32,
  cpColor = 33,
  cpBackgroundColor = 34,
  cpBackground = 35,
};

// The property number of a name (trimmed, A-Z to a-z; 2 to 255 characters).
int32_t propertyIdOf(const std::string &name);

// One declaration.
class TNamedValue : public TArenaObject {
 public:
  TNamedValues *owner = nullptr;
  int32_t propertyId = cpUnknown;
  std::string propertyName;  // as written
  std::string value;         // trimmed
  std::vector<std::string> parts;  // blank-separated words; empty for fewer than two

  // Trims the text and splits it into words.
  void setValue(const std::string &text);
  // Number of words: 1 for a one-word value, 0 for an empty one.
  int32_t partCount() const;
  // The word at index ("" outside; the whole value for index 0 of one word).
  std::string part(int32_t index) const;
  bool readPartSize(int32_t index, double &number, int32_t &unit) const;
  bool partToPixels(int32_t index, const TCssSizeContext *context, double &pixels) const;
};

// A declaration list: of a rule, or collected for an element.
class TNamedValues : public TArenaObject {
 public:
  explicit TNamedValues(TErrorList *errorList) : errors(errorList) {}
  TNamedValues(const TNamedValues &) = delete;
  TNamedValues &operator=(const TNamedValues &) = delete;

  // Adds every declaration of a ";"-separated text.
  void addNamedValues(const std::string &text, bool replace);
  // Adds one "name: value" declaration; with replace, an existing one of the
  // same property takes the new value in its place. The declaration, or
  // nullptr (empty name, unknown property: reported).
  TNamedValue *addNamedValue(const std::string &text, bool replace);
  TNamedValue *findByProperty(int32_t propertyId) const;
  // Appends a copy of each declaration to target.
  void appendCopies(TNamedValues &target) const;

  int32_t count() const { return static_cast<int32_t>(items.size()); }
  TNamedValue *get(int32_t index) const {
    return index >= 0 && index < count() ? items[static_cast<size_t>(index)].get() : nullptr;
  }

  TArenaVector<std::unique_ptr<TNamedValue>> items;
  TErrorList *errors = nullptr;  // not owned
};

// One simple selector: tag, .class, #id, :pseudo.
class TOneElemSelector {
 public:
  TErbfolgeSelectors *chain = nullptr;
  std::string id;
  std::string tag;
  std::string cssClass;
  std::string pseudo;
};

// One descendant chain, left to right.
class TErbfolgeSelectors {
 public:
  TMultipleSelectors *group = nullptr;
  std::vector<std::unique_ptr<TOneElemSelector>> items;
};

// The comma-separated selector group of a rule.
class TMultipleSelectors {
 public:
  TStyleRule *rule = nullptr;
  std::vector<std::unique_ptr<TErbfolgeSelectors>> chains;
};

class TStyleRule {
 public:
  explicit TStyleRule(TStyleFile *owner) : file(owner) {}

  // Parses the selector group and the declarations; true when the selector
  // text gave at least one chain.
  bool define(const std::string &selectorText, const std::string &declarationText);
  // Replaces the declarations by those of the text; true.
  bool defineDeclaration(const std::string &declarationText);
  TErrorList *errors() const;

  TStyleFile *file = nullptr;
  std::unique_ptr<TMultipleSelectors> selectors;
  std::unique_ptr<TNamedValues> declarations;
};

class TStyleFiles;

// One style sheet.
class TStyleFile {
 public:
  explicit TStyleFile(TStyleFiles *owner) : files(owner) {}
  // Adds the rules of a style-sheet text.
  void parseCssText(const std::string &text);
  TErrorList *errors() const;

  TStyleFiles *files = nullptr;
  std::vector<std::unique_ptr<TStyleRule>> rules;
};

// The sheets of one document, in order.
class TStyleFiles {
 public:
  explicit TStyleFiles(TErrorList *errorList) : errors(errorList) {}
  TStyleFiles(const TStyleFiles &) = delete;
  TStyleFiles &operator=(const TStyleFiles &) = delete;

  TStyleFile *addSheet();
  int32_t count() const { return static_cast<int32_t>(sheets.size()); }

  std::vector<std::unique_ptr<TStyleFile>> sheets;
  TErrorList *errors = nullptr;  // not owned
};

// Free-function forms of the sheet parser, for callers that think in sheets.
inline void parseCssText(TStyleFile &sheet, const std::string &text) { sheet.parseCssText(text); }
