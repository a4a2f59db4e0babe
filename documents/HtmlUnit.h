#pragma once
// The parsed HTML document of one rendering.
//
// Order of use: parseHtml (or setList), then LoadDocumentStyles, then
// collectRules per element as the layout asks. parseHtml again starts a new
// document (the old list and sheets are freed where owned).
//
// The document owns its element list (XmlAsListUnit), gives every element a
// structure class and its enclosing block, rejects a text whose tags are not
// closed, collects the style sheets (a default sheet, linked files and style
// blocks inside the head) and answers which declarations apply to an element.
// There is no specificity: sheets and rules apply in their order, the later
// one wins.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "documents/CssFilesUnit.h"
#include "documents/XmlAsListUnit.h"

// The sheet every document starts with.
extern const char *const defaultStyleSheet;

class THtml {
 public:
  THtml() = default;
  ~THtml();
  THtml(const THtml &) = delete;
  THtml &operator=(const THtml &) = delete;

  // An empty text clears the document and gives true. Otherwise a new list
  // parses the text (telling bytesRead how far it is, when set) and setList
  // decides.
  bool parseHtml(const std::string &htmlText, const TBytesRead &bytesRead = nullptr);
  // Takes the list (owned when asked), assigns structure classes and parent
  // blocks and checks the structure. False for no list, and (with a message
  // through the hooks and an error entry) when a start tag is not closed.
  bool setList(TXmlList *newList, bool owns);
  void clear();

  // Builds styleFiles: the default sheet, then links and style blocks of the
  // head in document order.
  void LoadDocumentStyles();
  // Reads a linked style-sheet file into a new sheet; false when it cannot.
  bool loadLinkedSheet(const std::string &href);
  // Fills the element's rules with copies of every matching declaration.
  void collectRules(TXmlElement *element);
  // The declaration lists of the rules that match the element, in the order
  // collectRules copies them (appended to out).
  void matchingDeclarations(const TXmlElement *element, std::vector<const TNamedValues *> &out) const;

  // The first element at or after start with that tag number (start is set
  // to 0 when negative, and to the index found); nullptr when none.
  TXmlElement *findElementByTag(int32_t tagId, int32_t &start) const;

  TErrorList *errors() const { return list ? &list->errors : nullptr; }

  TStyleFiles *styleFiles = nullptr;
  bool ownsList = false;
  bool ownsStyles = false;
  TXmlList *list = nullptr;
  std::string baseFolder;  // relative links are resolved here; empty: not at all
};

// Selector matching. A simple selector matches when each part it names
// matches: the tag (the element's lower-case name), the class (the whole
// class attribute) and the id (the id attribute). A pseudo-class or
// pseudo-element cannot be decided for printed output and never matches.
bool simpleMatches(const TOneElemSelector &selector, const TXmlElement *element);
// The last selector matches the element; each earlier one an enclosing block
// further out (only blocks are ancestors).
bool chainMatches(const TErbfolgeSelectors &chain, const TXmlElement *element);
bool elementMatches(const TMultipleSelectors &group, const TXmlElement *element);
