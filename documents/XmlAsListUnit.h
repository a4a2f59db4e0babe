#pragma once
// The first stage of the layout engine: HTML text -> a flat element list.
//
// The text is not built into a tree. It is cut into elements (texts, start
// tags, end tags, empty tags) in source order, each with its tag number, its
// attributes and its line, and every end tag is paired with the start tag it
// closes: the nearest open start tag of the same name, passing over open tags
// of other names. The list never rejects a text; whether the structure is
// acceptable is decided by THtml (HtmlUnit).
//
// The list owns the engine's error list: every later stage writes its
// diagnostics there, and the conversion returns its text. Each recovery from
// bad input adds one fixed text through addEngineError, so tests can see it.
//
// Later stages fill fields of the elements: structureClass and parentBlock
// (HtmlUnit), rules (HtmlUnit, DOMUnit), drawElement (HtmlRenderingUnit).
// The tokenizer and the pairing are iterative; no input makes them recurse.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/ErrorUnit.h"
#include "documents/ObjectArenaUnit.h"

class THtml;
class TNamedValues;
class TDrawElementBasis;
class TXmlList;

// Element kinds.
enum TXmlKind : int32_t {
  xkNone = 0,
  xkNoTag = 1,       // "<" followed by something that is not "!", "/", "?" or a letter
  xkText = 2,
  xkCutTag = 3,      // a tag just cut out, before it is classified (never remains)
  xkStartTag = 4,    // also "<!..." and "<?..." tags other than the two below
  xkStandalone = 5,  // "!doctype", "?xml", and (HtmlUnit) start tags that need no end tag
  xkEmptyTag = 6,    // ends with "/", as in <br/>
  xkEndTag = 7,
};

// Tag numbers from the lower-case name (exact comparison on the whole name).
enum TTagId : int32_t {
  tagUnknown = 1,
  tagDoctype = 2,   // "!doctype"
  tagXml = 3,       // "?xml"
  tagHtml = 4,
  tagHead = 5,
  tagTitle = 6,
  tagMeta = 7,
  tagLink = 9,
  tagStyle = 10,
  tagScript = 11,
  tagBody = 12,
  tagDiv = 13,
  tagP = 14,
  tagTable = 18,
  tagTr = 19,
  tagTd = 20,
  tagTh = 21,
  tagIframe = 22,
  tagForm = 23,
  tagH1 = 24,  // h2 .. h6 are 25 .. 29
  tagH6 = 29,
  tagBr = 30,
  tagHr = 31,
  tagSpan = 32,
  tagB = 33,
  tagI = 34,
  tagU = 35,
  tagFont = 36,
  tagImg = 37,
};

// Structure classes (set by THtml).
enum TStructureClass : int32_t {
  scNone = 0,
  scInline = 1,           // opens no block: inline tags and texts
  scTableCell = 2,        // td, th
  scBlock = 3,            // html, head, body, div, p, table, tr, h1-h6, hr, ...
  scStandaloneBlock = 4,  // a block that opens nothing (<p> without end tag, <div/>)
  scBlockEnd = 5,         // the end tag of a class-2 or class-3 element: closes one block
  // An end tag of a block that closes nothing (no start tag of its name is
  // open). It is reported once and passed over: it must not close a block,
  // or the rest of the document would hang on nothing. The draw tree skips it.
  scStrayEnd = 6,
};

// Tag number of a lower-case name; tagUnknown for every other name.
int32_t tagIdOf(const std::string &lowerName);

// The name of texts.
inline const std::string noXmlName;

class TXmlElement : public TArenaObject {
 public:
  TXmlElement() = default;
  ~TXmlElement();
  TXmlElement(const TXmlElement &) = delete;
  TXmlElement &operator=(const TXmlElement &) = delete;

  TXmlList *list = nullptr;
  int32_t kind = xkNone;
  int32_t line = 0;       // line of the element's start, 1 for the first
  int32_t startPos = 0;   // byte positions from 1: "<" and ">" of a tag, first and last of a text
  int32_t endPos = 0;
  // name=value pairs in order; none when the tag has no attributes.
  std::unique_ptr<std::vector<std::pair<std::string, std::string>>> attributes;
  TXmlElement *startPartner = nullptr;  // end tag: the start tag it closes
  TXmlElement *endPartner = nullptr;    // start tag: its end tag
  int32_t tagId = tagUnknown;
  int32_t structureClass = scNone;
  TXmlElement *parentBlock = nullptr;   // innermost open block (HtmlUnit)
  TDrawElementBasis *drawElement = nullptr;  // not owned (HtmlRenderingUnit)
  std::unique_ptr<TNamedValues> rules;  // declarations that apply (owned)
  int32_t index = -1;                   // position in the list

  // The tag name as written, without "/", and with A-Z turned into a-z;
  // both empty for texts. A long document repeats a few names: its list
  // keeps one copy of each.
  const std::string &name() const { return *name_; }
  const std::string &lowerName() const { return *lowerName_; }
  void setName(const std::string &asWritten);
  // A text element's characters exactly as in the source (kept by the list
  // with those of the other texts); empty for tags.
  std::string text() const;
  void setText(std::string_view characters);

  // The value of the attribute (name compared without regard to case); empty
  // when there is none. Entity-decoded when asked.
  std::string getAttribute(const std::string &attrName, bool decode = false) const;
  bool hasAttribute(const std::string &attrName) const;
  // For a start tag (kind 4) followed directly by a text: that text element.
  TXmlElement *textOfStartTag() const;
  // The next element; without texts the next one that is not a text.
  TXmlElement *nextElement(bool includeTexts) const;
  TErrorList *errorsOf() const;

 private:
  const std::string *name_ = &noXmlName;
  const std::string *lowerName_ = &noXmlName;
  uint32_t textStart_ = 0, textLength_ = 0;  // in the list's texts
};

// Hears how far a reading of a text is: bytes done of total.
using TBytesRead = std::function<void(size_t done, size_t total)>;

class TXmlList {
 public:
  TXmlList() = default;
  TXmlList(const TXmlList &) = delete;
  TXmlList &operator=(const TXmlList &) = delete;

  // Clears the list when asked, tokenizes the UTF-8 text and pairs end tags.
  // Never fails. bytesRead, when set, hears how many of the text's bytes are
  // read, every few ten kilobytes and once the whole text is.
  void parseText(const std::string &text, bool clearFirst = true, const TBytesRead &bytesRead = nullptr);
  void clear();

  int32_t count() const { return static_cast<int32_t>(elements.size()); }
  TXmlElement *get(int32_t index) const {
    return index >= 0 && index < count() ? elements[static_cast<size_t>(index)].get() : nullptr;
  }
  // Index of the first element at or after fromIndex whose kind is 0, 1 or
  // 3, or that is a start tag without end partner; -1 when none.
  int32_t nextUnclosed(int32_t fromIndex) const;

  std::vector<std::unique_ptr<TXmlElement>> elements;
  // Where parseText takes its elements from; a new one after clear.
  TArenaHandle arena;
  std::unordered_set<std::string> names;  // the tag names of the elements
  std::string texts;                       // the characters of the texts
  char lineEnd = '\r';     // CR when the text holds a CR, else LF
  THtml *html = nullptr;   // the document that owns the list
  TErrorList errors;       // the engine's error list
};

// Adds one diagnostic to an engine error list: the fixed text, and when an
// element is given, its name and line (" <td> line 3"). A null list takes
// the error list's own path for a missing tracker.
void addEngineError(TErrorList *errors, TStandardResult code, const std::string &fixedText,
                    const TXmlElement *at = nullptr);

// The text with character references (&amp; &#38; &#x26; &auml; ...) replaced;
// unknown names and references without ";" stay as written.
std::string decodeEntities(const std::string &text);
// The code of one reference name (without "&" and ";"): "#38", "#x26" or a
// name of the table (exact case); 0 when unknown or 65536 and above.
int32_t entityCode(const std::string &name);
