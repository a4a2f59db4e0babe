/*
 * Reads HTML or XML text into a flat list of elements (tags and texts in the order of the source)
 * and links start tags with their end tags. parseText runs the tokenizer over the text once, which
 * appends elements and notes structure errors in the list, and then pairs the tags in one or two
 * passes. Names and characters are stored in the list and the elements only refer to them, so an
 * element must not be used after its list is cleared. Character references stay as written until
 * decodeEntities is called, for attributes through getAttribute.
 */
#include "documents/XmlAsListUnit.h"

#include <unordered_map>

#include "base/BasicsUnit.h"
#include "documents/CssFilesUnit.h"
#include "platform/Codepages.h"

// The named character references of HTML 4.01 plus apos, as one text of
// "|name=code" entries closed by "|".
static const char *const entityTable =
    "|quot=34|amp=38|lt=60|gt=62|nbsp=160|iexcl=161|cent=162|pound=163|curren=164|yen=165"
    "|brvbar=166|sect=167|uml=168|copy=169|ordf=170|laquo=171|not=172|shy=173|reg=174"
    "|macr=175|deg=176|plusmn=177|sup2=178|sup3=179|acute=180|micro=181|para=182|middot=183"
    "|cedil=184|sup1=185|ordm=186|raquo=187|frac14=188|frac12=189|frac34=190|iquest=191"
    "|Agrave=192|Aacute=193|Acirc=194|Atilde=195|Auml=196|Aring=197|AElig=198|Ccedil=199"
    "|Egrave=200|Eacute=201|Ecirc=202|Euml=203|Igrave=204|Iacute=205|Icirc=206|Iuml=207"
    "|ETH=208|Ntilde=209|Ograve=210|Oacute=211|Ocirc=212|Otilde=213|Ouml=214|times=215"
    "|Oslash=216|Ugrave=217|Uacute=218|Ucirc=219|Uuml=220|Yacute=221|THORN=222|szlig=223"
    "|agrave=224|aacute=225|acirc=226|atilde=227|auml=228|aring=229|aelig=230|ccedil=231"
    "|egrave=232|eacute=233|ecirc=234|euml=235|igrave=236|iacute=237|icirc=238|iuml=239"
    "|eth=240|ntilde=241|ograve=242|oacute=243|ocirc=244|otilde=245|ouml=246|divide=247"
    "|oslash=248|ugrave=249|uacute=250|ucirc=251|uuml=252|yacute=253|thorn=254|yuml=255"
    "|OElig=338|oelig=339|Scaron=352|scaron=353|Yuml=376|fnof=402|circ=710|tilde=732"
    "|Alpha=913|Beta=914|Gamma=915|Delta=916|Epsilon=917|Zeta=918|Eta=919|Theta=920|Iota=921"
    "|Kappa=922|Lambda=923|Mu=924|Nu=925|Xi=926|Omicron=927|Pi=928|Rho=929|Sigma=931|Tau=932"
    "|Upsilon=933|Phi=934|Chi=935|Psi=936|Omega=937|alpha=945|beta=946|gamma=947|delta=948"
    "|epsilon=949|zeta=950|eta=951|theta=952|iota=953|kappa=954|lambda=955|mu=956|nu=957"
    "|xi=958|omicron=959|pi=960|rho=961|sigmaf=962|sigma=963|tau=964|upsilon=965|phi=966"
    "|chi=967|psi=968|omega=969|thetasym=977|upsih=978|piv=982|ensp=8194|emsp=8195"
    "|thinsp=8201|zwnj=8204|zwj=8205|lrm=8206|rlm=8207|ndash=8211|mdash=8212|lsquo=8216"
    "|rsquo=8217|sbquo=8218|ldquo=8220|rdquo=8221|bdquo=8222|dagger=8224|Dagger=8225"
    "|bull=8226|hellip=8230|permil=8240|prime=8242|Prime=8243|lsaquo=8249|rsaquo=8250"
    "|oline=8254|frasl=8260|euro=8364|image=8465|weierp=8472|real=8476|trade=8482"
    "|alefsym=8501|larr=8592|uarr=8593|rarr=8594|darr=8595|harr=8596|crarr=8629|lArr=8656"
    "|uArr=8657|rArr=8658|dArr=8659|hArr=8660|forall=8704|part=8706|exist=8707|empty=8709"
    "|nabla=8711|isin=8712|notin=8713|ni=8715|prod=8719|sum=8721|minus=8722|lowast=8727"
    "|radic=8730|prop=8733|infin=8734|ang=8736|and=8743|or=8744|cap=8745|cup=8746|int=8747"
    "|there4=8756|sim=8764|cong=8773|asymp=8776|ne=8800|equiv=8801|le=8804|ge=8805|sub=8834"
    "|sup=8835|nsub=8836|sube=8838|supe=8839|oplus=8853|otimes=8855|perp=8869|sdot=8901"
    "|lceil=8968|rceil=8969|lfloor=8970|rfloor=8971|lang=9001|rang=9002|loz=9674|spades=9824"
    "|clubs=9827|hearts=9829|diams=9830|apos=39|"    ;

namespace {

struct TTagName {
  const char *name;
  int32_t id;
};
// Names must be lower-case here, because classifyTag looks tags up by their lower-case name. The
// "!" and "?" belong to the name, since a name runs up to the first blank.
const TTagName tagNames[] = {
    {"!doctype", tagDoctype}, {"?xml", tagXml},     {"html", tagHtml},     {"head", tagHead},
    {"title", tagTitle},      {"meta", tagMeta},     {"link", tagLink},     {"style", tagStyle},
    {"script", tagScript},    {"body", tagBody},     {"div", tagDiv},       {"p", tagP},
    {"table", tagTable},      {"tr", tagTr},         {"td", tagTd},         {"th", tagTh},
    {"iframe", tagIframe},    {"form", tagForm},     {"h1", 24},            {"h2", 25},
    {"h3", 26},               {"h4", 27},            {"h5", 28},            {"h6", 29},
    {"br", tagBr},            {"hr", tagHr},         {"span", tagSpan},     {"b", tagB},
    {"i", tagI},              {"u", tagU},           {"font", tagFont},     {"img", tagImg},
};

// Tests the ASCII ranges directly, so neither the locale nor a byte of a UTF-8 sequence can count
// as a letter.
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Splits the entity table once, on first use. For "|quot=34|amp=38" pos is 0 and the next bar is
// at 8, so the entry is "quot=34" and its "=" at 4 gives quot the code 34. The closing bar of the
// table ends the last entry; without it that entry would be lost.
const std::unordered_map<std::string, int32_t> &entityMap() {
  static const std::unordered_map<std::string, int32_t> map = [] {
    std::unordered_map<std::string, int32_t> m;
    std::string table = entityTable;
    size_t pos = 0;
    while (pos < table.size()) {
      size_t bar = table.find('|', pos + 1);
      if (bar == std::string::npos) break;
      std::string entry = table.substr(pos + 1, bar - pos - 1);
      size_t eq = entry.find('=');
      if (eq != std::string::npos) m[entry.substr(0, eq)] = std::stoi(entry.substr(eq + 1));
      pos = bar;
    }
    return m;
  }();
  return map;
}

// Number of characters of a UTF-8 text (continuation bytes not counted).
size_t utf8Length(const std::string &s) {
  // Bytes of the form 10xxxxxx continue a character and are skipped: the two bytes C3 A4 count as
  // one.
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Reads a tag's attribute text into name=value pairs. A value ends at a
// blank outside quotes; a value in quotes loses them. A word without "="
// does not end a pair: it becomes the beginning of the next name. Blanks
// right after "=" are passed over, so width = 5 reads as width=5.
void readAttributes(TXmlElement &el, const std::string &attrText) {
  // The added blank ends the last value, which otherwise would not be stored. For "width=5 id=a"
  // the blank after 5 stores width, and the added one stores id.
  std::string s = attrText + ' ';
  size_t pairStart = 0;
  size_t valueStart = std::string::npos;
  bool valueBegun = false;
  char quote = 0;
  std::string name;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // Inside quotes blanks and "=" have no meaning; only the same quote character ends them. A
    // quote left open runs to the end of the text, and its pair is not stored.
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    bool blank = static_cast<unsigned char>(c) <= 32;
    // An opening quote counts as the beginning of a value too, so alt="" is stored as an empty
    // value instead of waiting for the next word.
    if (valueStart != std::string::npos && !blank) valueBegun = true;
    if (c == '"' || c == '\'') {
      quote = c;
      continue;
    }
    // Only the first "=" divides a pair; later ones belong to the value, as in href=page?a=1,
    // where the value is page?a=1.
    if (c == '=' && valueStart == std::string::npos) {
      name = trimStr(s.substr(pairStart, i - pairStart));
      valueStart = i + 1;
      valueBegun = false;
      continue;
    }
    if (blank && valueStart != std::string::npos) {
      if (!valueBegun) {
        valueStart = i + 1;
        continue;
      }
      std::string value = trimStr(s.substr(valueStart, i - valueStart));
      // Needs two characters at least, so a single quote mark is not taken for both the opening
      // and the closing one.
      if (value.size() > 1 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
      if (!name.empty()) {
        if (!el.attributes) el.attributes = std::make_unique<std::vector<std::pair<std::string, std::string>>>();
        bool replaced = false;
        // A name that occurs again, in whatever case, overwrites the value: the last one wins, at
        // the place and in the spelling of the first.
        for (auto &pair : *el.attributes)
          if (equalsNoCaseAscii(pair.first, name)) {
            pair.second = value;
            replaced = true;
            break;
          }
        if (!replaced) el.attributes->emplace_back(name, value);
      }
      pairStart = i + 1;
      valueStart = std::string::npos;
      valueBegun = false;
    }
  }
}

// Decides the kind of a tag from the characters between "<" and ">". "br/" becomes an empty tag
// br, "/p" an end tag p, and "p class=x" a start tag p with one attribute. Text such as " 5" opens
// no tag, and the element then gets no name here.
void classifyTag(TXmlElement &el, const std::string &inner) {
  if (inner.empty() || !(inner[0] == '!' || inner[0] == '/' || inner[0] == '?' || isAsciiLetter(inner[0]))) {
    el.kind = xkNoTag;
    return;
  }
  el.kind = xkStartTag;
  std::string body = inner;
  if (!body.empty() && body.back() == '/') {
    body.pop_back();
    el.kind = xkEmptyTag;
  }
  // Any character up to 32 ends the name, so a line break or tab divides it from the attributes
  // just as a blank does.
  size_t cut = 0;
  while (cut < body.size() && static_cast<unsigned char>(body[cut]) > 32) ++cut;
  std::string name = body.substr(0, cut);
  std::string attrText = cut < body.size() ? body.substr(cut + 1) : std::string();
  // Tested after the trailing slash, so a tag with a slash at both ends counts as an end tag.
  if (!name.empty() && name[0] == '/') {
    el.kind = xkEndTag;
    name.erase(0, 1);
  }
  el.setName(name);
  el.tagId = tagIdOf(el.lowerName());
  // These two have no end tag; as start tags they would be reported by nextUnclosed.
  if (el.kind == xkStartTag && (el.tagId == tagDoctype || el.tagId == tagXml)) el.kind = xkStandalone;
  if (!attrText.empty()) readAttributes(el, attrText);
}

}  // namespace

int32_t tagIdOf(const std::string &lowerName) {
  // Every tag of a long document is looked up: a hash beats the table walk.
  // emplace keeps the first entry of a name, as the walk would find it.
  static const std::unordered_map<std::string, int32_t> byName = [] {
    std::unordered_map<std::string, int32_t> map;
    for (const TTagName &t : tagNames) map.emplace(t.name, t.id);
    return map;
  }();
  auto it = byName.find(lowerName);
  return it == byName.end() ? tagUnknown : it->second;
}

// --- TXmlElement ---------------------------------------------------------------

TXmlElement::~TXmlElement() = default;

// Returns an empty text both for a missing attribute and for an empty value; hasAttribute tells
// the two apart. With decode the references are resolved in the returned copy, while the stored
// value stays as written.
std::string TXmlElement::getAttribute(const std::string &attrName, bool decode) const {
  if (!attributes) return std::string();
  for (const auto &pair : *attributes)
    if (equalsNoCaseAscii(pair.first, attrName)) return decode ? decodeEntities(pair.second) : pair.second;
  return std::string();
}

bool TXmlElement::hasAttribute(const std::string &attrName) const {
  if (!attributes) return false;
  for (const auto &pair : *attributes)
    if (equalsNoCaseAscii(pair.first, attrName)) return true;
  return false;
}

// The text has to follow directly: for a start tag followed by another tag the result is nullptr,
// even if a text comes later.
TXmlElement *TXmlElement::textOfStartTag() const {
  if (kind != xkStartTag) return nullptr;
  TXmlElement *next = nextElement(true);
  return next && next->kind == xkText ? next : nullptr;
}

TXmlElement *TXmlElement::nextElement(bool includeTexts) const {
  if (!list) return nullptr;
  // Relies on index being the element's place in the list, as the tokenizer sets it. Removing or
  // moving elements without renumbering would make this walk start at the wrong place.
  for (int32_t i = index + 1; i < list->count(); ++i) {
    TXmlElement *el = list->get(i);
    if (includeTexts || el->kind != xkText) return el;
  }
  return nullptr;
}

TErrorList *TXmlElement::errorsOf() const { return list ? &list->errors : nullptr; }

// --- TXmlList ------------------------------------------------------------------

void TXmlList::clear() {
  // The elements go before the names and texts they refer to, and the arena is renewed last. The
  // collected errors are not removed here.
  elements.clear();
  names.clear();
  texts.clear();
  arena.renew();
}

void TXmlElement::setName(const std::string &asWritten) {
  // Elements made outside a list share the names of all such elements.
  static std::unordered_set<std::string> unlisted;
  // An unordered_set does not move its strings when it grows, so the pointers taken below stay
  // valid while further names are added. Equal names share one string, and a name written in lower
  // case has both pointers on the same one.
  std::unordered_set<std::string> &names = list ? list->names : unlisted;
  std::string lower = asWritten;
  lowerStrInPlace(lower);
  name_ = &*names.insert(asWritten).first;
  lowerName_ = &*names.insert(std::move(lower)).first;
}

std::string TXmlElement::text() const {
  // Copies the characters out of the list's common text buffer, so the result stays valid after
  // the list is cleared.
  if (!list || textLength_ == 0) return std::string();
  return list->texts.substr(textStart_, textLength_);
}

void TXmlElement::setText(std::string_view characters) {
  // Stores a position and a length instead of a pointer, because appending may move the buffer. A
  // new text is put at the end; the characters of a former one stay in the buffer until clear. An
  // element without a list keeps no text.
  textStart_ = textLength_ = 0;
  if (!list || characters.empty()) return;
  textStart_ = static_cast<uint32_t>(list->texts.size());
  textLength_ = static_cast<uint32_t>(characters.size());
  list->texts.append(characters);
}

// Finds the next element that is not properly closed: a start tag without partner, or one whose
// kind shows that no whole tag was read. To see them all, call again with the result plus 1 until
// -1 comes back. End tags without partner are not reported here.
int32_t TXmlList::nextUnclosed(int32_t fromIndex) const {
  for (int32_t i = fromIndex < 0 ? 0 : fromIndex; i < count(); ++i) {
    const TXmlElement *el = get(i);
    if (el->kind == xkNone || el->kind == xkNoTag || el->kind == xkCutTag) return i;
    if (el->kind == xkStartTag && el->endPartner == nullptr) return i;
  }
  return -1;
}

namespace {

// Walks over the text once with two open positions: textStart_ for a text and tagStart_ for a tag.
// Both can be set at the same time, because characters inside a tag also begin a text; that text
// is discarded when the tag closes and kept when it does not.
class TTokenizer {
 public:
  // Without a callback the next report lies at npos, which no position reaches, so the loop needs
  // no second test. The arguments are held by reference and must outlive run.
  TTokenizer(TXmlList &list, const std::string &text, const TBytesRead &bytesRead)
      : list_(list), text_(text), bytesRead_(bytesRead), nextReport_(bytesRead ? kReportStep : npos) {}

  void run() {
    const size_t n = text_.size();
    // A single "\r" anywhere makes "\r" the counted character, so a "\r\n" pair adds one line and
    // not two.
    list_.lineEnd = text_.find('\r') != std::string::npos ? '\r' : '\n';
    for (size_t i = 0; i < n; ++i) {
      if (i >= nextReport_) {
        bytesRead_(i, n);
        nextReport_ = i + kReportStep;
      }
      char c = text_[i];
      // Line breaks do not begin a text, so breaks alone between two tags make no element. Within
      // a text already begun they are kept, since the text is cut out of the source as one piece.
      if (c == '\n' || c == '\r') {
        if (c == list_.lineEnd) ++line_;
        continue;
      }
      // A double quote counts only inside a tag, where it hides a ">" as in title="a>b". In
      // running text it is an ordinary character.
      if (c == '"' && tagStart_ != npos) {
        inQuotes_ = !inQuotes_;
        continue;
      }
      if (c == '<') {
        // In a script a "<" is mostly a comparison, as in a<b, and stays part of the text. Only
        // the closing script tag gets out of this state.
        if (inScript_ && !followedBy(i + 1, "/script")) {
          startText(i);
          continue;
        }
        // A comment makes no element, but it does divide the text before it from the text after
        // it.
        if (!inScript_ && text_.compare(i, 4, "<!--") == 0) {
          addPendingText(i);
          dropOpenTag();
          size_t close = text_.find("-->", i + 4);
          size_t stop = close == npos ? n : close + 3;
          if (close == npos)
            addEngineError(&list_.errors, rStructureErr,
                           "HTML: comment without end, rest of the text skipped (line " +
                               std::to_string(line_) + ")");
          // The line breaks in the comment are skipped by the main loop, so they are counted here;
          // otherwise later line numbers would be too small.
          for (size_t k = i; k < stop; ++k)
            if (text_[k] == list_.lineEnd) ++line_;
          // One before the next character to read, because the loop adds 1.
          i = stop - 1;
          continue;
        }
        // A "<" begins anew even inside an open tag or its quotes. In "a<b <i>" the second "<"
        // first stores "b " as a text, then drops the unclosed tag with an error, and the tag i is
        // read normally. The texts of this example are "a" and "b ".
        addPendingText(i);
        dropOpenTag();
        tagStart_ = i;
        tagLine_ = line_;
        continue;
      }
      if (c == '>' && tagStart_ != npos) {
        if (inQuotes_) continue;
        addTag(tagStart_, i);
        tagStart_ = npos;
        textStart_ = npos;  // a text begun inside the tag belongs to the tag
        continue;
      }
      startText(i);
    }
    // At the end an unclosed tag is reported, and the characters after its "<" are saved as the
    // last text.
    dropOpenTag();
    addPendingText(n);
    // The last report comes whatever the step, so even a short or empty text ends with its full
    // length.
    if (bytesRead_) bytesRead_(n, n);
  }

 private:
  static constexpr size_t npos = std::string::npos;
  // The bytes read between two reports: a long list's text of several
  // megabytes is told a hundred times or so.
  static constexpr size_t kReportStep = size_t(1) << 16;

  // Compares with upper-case ASCII letters of the text folded to lower case; the pattern itself
  // must be given in lower case. A text that ends too early does not match.
  bool followedBy(size_t pos, const char *lower) const {
    for (size_t k = 0; lower[k] != 0; ++k) {
      if (pos + k >= text_.size()) return false;
      char c = text_[pos + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != lower[k]) return false;
    }
    return true;
  }

  void startText(size_t i) {
    // Only the first character sets the start and its line; the calls for the following ones
    // change nothing.
    if (textStart_ == npos) {
      textStart_ = i;
      textLine_ = line_;
    }
  }

  // A "<" whose tag never closed: the "<" belongs to no element; what
  // followed it stays a text.
  void dropOpenTag() {
    if (tagStart_ == npos) return;
    addEngineError(&list_.errors, rStructureErr,
                   "HTML: '<' without '>' dropped (line " + std::to_string(tagLine_) + ")");
    tagStart_ = npos;
    // An odd quote in the dropped tag must not hide the ">" of the next one.
    inQuotes_ = false;
  }

  TXmlElement &newElement() {
    auto el = std::make_unique<TXmlElement>();
    // The list is set first because setName and setText store through it, and index is the count
    // before the element is added. The returned reference survives later growth of the vector,
    // which holds pointers to the elements.
    el->list = &list_;
    el->index = list_.count();
    list_.elements.push_back(std::move(el));
    return *list_.elements.back();
  }

  void addPendingText(size_t endExclusive) {
    if (textStart_ != npos && endExclusive > textStart_) {
      TXmlElement &el = newElement();
      el.kind = xkText;
      el.line = textLine_;
      // Positions count from 1 and include the last byte: a text at offsets 3 to 5 has
      // endExclusive 6 and gets startPos 4 and endPos 6.
      el.startPos = static_cast<int32_t>(textStart_ + 1);
      el.endPos = static_cast<int32_t>(endExclusive);
      el.setText(std::string_view(text_).substr(textStart_, endExclusive - textStart_));
    }
    textStart_ = npos;
  }

  void addTag(size_t from, size_t to) {
    TXmlElement &el = newElement();
    el.kind = xkCutTag;
    el.line = tagLine_;
    el.startPos = static_cast<int32_t>(from + 1);
    el.endPos = static_cast<int32_t>(to + 1);
    // Passes on what stands between the brackets: "<b>" at offset 0 has from 0 and to 2, which
    // gives "b". The kind set above is replaced by classifyTag in every case.
    classifyTag(el, text_.substr(from + 1, to - from - 1));
    if (el.kind == xkNoTag)
      addEngineError(&list_.errors, rStructureErr,
                     "HTML: '<' that opens no tag, text up to '>' dropped (line " + std::to_string(tagLine_) +
                         ")");
    if (el.lowerName() == "script") {
      // Only a start tag switches to script mode; an empty script tag has no content to protect.
      if (el.kind == xkStartTag) inScript_ = true;
      else if (el.kind == xkEndTag) inScript_ = false;
    }
  }

  TXmlList &list_;
  const std::string &text_;
  const TBytesRead &bytesRead_;
  size_t nextReport_;
  int32_t line_ = 1;
  size_t textStart_ = npos;
  int32_t textLine_ = 0;
  size_t tagStart_ = npos;
  int32_t tagLine_ = 0;
  bool inQuotes_ = false;
  bool inScript_ = false;
};

// Pairs every end tag without partner with the nearest earlier open start tag
// of the same name (exact, or lower-case). Returns true when an end tag is
// left without partner. A stack per name finds the nearest open start tag in
// one forward walk, which is the same as walking back from each end tag.
bool pairEndTags(TXmlList &list, bool byLowerName) {
  // Each name has its own stack, so tags that overlap are paired too: in <b><i></b></i> the end
  // tag b finds its start although i is still open. Elements that already have a partner are
  // passed over, which lets a second pass work on the rest.
  std::unordered_map<std::string, std::vector<TXmlElement *>> open;
  bool unpaired = false;
  for (const auto &ptr : list.elements) {
    TXmlElement *el = ptr.get();
    const std::string &key = byLowerName ? el->lowerName() : el->name();
    if ((el->kind == xkStartTag || el->kind == xkCutTag) && el->endPartner == nullptr) {
      open[key].push_back(el);
    } else if (el->kind == xkEndTag && el->startPartner == nullptr) {
      auto it = open.find(key);
      if (it == open.end() || it->second.empty()) {
        unpaired = true;
        continue;
      }
      TXmlElement *start = it->second.back();
      it->second.pop_back();
      // A cut tag for which an end tag was found counts as a proper start tag from here on.
      start->kind = xkStartTag;
      start->endPartner = el;
      el->startPartner = start;
    }
  }
  return unpaired;
}

}  // namespace

void TXmlList::parseText(const std::string &text, bool clearFirst, const TBytesRead &bytesRead) {
  // Without clearing, the new elements are added behind the old ones and the pairing covers the
  // whole list, so an end tag in this text can close a start tag of an earlier one.
  if (clearFirst) clear();
  // Taken after clear, which renews the arena.
  TArenaScope scope(arena.get());
  TTokenizer(*this, text, bytesRead).run();
  // Exact spelling goes first; the pass by lower-case name runs only when an end tag is left over,
  // as with <B> closed by </b>.
  if (pairEndTags(*this, false)) pairEndTags(*this, true);
}

// --- Diagnostics and character references --------------------------------------

void addEngineError(TErrorList *errors, TStandardResult code, const std::string &fixedText,
                    const TXmlElement *at) {
  std::string text = fixedText;
  if (at != nullptr) {
    if (at->kind == xkText) {
      text += ": text";
    } else {
      text += ": <";
      if (at->kind == xkEndTag) text += "/";
      text += at->name() + ">";
    }
    text += " line " + std::to_string(at->line);
  }
  TErrorList::addError(errors, code, text);
}

// Gives the code for the part between "&" and ";", or 0 when it names no character. "#65" is read
// as 6 * 10 + 5 = 65 and "#x41" as 4 * 16 + 1 = 65. The hexadecimal mark is a small x only.
int32_t entityCode(const std::string &name) {
  if (name.empty()) return 0;
  if (name[0] == '#') {
    bool hex = name.size() > 1 && name[1] == 'x';
    size_t first = hex ? 2 : 1;
    if (first >= name.size()) return 0;
    uint32_t value = 0;
    for (size_t i = first; i < name.size(); ++i) {
      char c = name[i];
      uint32_t digit;
      if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
      else if (hex && c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
      else if (hex && c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
      else return 0;
      value = value * (hex ? 16 : 10) + digit;
      // Checked after each digit, so the value stays below 65536 before the next multiplication
      // and a long row of digits cannot overflow.
      if (value >= 65536) return 0;
    }
    // A lone surrogate half is no character; keep the reference as written.
    if (value >= 0xD800 && value <= 0xDFFF) return 0;
    return static_cast<int32_t>(value);
  }
  // The case of a name matters: Auml is 196 and auml is 228.
  const auto &map = entityMap();
  auto it = map.find(name);
  return it == map.end() ? 0 : it->second;
}

std::string decodeEntities(const std::string &text) {
  // Most useful for long plain texts: without "&" there is nothing to resolve, and the text is
  // returned as it is.
  if (text.find('&') == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    char c = text[i++];
    // The "&" is written out at once and taken back below when a reference is recognised, so every
    // other way through the loop keeps it.
    out += c;
    if (c != '&' || i >= n || !(text[i] == '#' || isAsciiLetter(text[i]))) continue;
    size_t semi = text.find(';', i);
    // With no semicolon in the rest no further reference can be complete, so the rest is copied in
    // one go.
    if (semi == std::string::npos) {
      out.append(text, i, std::string::npos);
      break;
    }
    std::string name = text.substr(i, semi - i);
    // The longest name in the table, thetasym, has 8 characters. After a refusal the loop goes on
    // right behind the "&", so in "a&b &lt;" the second reference is still found and the result is
    // "a&b <".
    if (utf8Length(name) > 8) continue;
    int32_t code = entityCode(name);
    if (code == 0) continue;
    out.pop_back();
    appendUtf8(out, static_cast<char32_t>(code));
    // Reading goes on behind the semicolon, so a result is not resolved again: "&amp;lt;" becomes
    // "&lt;" and not "<".
    i = semi + 1;
  }
  return out;
}
