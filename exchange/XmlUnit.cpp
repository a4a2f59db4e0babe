#include "exchange/XmlUnit.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "base/BasicsUnit.h"
#include "base/EncodingUnit.h"
#include "base/FileCtrl2.h"
#include "base/SysEnvUnit.h"
#include "platform/Codepages.h"
#include "platform/Files.h"

namespace {

constexpr size_t npos = std::u16string::npos;
constexpr size_t kFlushChars = 204800;
// Indentation stops growing here: a deeply nested document must not become a
// text whose size grows with the square of its depth.
constexpr size_t kMaxIndent = 64;

inline bool isXmlSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Trims characters up to the blank (code <= 32) at both ends.
std::u16string trimBlanks(const std::u16string &s) {
  size_t a = 0, b = s.size();
  while (a < b && s[a] <= 32) ++a;
  while (b > a && s[b - 1] <= 32) --b;
  return s.substr(a, b - a);
}

std::u16string u16(const std::string &s) { return utf8ToUtf16(s); }
std::string u8(const std::u16string &s) { return utf16ToUtf8(s); }

bool startsAt(const std::u16string &d, size_t i, const char16_t *what) {
  size_t n = std::char_traits<char16_t>::length(what);
  return i + n <= d.size() && d.compare(i, n, what) == 0;
}

void appendCodePoint(std::u16string &out, uint32_t cp) {
  if (cp > 0xFFFF) {
    cp -= 0x10000;
    out += char16_t(0xD800 + (cp >> 10));
    out += char16_t(0xDC00 + (cp & 0x3FF));
  } else {
    out += char16_t(cp);
  }
}

// Character references in one pass: numeric (decimal or hexadecimal, up to
// U+10FFFF, surrogates excluded) and the five named ones. An "&" that starts
// none of them stays.
std::u16string decodeReferences(const std::u16string &s) {
  if (s.find(u'&') == npos) return s;
  static const struct {
    const char16_t *ref;
    char16_t ch;
  } named[] = {{u"&apos;", u'\''}, {u"&gt;", u'>'}, {u"&lt;", u'<'}, {u"&amp;", u'&'}, {u"&quot;", u'"'}};
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != u'&') {
      out += s[i];
      continue;
    }
    if (i + 2 < s.size() && s[i + 1] == u'#') {
      size_t k = i + 2;
      bool hex = false;
      if (s[k] == u'x' || s[k] == u'X') {
        hex = true;
        ++k;
      }
      uint64_t value = 0;
      size_t digits = 0;
      while (k < s.size() && digits <= 8) {
        char16_t c = s[k];
        int v = -1;
        if (c >= u'0' && c <= u'9') v = c - u'0';
        else if (hex && c >= u'a' && c <= u'f') v = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F') v = c - u'A' + 10;
        if (v < 0) break;
        value = value * (hex ? 16 : 10) + uint64_t(v);
        ++digits;
        ++k;
      }
      if (digits > 0 && digits <= 8 && k < s.size() && s[k] == u';' && value <= 0x10FFFF &&
          !(value >= 0xD800 && value <= 0xDFFF)) {
        appendCodePoint(out, uint32_t(value));
        i = k;
        continue;
      }
    }
    bool done = false;
    for (const auto &n : named) {
      if (startsAt(s, i, n.ref)) {
        out += n.ch;
        i += std::char_traits<char16_t>::length(n.ref) - 1;
        done = true;
        break;
      }
    }
    if (!done) out += u'&';
  }
  return out;
}

// Number of an id: leading non-digits dropped, the rest a 32-bit decimal.
int32_t idNumber(const std::u16string &id) {
  size_t k = 0;
  while (k < id.size() && !(id[k] >= u'0' && id[k] <= u'9')) ++k;
  if (k >= id.size()) return -1;
  int64_t value = 0;
  for (; k < id.size(); ++k) {
    if (id[k] < u'0' || id[k] > u'9') return -1;
    value = value * 10 + (id[k] - u'0');
    if (value > std::numeric_limits<int32_t>::max()) return -1;
  }
  return int32_t(value);
}

bool containsAnyOf(const std::u16string &s, const char16_t *set) {
  return s.find_first_of(set) != npos;
}

// The parts of the inside of a start tag ("name attr=\"1\"", "name/").
struct TStartTag {
  std::u16string name, attributeText;
  bool empty = false;          // a tag ending in "/", or a name starting with "/"
  bool leadingSlash = false;   // a name starting with "/": a reading error
};

TStartTag splitStartTag(const std::u16string &tagText) {
  TStartTag tag;
  tag.name = tagText;
  std::u16string &name = tag.name;
  if (!name.empty() && name[0] == u'/') {
    tag.leadingSlash = true;
    tag.empty = true;
  }
  if (!name.empty() && name.back() == u'/') {
    tag.empty = true;
    name.pop_back();
  }
  for (size_t k = 1; k < name.size(); ++k) {
    if (isXmlSpace(name[k])) {
      tag.attributeText = trimBlanks(name.substr(k + 1));
      name.resize(k);
      break;
    }
  }
  return tag;
}

// Sets up a node from the inside of a start tag. True when the element is
// empty (a tag ending in "/", or a name starting with "/").
bool setupFromTag(TQuelmXmlNode *node, const std::u16string &tagText) {
  node->children.clear();
  node->text.clear();
  node->attributes.reset();
  TStartTag tag = splitStartTag(tagText);
  if (tag.leadingSlash) node->owner->parseError = true;
  node->attributeText = std::move(tag.attributeText);
  node->nameIndex = node->owner->nameIndexOrAdd(tag.name);
  node->isEmpty = tag.empty;
  return tag.empty;
}

bool keptAfterReading(const TQuelmXmlNode *node) {
  return !node->attributeText.empty() || !node->text.empty() || !node->children.empty();
}

// What the reader makes of what it reads: the node tree of a document.
struct TNodeTreeSink {
  using Handle = TQuelmXmlNode *;
  TQuelmXmlFile *file;

  void noteError() { file->parseError = true; }
  // Appends the data d[a, b) to the element's text, with character
  // references decoded or as it stands.
  void appendText(Handle node, const std::u16string &d, size_t a, size_t b, bool decode) {
    if (decode) node->text += decodeReferences(d.substr(a, b - a));
    else node->text += d.substr(a, b - a);
  }
  bool isNamed(Handle node, const std::u16string &name) { return name == TQuelmXmlNode::getName(node); }
  // A child from a start tag; false when the element is empty (and then
  // kept or not at once).
  bool open(Handle parent, const std::u16string &tagText, Handle &child) {
    auto made = std::make_unique<TQuelmXmlNode>(file, parent);
    if (setupFromTag(made.get(), tagText)) {
      if (!made->attributeText.empty()) parent->children.push_back(std::move(made));
      return false;
    }
    child = made.get();
    parent->children.push_back(std::move(made));
    return true;
  }
  // The element ends (parent null for the root).
  void close(Handle node, const Handle *parent) {
    if (parent && !keptAfterReading(node) && !(*parent)->children.empty() &&
        (*parent)->children.back().get() == node)
      (*parent)->children.pop_back();
  }
};

// The reader: the content of `root` from the data, without recursion. The
// sink makes the elements (see TNodeTreeSink).
template <class Sink>
void parseInto(Sink &sink, typename Sink::Handle root, const std::u16string &d) {
  using Handle = typename Sink::Handle;
  struct TFrame {
    Handle node;
    size_t runStart = 0, runLen = 0;
    bool hasRun = false;
    bool content = true;
  };
  std::vector<TFrame> stack;
  stack.push_back(TFrame{root});

  auto flush = [&](TFrame &f) {
    if (!f.hasRun) return;
    f.hasRun = false;
    size_t a = f.runStart, b = f.runStart + f.runLen;
    while (a < b && d[a] < 32) ++a;
    while (b > a && d[b - 1] < 32) --b;
    if (a < b) sink.appendText(f.node, d, a, b, true);
  };
  auto extend = [&](TFrame &f, size_t i) {
    if (!f.hasRun) {
      f.hasRun = true;
      f.runStart = i;
      f.runLen = 0;
    }
    f.runLen = i - f.runStart + 1;
  };
  auto endTop = [&]() {
    TFrame &f = stack.back();
    flush(f);
    Handle node = f.node;
    stack.pop_back();
    sink.close(node, stack.empty() ? nullptr : &stack.back().node);
  };

  const size_t n = d.size();
  size_t i = 0;
  bool inCData = false, inComment = false;
  size_t sectionStart = 0;
  size_t tagStart = npos;
  char16_t quote = 0, lastInTag = 0;
  while (i < n) {
    TFrame &f = stack.back();
    char16_t c = d[i];
    if (c == u'<' && !inCData && !inComment) {
      if (startsAt(d, i + 1, u"![CDATA[")) {
        flush(f);
        inCData = true;
        tagStart = npos;
        f.content = true;
        i += 9;
        sectionStart = i;
        continue;
      }
      if (startsAt(d, i + 1, u"!--")) {
        flush(f);
        inComment = true;
        tagStart = npos;
        i += 4;
        sectionStart = i;
        continue;
      }
      flush(f);
      tagStart = i;  // a "<" inside an open tag opens it anew
      quote = 0;
      lastInTag = 0;
      f.content = false;
      ++i;
      continue;
    }
    if (inCData) {
      if (c == u'>' && i >= sectionStart + 2 && d[i - 1] == u']' && d[i - 2] == u']') {
        if (f.hasRun) {
          size_t len = f.runLen >= 2 ? f.runLen - 2 : 0;
          // as it stands: no trimming, no references
          if (len > 0) sink.appendText(f.node, d, f.runStart, f.runStart + len, false);
          f.hasRun = false;
        }
        inCData = false;
        ++i;
        continue;
      }
      if (f.content) extend(f, i);
      ++i;
      continue;
    }
    if (inComment) {
      if (c == u'>' && i >= sectionStart + 2 && d[i - 1] == u'-' && d[i - 2] == u'-') {
        f.hasRun = false;
        inComment = false;
      }
      ++i;
      continue;
    }
    if (tagStart != npos) {
      if (quote) {
        if (c == quote) quote = 0;
        ++i;
        continue;
      }
      if ((c == u'"' || c == u'\'') && lastInTag == u'=') {
        quote = c;
        ++i;
        continue;
      }
      if (c != u'>') {
        if (!isXmlSpace(c)) lastInTag = c;
        ++i;
        continue;
      }
      std::u16string tag = trimBlanks(d.substr(tagStart + 1, i - tagStart - 1));
      tagStart = npos;
      ++i;
      if (tag.empty() || tag[0] == u'!' || tag[0] == u'?') {
        f.content = true;
        continue;
      }
      if (tag[0] == u'/') {
        std::u16string endName = trimBlanks(tag.substr(1));
        if (stack.size() > 1 && (endName.empty() || sink.isNamed(f.node, endName))) {
          endTop();
          stack.back().content = true;
        } else {
          // closes nothing of the current element: noted and ignored
          sink.noteError();
          f.content = true;
        }
        continue;
      }
      f.content = true;
      Handle child{};
      if (!sink.open(f.node, tag, child)) continue;
      stack.push_back(TFrame{child});  // f is no longer valid from here
      continue;
    }
    if (f.content) extend(f, i);
    ++i;
  }
  // The data ended: every open element ends here.
  while (!stack.empty()) endTop();
}

std::u16string escapeForText(const std::u16string &text, bool useCData) {
  if (useCData && containsAnyOf(text, u"\"&'<>") && text.find(u"<![CDATA[") == npos && text.find(u"]]>") == npos &&
      text.find(u"<!--") == npos && text.find(u"-->") == npos)
    return u"<![CDATA[" + text + u"]]>";
  return xmlEscapeW(text);
}

}  // namespace

// What the reader makes of what it reads for a compact document: entries
// instead of nodes, with the same rules for what is kept.
struct TCompactSink {
  using Handle = int32_t;
  using TEntry = TXmlCompactDocument::TEntry;
  TXmlCompactDocument &doc;

  TEntry &entry(Handle node) { return doc.entries_[size_t(node)]; }
  static bool textEmpty(const TEntry &e) { return (e.info & ~TXmlCompactDocument::kHasAttributes) == 0; }

  void noteError() { doc.parseError = true; }
  void appendText(Handle node, const std::u16string &d, size_t a, size_t b, bool decode) {
    if (a >= b) return;
    std::u16string decoded;
    const bool plain = !decode || std::char_traits<char16_t>::find(d.data() + a, b - a, u'&') == nullptr;
    if (!plain) decoded = decodeReferences(d.substr(a, b - a));
    TEntry &e = entry(node);
    const uint32_t attributes = e.info & TXmlCompactDocument::kHasAttributes;
    const uint32_t kind = e.info & TXmlCompactDocument::kKind;
    const size_t length = e.info & TXmlCompactDocument::kLengthMask;
    const size_t added = plain ? b - a : decoded.size();
    auto addPiece = [&](std::u16string &to) {
      if (plain) to.append(d, a, b - a);
      else to += decoded;
    };
    if (textEmpty(e) && plain) {
      e.textAt = uint32_t(a);
      e.info = uint32_t(b - a) | attributes;
      return;
    }
    if (kind != TXmlCompactDocument::kJoined && length + added <= TXmlCompactDocument::kLengthMask) {
      // A text of several runs stays in the pool while it is the pool's
      // last text (runs between comments, or around children whose texts
      // need no decoding); a text in the data moves there once.
      const bool atPoolEnd = kind == TXmlCompactDocument::kPooled && e.textAt + length == doc.pool_.size();
      if (!atPoolEnd && kind != TXmlCompactDocument::kPooled) {
        const size_t at = doc.pool_.size();
        doc.pool_.append(doc.data_, e.textAt, length);
        e.textAt = uint32_t(at);
      }
      if (atPoolEnd || kind != TXmlCompactDocument::kPooled) {
        addPiece(doc.pool_);
        e.info = uint32_t(length + added) | attributes | TXmlCompactDocument::kPooled;
        return;
      }
    }
    if (kind != TXmlCompactDocument::kJoined) {
      doc.joined_.push_back(doc.text(node));
      e.textAt = uint32_t(doc.joined_.size() - 1);
      e.info = 1 | attributes | TXmlCompactDocument::kJoined;
    }
    addPiece(doc.joined_[e.textAt]);
  }
  bool isNamed(Handle node, const std::u16string &name) { return doc.names_[size_t(entry(node).name)] == name; }
  int32_t nameIndexOrAdd(const std::u16string &name) {
    auto it = doc.nameIndex_.find(name);
    if (it != doc.nameIndex_.end()) return it->second;
    doc.names_.push_back(name);
    doc.nameIndex_.emplace(name, int32_t(doc.names_.size() - 1));
    return int32_t(doc.names_.size() - 1);
  }
  bool open(Handle, const std::u16string &tagText, Handle &child) {
    const TStartTag tag = splitStartTag(tagText);
    if (tag.leadingSlash) doc.parseError = true;
    const uint32_t attributes = tag.attributeText.empty() ? 0u : uint32_t(TXmlCompactDocument::kHasAttributes);
    if (tag.empty && !attributes) {
      nameIndexOrAdd(tag.name);  // the name is known, as in the node tree
      return false;
    }
    const size_t at = doc.entries_.size();
    doc.entries_.push_back(TEntry{nameIndexOrAdd(tag.name), uint32_t(at + 1), 0, attributes});
    if (tag.empty) return false;
    child = Handle(at);
    return true;
  }
  void close(Handle node, const Handle *parent) {
    TEntry &e = entry(node);
    const bool kept = (e.info & TXmlCompactDocument::kHasAttributes) || !textEmpty(e) ||
                      doc.entries_.size() > size_t(node) + 1;
    // An element not kept has no children left, so it is the last entry.
    if (parent && !kept && size_t(node) + 1 == doc.entries_.size()) doc.entries_.pop_back();
    else e.end = uint32_t(doc.entries_.size());
  }
};

// ===========================================================================
// TQuelmXmlNode
// ===========================================================================

TQuelmXmlNode::~TQuelmXmlNode() {
  if (owner) owner->forgetNode(this);
  // Free the subtree with a stack of our own: a deep tree must not recurse.
  std::vector<std::unique_ptr<TQuelmXmlNode>> pending = std::move(children);
  children.clear();
  while (!pending.empty()) {
    std::unique_ptr<TQuelmXmlNode> node = std::move(pending.back());
    pending.pop_back();
    for (auto &c : node->children) pending.push_back(std::move(c));
    node->children.clear();
  }
}

std::u16string TQuelmXmlNode::getName(const TQuelmXmlNode *node) {
  if (!node || !node->owner) return {};
  return node->owner->names.getW(node->nameIndex);
}

TQuelmXmlNode *TQuelmXmlNode::addChild(TQuelmXmlNode *node, const std::u16string &tagText) {
  if (!node) return nullptr;
  auto child = std::make_unique<TQuelmXmlNode>(node->owner, node);
  setupFromTag(child.get(), trimBlanks(tagText));
  // only a child with attributes can bring an id along
  if (!child->attributeText.empty()) node->owner->invalidateMaxId();
  node->children.push_back(std::move(child));
  node->owner->modified = true;
  return node->children.back().get();
}

std::vector<TQuelmXmlNode *> TQuelmXmlNode::childrenNamed(const TQuelmXmlNode *node, const std::u16string &name) {
  std::vector<TQuelmXmlNode *> list;
  if (!node) return list;
  int32_t index = -1;
  if (!name.empty()) {
    index = node->owner->nameIndexOf(name);
    if (index < 0) return list;
  }
  for (const auto &c : node->children)
    if (index < 0 || c->nameIndex == index) list.push_back(c.get());
  return list;
}

TQuelmXmlNode *TQuelmXmlNode::findChild(const TQuelmXmlNode *node, const std::u16string &name) {
  if (!node) return nullptr;
  if (name.empty()) return node->children.empty() ? nullptr : node->children.front().get();
  int32_t index = node->owner->nameIndexOf(name);
  if (index < 0) return nullptr;
  for (const auto &c : node->children)
    if (c->nameIndex == index) return c.get();
  return nullptr;
}

std::u16string TQuelmXmlNode::childText(const TQuelmXmlNode *node, const std::u16string &name) {
  TQuelmXmlNode *c = findChild(node, name);
  return c ? c->text : std::u16string();
}

std::string TQuelmXmlNode::childTextUtf8(const TQuelmXmlNode *node, const std::u16string &name) {
  return u8(childText(node, name));
}

void TQuelmXmlNode::ensureAttributes() {
  if (attributes) return;
  attributes = std::make_unique<TWStringList>();
  if (attributeText.empty()) return;
  std::u16string t = attributeText + u' ';
  bool inValue = false, nameEnded = false;
  char16_t quote = 0;
  size_t eqPos = npos;
  std::u16string name, value;
  auto endValue = [&]() {
    inValue = false;
    std::u16string n = trimBlanks(name);
    if (!n.empty() && !value.empty()) attributes->addW(n + u"=" + decodeReferences(value));
    name.clear();
    value.clear();
    nameEnded = false;
    eqPos = npos;
  };
  for (size_t k = 0; k < t.size(); ++k) {
    char16_t c = t[k];
    bool blank = isXmlSpace(c);
    if ((blank || c == u'>') && inValue && quote == u' ') {
      endValue();
      continue;
    }
    if (c == u'"' || c == u'\'') {
      if (!inValue) {
        inValue = true;
        quote = c;
      } else if (c == quote) {
        endValue();
      } else {
        value += c;
      }
      continue;
    }
    if (c == u'=' && !inValue) {
      eqPos = k;
      nameEnded = false;
      continue;
    }
    if (!inValue && !blank && eqPos != npos && k == eqPos + 1) {
      inValue = true;
      quote = u' ';
    }
    if (inValue) {
      value += c;
    } else if (blank) {
      if (!trimBlanks(name).empty()) nameEnded = true;
      name += c;
    } else {
      // a name without "=" and value before this one leaves no entry
      if (nameEnded && eqPos == npos) name.clear();
      nameEnded = false;
      name += c;
    }
  }
}

void TQuelmXmlNode::rebuildAttributeText() {
  if (!attributes) return;
  std::u16string out;
  for (int32_t i = 0; i < attributes->GetCount(); ++i) {
    std::u16string line = attributes->getW(i);
    size_t eq = line.find(u'=');
    if (eq == npos) continue;
    out += line.substr(0, eq) + u"=\"" + xmlEscapeW(line.substr(eq + 1)) + u"\" ";
  }
  if (!out.empty()) out.pop_back();
  attributeText = out;
}

namespace {
int32_t findAttributeLine(TQuelmXmlNode *node, const std::u16string &name) {
  node->ensureAttributes();
  TWStringList &list = *node->attributes;
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    std::u16string line = list.getW(i);
    size_t eq = line.find(u'=');
    if (eq == npos || eq != name.size()) continue;
    if (list.compareW(line.substr(0, eq), name) == 0) return i;
  }
  return -1;
}
}  // namespace

std::u16string TQuelmXmlNode::getAttribute(TQuelmXmlNode *node, const std::u16string &name) {
  if (!node || name.empty()) return {};
  if (!node->attributes && node->attributeText.empty()) return {};
  int32_t i = findAttributeLine(node, name);
  if (i < 0) return {};
  std::u16string line = node->attributes->getW(i);
  return line.substr(name.size() + 1);
}

void TQuelmXmlNode::setAttribute(TQuelmXmlNode *node, const std::u16string &name, const std::u16string &value) {
  if (!node || name.empty()) return;
  int32_t i = findAttributeLine(node, name);
  bool isId = node->attributes->compareW(name, u"id") == 0;
  if (i >= 0) {
    node->attributes->Delete(i);
    node->attributes->Insert(i, u8(name + u"=" + value));
    if (isId) node->owner->invalidateMaxId();
  } else {
    node->attributes->addW(name + u"=" + value);
    if (isId) node->owner->noteIdChanged(value);
  }
  node->owner->modified = true;
}

std::u16string TQuelmXmlNode::getValue(TQuelmXmlNode *node, const std::u16string &name) {
  std::u16string v = getAttribute(node, name);
  if (v.empty()) v = childText(node, name);
  return v;
}

void TQuelmXmlNode::setValue(TQuelmXmlNode *node, const std::u16string &name, const std::u16string &value) {
  if (!node) return;
  if (TQuelmXmlNode *c = findChild(node, name); c && !name.empty()) {
    c->text = value;
    node->owner->modified = true;
    return;
  }
  setAttribute(node, name, value);
}

TQuelmXmlNode *TQuelmXmlNode::findChildWithAttribute(TQuelmXmlNode *node, const std::u16string &elementName,
                                                     const std::u16string &attributeName, const std::u16string &value) {
  if (!node || node->children.empty() || attributeName.empty()) return nullptr;
  int32_t index = -1;
  if (!elementName.empty()) {
    index = node->owner->nameIndexOf(elementName);
    if (index < 0) return nullptr;
  }
  for (const auto &c : node->children)
    if ((index < 0 || c->nameIndex == index) && getAttribute(c.get(), attributeName) == value) return c.get();
  return nullptr;
}

TQuelmXmlNode *TQuelmXmlNode::findOrAddChildWithAttribute(TQuelmXmlNode *node, const std::u16string &elementName,
                                                          const std::u16string &attributeName,
                                                          const std::u16string &value) {
  if (!node) return nullptr;
  TQuelmXmlNode *found = findChildWithAttribute(node, elementName, attributeName, value);
  if (found) return found;
  TQuelmXmlNode *child = addChild(node, elementName);
  setAttribute(child, attributeName, value);
  return child;
}

TQuelmXmlNode *TQuelmXmlNode::findById(TQuelmXmlNode *node, const std::u16string &id) {
  if (!node || id.empty()) return nullptr;
  TQuelmXmlFile *owner = node->owner;
  if (owner->lastFoundNode && owner->lastSearchedId == id) {
    // the remembered node, when it lies in this subtree
    for (TQuelmXmlNode *p = owner->lastFoundNode; p; p = p->parent)
      if (p == node) return owner->lastFoundNode;
  }
  std::vector<TQuelmXmlNode *> stack{node};
  while (!stack.empty()) {
    TQuelmXmlNode *n = stack.back();
    stack.pop_back();
    if (getAttribute(n, u"id") == id) {
      owner->lastSearchedId = id;
      owner->lastFoundNode = n;
      return n;
    }
    for (size_t k = n->children.size(); k-- > 0;) stack.push_back(n->children[k].get());
  }
  return nullptr;
}

int32_t TQuelmXmlNode::maxNumericId(TQuelmXmlNode *node) {
  int32_t best = -1;
  if (!node) return best;
  std::vector<TQuelmXmlNode *> stack{node};
  while (!stack.empty()) {
    TQuelmXmlNode *n = stack.back();
    stack.pop_back();
    std::u16string id = getAttribute(n, u"id");
    if (!id.empty()) best = std::max(best, idNumber(id));
    for (auto &c : n->children) stack.push_back(c.get());
  }
  return best;
}

void TQuelmXmlNode::collectFieldNames(TQuelmXmlNode *node, TWStringList *&list) {
  if (!list) list = new TWStringList();
  if (!node) return;
  for (const auto &c : node->children) {
    std::u16string name = getName(c.get());
    if (list->indexOfW(name) < 0) list->addW(name);
  }
  node->ensureAttributes();
  for (int32_t i = 0; i < node->attributes->GetCount(); ++i) {
    std::u16string line = node->attributes->getW(i);
    size_t eq = line.find(u'=');
    if (eq == npos || eq < 1) continue;
    std::u16string name = line.substr(0, eq);
    if (list->indexOfW(name) < 0) list->addW(name);
  }
}

void TQuelmXmlNode::moveUp(TQuelmXmlNode *node) {
  if (!node || !node->parent) return;
  auto &siblings = node->parent->children;
  for (size_t k = 1; k < siblings.size(); ++k) {
    if (siblings[k].get() == node) {
      std::swap(siblings[k], siblings[k - 1]);
      node->owner->modified = true;
      return;
    }
  }
}

void TQuelmXmlNode::removeChild(TQuelmXmlNode *child) {
  for (size_t k = 0; k < children.size(); ++k) {
    if (children[k].get() == child) {
      children.erase(children.begin() + long(k));
      if (owner) {
        owner->modified = true;
        owner->invalidateMaxId();
      }
      return;
    }
  }
}

bool TQuelmXmlNode::writeTo(TQuelmXmlNode *node, std::u16string &buffer, const std::string &indent,
                            TFsReplaceWriter *file) {
  if (!node) return true;
  bool wroteToFile = false;
  auto maybeFlush = [&]() -> bool {
    if (!file || buffer.size() <= kFlushChars) return true;
    std::string bytes = u8(buffer);
    buffer.clear();
    wroteToFile = true;
    return file->write(bytes.data(), bytes.size());
  };
  struct TItem {
    TQuelmXmlNode *node;
    std::u16string indent;
    bool closing;
    std::u16string closeText;
  };
  std::vector<TItem> stack;
  stack.push_back({node, u16(indent), false, {}});
  while (!stack.empty()) {
    TItem item = std::move(stack.back());
    stack.pop_back();
    TQuelmXmlNode *n = item.node;
    if (item.closing) {
      if (!n->text.empty()) buffer += escapeForText(n->text, n->owner->useCData);
      buffer += item.closeText;
      if (!maybeFlush()) return false;
      continue;
    }
    n->rebuildAttributeText();
    bool isRoot = n->parent == nullptr && n->owner && n == n->owner->root.get();
    std::u16string closing, childIndent = item.indent;
    if (!isRoot) {
      std::u16string name = getName(n);
      buffer += item.indent + u"<" + trimBlanks(name + u" " + n->attributeText) + u">";
      closing = u"</" + name + u">\r\n";
      childIndent = item.indent.size() < kMaxIndent ? item.indent + u"\t" : item.indent;
      if (n->text.empty() && n->children.empty() && n->isEmpty) {
        buffer.pop_back();
        buffer += u" />\r\n";
        if (!maybeFlush()) return false;
        continue;
      }
    }
    if (!n->children.empty()) {
      if (!buffer.empty() || wroteToFile) buffer += u"\r\n";
      if (!isRoot) closing = item.indent + closing;
    }
    stack.push_back({n, {}, true, closing});
    for (size_t k = n->children.size(); k-- > 0;) stack.push_back({n->children[k].get(), childIndent, false, {}});
  }
  return true;
}

// ===========================================================================
// Time keys and ids
// ===========================================================================

std::string uniqueTimeKey() {
  // Two keys in a row must differ even when the clock has not moved (or is
  // fixed, as in tests): the next representable value is taken then.
  static double last = -std::numeric_limits<double>::infinity();
  double now = sysNow();
  if (!(now > last)) now = std::nextafter(last, std::numeric_limits<double>::infinity());
  last = now;
  uint64_t bits;
  std::memcpy(&bits, &now, sizeof bits);
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llX", static_cast<unsigned long long>(bits));
  std::string s = hex;
  return s.substr(8) + s.substr(0, 8);
}

void ensureNodeId(TQuelmXmlNode *node, const std::string &prefix) {
  if (!node || !TQuelmXmlNode::getAttribute(node, u"id").empty()) return;
  std::string p = prefix;
  if (p.empty()) {
    std::u16string name = TQuelmXmlNode::getName(node);
    p = name == u"Ds" ? "ds" : name == u"Table" ? "ta" : "id";
  }
  TQuelmXmlNode::setAttribute(node, u"id", u16(p + uniqueTimeKey()));
}

// ===========================================================================
// TQuelmXmlFile: document
// ===========================================================================

TQuelmXmlFile::TQuelmXmlFile(TXmlFilelist *list) {
  names.setCaseSensitive(true);
  setDatabaseDefaults();
  newRoot();
  if (list) {
    auto *item = new TXmlFilelistItem();
    item->database = this;
    if (list->add(item) < 0) {
      delete item;
    } else {
      fileList = list;
    }
  }
}

TQuelmXmlFile::~TQuelmXmlFile() {
  if (fileList)
    if (TXmlFilelistItem *item = fileList->itemOf(this)) item->database = nullptr;
  bulkFree_ = true;
  root.reset();
  knownTables.reset();
  tables.reset();
}

void TQuelmXmlFile::newRoot() {
  root = std::make_unique<TQuelmXmlNode>(this, nullptr);
  root->nameIndex = nameIndexOrAdd(u"_Root");
}

void TQuelmXmlFile::forgetNode(const TQuelmXmlNode *node) {
  if (bulkFree_) return;
  if (lastFoundNode == node) lastFoundNode = nullptr;
  if (knownTables) {
    for (int32_t i = 0; i < knownTables->count(); ++i) {
      auto *kt = static_cast<TKnownTable *>(knownTables->get(i));
      if (kt && kt->node == node) kt->node = nullptr;
    }
  }
  if (tables) {
    for (int32_t i = 0; i < tables->count(); ++i) {
      auto *e = dynamic_cast<TEnumDB *>(tables->get(i));
      if (e && e->node == node) e->node = nullptr;
    }
  }
  maxIdValid_ = false;
}

void TQuelmXmlFile::dropTree() {
  // Everything that points into the tree goes with it.
  bulkFree_ = true;
  root.reset();
  bulkFree_ = false;
  lastFoundNode = nullptr;
  knownTables.reset();
  if (tables) tables->clear();
  maxIdValid_ = false;
  ++generation;
}

void TQuelmXmlFile::clear() {
  fileName.clear();
  fileStamp = -1;
  dropTree();
  lastSearchedId.clear();
  names.Clear();
  nameIndex_.clear();
  modified = false;
  newRoot();
}

int32_t TQuelmXmlFile::nameIndexOf(const std::u16string &name) const {
  auto it = nameIndex_.find(name);
  return it == nameIndex_.end() ? -1 : it->second;
}

int32_t TQuelmXmlFile::nameIndexOrAdd(const std::u16string &name) {
  auto it = nameIndex_.find(name);
  if (it != nameIndex_.end()) return it->second;
  int32_t index = names.GetCount();
  names.addW(name);
  nameIndex_.emplace(name, index);
  return index;
}

namespace {

// What lies before the first "<" and after the last ">" is no markup.
void trimToMarkup(std::u16string &text) {
  const size_t last = text.rfind(u'>');
  if (last == std::u16string::npos)
    text.clear();
  else
    text.resize(last + 1);
  const size_t first = text.find(u'<');
  if (first == std::u16string::npos)
    text.clear();
  else if (first > 0)
    text.erase(0, first);
}

}  // namespace

void TQuelmXmlFile::parseText(std::u16string &text) {
  parseError = false;
  trimToMarkup(text);
  dropTree();
  newRoot();
  TNodeTreeSink sink{this};
  parseInto(sink, root.get(), text);
  modified = false;
  lastFoundNode = nullptr;
}

void TQuelmXmlFile::parseBytes(std::string &bytes, int codePage) {
  std::u16string text;
  if (codePage == cpUtf16LE || codePage == cpUtf16BE) {
    text = codePageToUtf16(bytes, codePage);
  } else {
    text = bytesToWideByCodePage(bytes, codePage);
    if (text.empty() && !bytes.empty()) text = bytesToWideByCodePage(bytes, 0);
  }
  parseText(text);
}

// ===========================================================================
// TXmlCompactDocument
// ===========================================================================

void TXmlCompactDocument::parse(std::u16string text, size_t expectedElements) {
  parseError = false;
  data_.clear();
  pool_.clear();
  joined_.clear();
  entries_.clear();
  names_.clear();
  nameIndex_.clear();
  for (TNameHint &hint : nameHints_) hint.known = false;
  if (text.size() > kLengthMask) {
    parseError = true;
    text.clear();
  }
  trimToMarkup(text);
  data_ = std::move(text);
  entries_.reserve(expectedElements + 1);
  TCompactSink sink{*this};
  entries_.push_back(TEntry{sink.nameIndexOrAdd(u"_Root"), 1, 0, 0});
  parseInto(sink, 0, data_);
  entries_.shrink_to_fit();
}

int32_t TXmlCompactDocument::documentElement() const { return firstChild(0); }

std::u16string TXmlCompactDocument::name(int32_t element) const {
  return element >= 0 ? names_[size_t(entries_[size_t(element)].name)] : std::u16string();
}

int32_t TXmlCompactDocument::nameIndexOf(const std::u16string &name) const {
  TNameHint &hint = nameHints_[(uint64_t(reinterpret_cast<uintptr_t>(&name)) * 0x9E3779B97F4A7C15ull) >> 60];
  if (hint.known && hint.name == name) return hint.index;
  int32_t index = -1;
  // A plan names few kinds of element: comparing them costs less than
  // hashing the name (an import asks for names once per value it reads).
  if (names_.size() <= 32) {
    for (size_t i = 0; i < names_.size() && index < 0; ++i)
      if (names_[i].size() == name.size() && names_[i] == name) index = int32_t(i);
  } else {
    auto it = nameIndex_.find(name);
    if (it != nameIndex_.end()) index = it->second;
  }
  hint.name = name;
  hint.index = index;
  hint.known = true;
  return index;
}

bool TXmlCompactDocument::hasAttributes(int32_t element) const {
  return element >= 0 && (entries_[size_t(element)].info & kHasAttributes);
}

std::u16string TXmlCompactDocument::text(int32_t element) const {
  if (element < 0) return {};
  const TEntry &e = entries_[size_t(element)];
  const size_t length = e.info & kLengthMask;
  switch (e.info & kKind) {
    case 0: return data_.substr(e.textAt, length);
    case kPooled: return pool_.substr(e.textAt, length);
    default: return joined_[e.textAt];
  }
}

std::u16string_view TXmlCompactDocument::textView(int32_t element) const {
  if (element < 0) return {};
  const TEntry &e = entries_[size_t(element)];
  const size_t length = e.info & kLengthMask;
  switch (e.info & kKind) {
    case 0: return std::u16string_view(data_).substr(e.textAt, length);
    case kPooled: return std::u16string_view(pool_).substr(e.textAt, length);
    default: return joined_[e.textAt];
  }
}

int32_t TXmlCompactDocument::firstChild(int32_t element) const {
  if (element < 0 || size_t(element) >= entries_.size()) return -1;
  return entries_[size_t(element)].end > uint32_t(element) + 1 ? element + 1 : -1;
}

int32_t TXmlCompactDocument::nextChild(int32_t element, int32_t child) const {
  if (element < 0 || child < 0) return -1;
  const uint32_t next = entries_[size_t(child)].end;
  return next < entries_[size_t(element)].end ? int32_t(next) : -1;
}

int32_t TXmlCompactDocument::findChild(int32_t element, const std::u16string &name) const {
  if (name.empty()) return firstChild(element);
  const int32_t index = nameIndexOf(name);
  if (index < 0) return -1;
  for (int32_t c = firstChild(element); c >= 0; c = nextChild(element, c))
    if (entries_[size_t(c)].name == index) return c;
  return -1;
}

std::u16string TXmlCompactDocument::childText(int32_t element, const std::u16string &name) const {
  return text(findChild(element, name));
}

TStandardResult TQuelmXmlFile::loadFromFile(const std::string &name) {
  if (name.empty()) return rNoFilename;
  clear();
  TFileStamp stamp;
  if (!getFileSizeAndTime(name, stamp)) return rCannotOpenFile;
  fileStamp = stamp.lastWrite;
  std::string bytes;
  TStandardResult r = loadFileToStringMax(name, bytes, 0);
  if (r != rOk) {
    fileStamp = -1;
    return r;
  }
  auto b = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  if (bytes.size() >= 2 && b(0) == 0xFF && b(1) == 0xFE) {
    std::u16string text = codePageToUtf16(std::string_view(bytes).substr(2), cpUtf16LE);
    parseText(text);
  } else if (bytes.size() >= 2 && b(0) == 0xFE && b(1) == 0xFF) {
    std::u16string text = codePageToUtf16(std::string_view(bytes).substr(2), cpUtf16BE);
    parseText(text);
  } else if (bytes.size() >= 2 && b(0) != 0 && b(1) == 0) {
    // UTF-16 without a byte-order mark: "<" followed by a zero byte
    parseBytes(bytes, cpUtf16LE);
  } else if (bytes.size() >= 2 && b(0) == 0 && b(1) != 0) {
    parseBytes(bytes, cpUtf16BE);
  } else {
    int cp = detectTextCodePage(bytes);
    // A UTF-16 declaration in a file of single bytes cannot be right; the
    // bytes tell more than the declaration.
    if (cp == cpUtf16LE || cp == cpUtf16BE) cp = isValidUtf8(bytes) ? CP_UTF8 : 0;
    parseBytes(bytes, cp);
  }
  setFileName(name);
  return rOk;
}

bool TQuelmXmlFile::saveToFile(const std::string &name) {
  if (!root) return false;
  std::string target = name.empty() ? fileName : name;
  if (target.empty()) return false;
  TFsReplaceWriter writer;
  bool ok = writer.begin(target);
  if (ok && writeBom) ok = writer.write("\xEF\xBB\xBF", 3);
  if (ok) {
    std::u16string buffer = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    ok = TQuelmXmlNode::writeTo(root.get(), buffer, "", &writer);
    if (ok) {
      std::string bytes = u8(buffer);
      ok = writer.write(bytes.data(), bytes.size());
    }
  }
  TFsStamp stamp;
  if (ok) ok = writer.commit(&stamp);
  if (!ok) writer.abandon();
  fileName = target;
  if (ok) {
    modified = false;
    TFileStamp fs;
    fileStamp = getFileSizeAndTime(target, fs) ? fs.lastWrite : -1;
  }
  return ok;
}

TQuelmXmlNode *TQuelmXmlFile::documentElement(const std::u16string &name) {
  if (!root || root->children.empty()) return nullptr;
  if (name.empty()) return root->children.front().get();
  return TQuelmXmlNode::findChild(root.get(), name);
}

TQuelmXmlNode *TQuelmXmlFile::documentChild(const std::u16string &name) {
  return TQuelmXmlNode::findChild(documentElement(), name);
}

TQuelmXmlNode *TQuelmXmlFile::ensureDocumentChild(const std::u16string &documentName, const std::u16string &childName) {
  if (!root) newRoot();
  TQuelmXmlNode *doc = documentElement();
  if (!doc) doc = TQuelmXmlNode::addChild(root.get(), documentName.empty() ? u"Root" : documentName);
  if (childName.empty()) return doc;
  TQuelmXmlNode *child = TQuelmXmlNode::findChild(doc, childName);
  if (!child) child = TQuelmXmlNode::addChild(doc, childName);
  return child;
}

TQuelmXmlNode *TQuelmXmlFile::findById(const std::u16string &id) {
  if (!id.empty() && id == lastSearchedId && lastFoundNode) return lastFoundNode;
  return TQuelmXmlNode::findById(root.get(), id);
}

void TQuelmXmlFile::noteIdChanged(const std::u16string &id) {
  if (maxIdValid_) maxId_ = std::max(maxId_, idNumber(id));
}

// ===========================================================================
// TQuelmXmlFile: database
// ===========================================================================

void TQuelmXmlFile::setDatabaseDefaults() {
  activeField = "v";
  inactiveValue = "0";
  idPrefix = "ds";
  datasetElement = "Ds";
}

std::unique_ptr<TQuelmXmlFile> TQuelmXmlFile::fileSettingsDocument() {
  auto doc = std::make_unique<TQuelmXmlFile>();
  std::u16string text;
  getSetting(text, u"FileSettings");
  doc->parseText(text);
  return doc;
}

void TQuelmXmlFile::getFileGuid(std::string &text) {
  auto doc = fileSettingsDocument();
  TQuelmXmlNode *de = doc->documentElement();
  std::u16string v = TQuelmXmlNode::getAttribute(de, u"guid");
  if (v.empty()) v = TQuelmXmlNode::getAttribute(de, u"id");
  text = u8(v);
}

bool TQuelmXmlFile::isOwnGuid(const std::string &text) {
  // An empty text names no file: it must not match a file without identity.
  if (text.empty()) return false;
  auto doc = fileSettingsDocument();
  TQuelmXmlNode *de = doc->documentElement();
  std::u16string t = u16(text);
  return TQuelmXmlNode::getAttribute(de, u"id") == t || TQuelmXmlNode::getAttribute(de, u"guid") == t;
}

void TQuelmXmlFile::getTitle(std::string &text) {
  auto doc = fileSettingsDocument();
  text = u8(TQuelmXmlNode::getAttribute(doc->documentElement(), u"title"));
}

TDatasetBasis *TQuelmXmlFile::createDataset(int32_t index) {
  auto *ds = new TXMLDataset(this, index);
  if (index > 0) {
    ds->recordNumber = index;
    ds->datasetId = u16(idPrefix + std::to_string(index));
  }
  return ds;
}

TObjectOwnerList *TQuelmXmlFile::getTables() {
  if (!tables)
    tables = std::make_unique<TObjectOwnerList>();
  else
    tables->clear();
  TQuelmXmlNode *tablesNode = documentChild(u"TABLES");
  for (TQuelmXmlNode *t : TQuelmXmlNode::childrenNamed(tablesNode, u"Table")) {
    auto entry = std::make_unique<TEnumDB>();
    entry->name = TQuelmXmlNode::getAttribute(t, u"name");
    entry->identifier = TQuelmXmlNode::getAttribute(t, u"id");
    entry->globalIdentifier = TQuelmXmlNode::getAttribute(t, u"guid");
    entry->node = t;
    if (entry->identifier.empty()) entry->identifier = entry->globalIdentifier;
    if (entry->identifier.empty()) {
      entry->identifier = u16("ta" + uniqueTimeKey());
      bool saved = modified;
      TQuelmXmlNode::setAttribute(t, u"id", entry->identifier);
      modified = saved;
    }
    if (entry->name.empty()) entry->name = entry->identifier;
    tables->add(std::move(entry));
  }
  return tables.get();
}

namespace {
std::u16string tableIdAt(TQuelmXmlFile &file, int32_t table) {
  TObjectOwnerList *list = file.getTables();
  auto *entry = dynamic_cast<TEnumDB *>(list->get(table));
  return entry ? entry->identifier : std::u16string();
}
}  // namespace

void TQuelmXmlFile::listRecords(int32_t table, bool filtered, TWStringList *&list, bool &status) {
  int32_t code = 0;
  listRecords(tableIdAt(*this, table), filtered, list, code);
  status = code != 0;
}

void TQuelmXmlFile::readRecords(int32_t table, int64_t recordId, bool sample, TWStringList *&list) {
  std::u16string id = recordId > 0 ? u16(idPrefix + std::to_string(recordId)) : std::u16string();
  readRecords(tableIdAt(*this, table), id, sample, list);
}

void TQuelmXmlFile::listRecords(const std::u16string &table, bool activeOnly, TWStringList *&list, int32_t &status) {
  status = 2;
  if (!list) list = new TWStringList();
  TQuelmXmlNode *tableNode = findTable(table);
  if (!tableNode) return;
  bool saved = modified;
  int64_t next = -2;  // -2: not asked yet
  std::u16string activeName = u16(activeField), inactive = u16(inactiveValue);
  for (TQuelmXmlNode *record : TQuelmXmlNode::childrenNamed(tableNode, u16(datasetElement))) {
    if (activeOnly && !activeName.empty() && TQuelmXmlNode::getAttribute(record, activeName) == inactive) continue;
    std::u16string id = TQuelmXmlNode::getAttribute(record, u"id");
    if (id.empty()) {
      next = next == -2 ? int64_t(getItemCount()) + 1 : next + 1;
      id = u16(idPrefix + std::to_string(next));
      TQuelmXmlNode::setAttribute(record, u"id", id);
    }
    std::u16string display = TQuelmXmlNode::getValue(record, u"f1");
    if (display.empty()) display = id;
    list->addObjectW(display, record);
  }
  modified = saved;
}

void TQuelmXmlFile::readRecords(const std::u16string &table, const std::u16string &recordId, bool sample,
                                TWStringList *&list) {
  if (list)
    list->Clear();
  else
    list = new TWStringList();
  TQuelmXmlNode *tableNode = findTable(table);
  if (!tableNode) return;
  if (!recordId.empty()) {
    TQuelmXmlNode::collectFieldNames(TQuelmXmlNode::findById(tableNode, recordId), list);
    return;
  }
  TKnownTable *known = findKnownTable(table);
  if (known && known->fieldNames && (sample || known->fieldNamesComplete)) {
    for (int32_t i = 0; i < known->fieldNames->GetCount(); ++i) list->addW(known->fieldNames->getW(i));
    return;
  }
  std::vector<TQuelmXmlNode *> records = TQuelmXmlNode::childrenNamed(tableNode, u16(datasetElement));
  size_t count = records.size();
  size_t step = 1;
  if (sample) step = count <= 50 ? 1 : count <= 500 ? 2 : count <= 5000 ? 10 : 100;
  for (size_t k = 0; k < count; k += step) TQuelmXmlNode::collectFieldNames(records[k], list);
  if (count > 1 && step > 1) TQuelmXmlNode::collectFieldNames(records.back(), list);
  if (known) {
    known->fieldNames = std::make_unique<TWStringList>();
    for (int32_t i = 0; i < list->GetCount(); ++i) known->fieldNames->addW(list->getW(i));
    known->fieldNamesComplete = step == 1;
  }
}

void TQuelmXmlFile::getSetting(std::u16string &text, const std::u16string &name) {
  text.clear();
  TQuelmXmlNode *tableNode = findTable(u"taSettings");
  TQuelmXmlNode *record = TQuelmXmlNode::findChildWithAttribute(tableNode, u16(datasetElement), u"n", name);
  if (record) text = TQuelmXmlNode::getValue(record, u"xml");
}

void TQuelmXmlFile::setSetting(const std::u16string &name, const std::u16string &value) {
  if (name.empty()) return;
  TQuelmXmlNode *tableNode = findTable(u"taSettings");
  if (!tableNode) {
    TQuelmXmlNode *tablesNode = ensureDocumentChild(u"DatabaseFile", u"TABLES");
    tableNode = TQuelmXmlNode::addChild(tablesNode, u"Table");
    TQuelmXmlNode::setAttribute(tableNode, u"id", u"taSettings");
  }
  TQuelmXmlNode *record = TQuelmXmlNode::findChildWithAttribute(tableNode, u16(datasetElement), u"n", name);
  if (!record) {
    // attributes set one by one, so a name with quotes stays whole
    std::u16string id = u16(idPrefix + std::to_string(int64_t(getItemCount()) + 1));
    record = TQuelmXmlNode::addChild(tableNode, u16(datasetElement));
    TQuelmXmlNode::setAttribute(record, u"id", id);
    TQuelmXmlNode::setAttribute(record, u"n", name);
  }
  TQuelmXmlNode::setValue(record, u"xml", value);
}

int32_t TQuelmXmlFile::getItemCount() {
  if (!root) return -1;
  if (!maxIdValid_) {
    maxId_ = TQuelmXmlNode::maxNumericId(root.get());
    maxIdValid_ = true;
  }
  return maxId_;
}

bool TQuelmXmlFile::save() {
  if (fileName.empty()) return false;
  return saveToFile(fileName);
}

TKnownTable *TQuelmXmlFile::findKnownTable(const std::u16string &text) {
  if (!knownTables || text.empty()) return nullptr;
  for (int32_t i = 0; i < knownTables->count(); ++i) {
    auto *kt = static_cast<TKnownTable *>(knownTables->get(i));
    if (kt && (kt->id == text || kt->guid == text)) return kt;
  }
  return nullptr;
}

TQuelmXmlNode *TQuelmXmlFile::findTable(const std::u16string &table) {
  if (table.empty()) return nullptr;
  TKnownTable *known = findKnownTable(table);
  if (known && known->node) return known->node;
  TQuelmXmlNode *tablesNode = documentChild(u"TABLES");
  if (!tablesNode) return nullptr;
  TQuelmXmlNode *found = TQuelmXmlNode::findChildWithAttribute(tablesNode, u"Table", u"id", table);
  if (!found) found = TQuelmXmlNode::findChildWithAttribute(tablesNode, u"Table", u"guid", table);
  if (!found) return nullptr;
  if (!known) {
    if (!knownTables) knownTables = std::make_unique<TObjectOwnerList>();
    auto entry = std::make_unique<TKnownTable>();
    known = entry.get();
    knownTables->add(std::move(entry));
  }
  known->node = found;
  known->id = TQuelmXmlNode::getValue(found, u"id");
  known->guid = TQuelmXmlNode::getValue(found, u"guid");
  return found;
}

void TQuelmXmlFile::setFileName(const std::string &name) {
  fileName = name;
  if (!fileList) return;
  TXmlFilelistItem *item = fileList->itemOf(this);
  size_t slash = name.find_last_of('/');
  if (item && slash != std::string::npos && slash + 1 < name.size())
    item->setPath(name.substr(0, slash + 1), name.substr(slash + 1), false);
}

// ===========================================================================
// TXMLDataset
// ===========================================================================

TQuelmXmlNode *TXMLDataset::findNode() {
  auto *db = dynamic_cast<TQuelmXmlFile *>(database);
  if (!db) return nullptr;
  // A node found before is only good while the document still holds it.
  if (node && generation_ == db->generation) return node;
  node = nullptr;
  generation_ = db->generation;
  if (datasetId.empty()) {
    if (recordNumber < 1) return nullptr;
    datasetId = u16(db->idPrefix + std::to_string(recordNumber));
  }
  TQuelmXmlNode *found = nullptr;
  if (db->lastFoundNode && db->lastSearchedId == datasetId) found = db->lastFoundNode;
  if (!found && !tableId.empty()) found = TQuelmXmlNode::findById(db->findTable(tableId), datasetId);
  if (!found) {
    found = db->findById(datasetId);
    if (found && !tableId.empty()) tableId.clear();
  }
  node = found;
  return node;
}

void TXMLDataset::getValue(std::string &text, const std::string &name) {
  TQuelmXmlNode *n = findNode();
  text = n ? u8(TQuelmXmlNode::getValue(n, u16(name))) : std::string();
}

void TXMLDataset::setValue(const std::string &name, const std::string &value) {
  auto *db = dynamic_cast<TQuelmXmlFile *>(database);
  if (!db) return;
  TQuelmXmlNode *n = findNode();
  if (!n) {
    if (tableId.empty()) return;
    TQuelmXmlNode *tablesNode = db->ensureDocumentChild(u"DatabaseFile", u"TABLES");
    TQuelmXmlNode *tableNode = TQuelmXmlNode::findOrAddChildWithAttribute(tablesNode, u"Table", u"id", tableId);
    ensureNodeId(tableNode, "ta");
    if (datasetId.empty())
      datasetId = u16(db->idPrefix +
                      std::to_string(recordNumber > 0 ? int64_t(recordNumber) : int64_t(db->getItemCount()) + 1));
    n = TQuelmXmlNode::addChild(tableNode, u16(db->datasetElement));
    TQuelmXmlNode::setAttribute(n, u"id", datasetId);
    node = n;
    generation_ = db->generation;
  }
  TQuelmXmlNode::setValue(n, u16(name), u16(value));
  db->modified = true;
}

bool TXMLDataset::isPresent() { return findNode() != nullptr; }

// ===========================================================================
// File list
// ===========================================================================

TXmlFilelistItem::~TXmlFilelistItem() {
  if (database) database->fileList = nullptr;
  database = nullptr;
}

TXmlFilelist::TXmlFilelist() : TFileList_MultiFolders([] { return new TXmlFilelistItem(); }) {}

TXmlFilelistItem *TXmlFilelist::itemOf(const TQuelmXmlFile *database) const {
  if (!database) return nullptr;
  for (int32_t i = 0; i < count(); ++i) {
    auto *item = dynamic_cast<TXmlFilelistItem *>(getItem(i));
    if (item && item->database == database) return item;
  }
  return nullptr;
}

void TXmlFilelist::loadAll() {
  for (int32_t i = 0; i < count(); ++i) {
    auto *item = dynamic_cast<TXmlFilelistItem *>(getItem(i));
    if (!item || item->database || !item->exists) continue;
    auto db = std::make_unique<TQuelmXmlFile>();
    if (db->loadFromFile(item->folder + item->name) == rOk) {
      db->fileList = this;
      item->database = db.release();
    } else {
      item->exists = false;
    }
  }
}

TXmlFilelist *xmlFileList() {
  static std::unique_ptr<TXmlFilelist> list = std::make_unique<TXmlFilelist>();
  return list.get();
}
