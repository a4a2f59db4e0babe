/*
 * Answers the placeholders of a document and looks after the objects, margins and file behind its
 * print order. The order creates its sampler on demand and adopts it, and the setters free a
 * replaced object only when it is owned. Values come through resolvePlaceholder: resolveBare finds
 * the raw value and tells whether it is markup, then escaping, prefix and suffix are applied in
 * that order. Resolving can change state, since a document number may be drawn and is then kept in
 * the sampler.
 */
#include "documents/PrintSettingsUnit.h"

#include "base/BasicsUnit.h"
#include "base/DateUnit.h"
#include "base/EncodingUnit.h"
#include "base/NumberTextUnit.h"
#include "base/TableUnit.h"
#include "data/KeysystemUnit.h"
#include "data/LinkClosureUnit.h"
#include "data/ListFieldsUnit.h"
#include "data/MiniDBUnit.h"
#include "data/PasswordUnit.h"
#include "data/StockCountUnit.h"
#include "data/UnitVT100.h"

const char *const defaultListCss =
    "body { font-family:Arial,Helvetica; font-size:12pt; }\r\n"
    ".ListStyle { width:100%; border-collapse:collapse; }\r\n"
    ".ListStyle td,th { padding:0.5em; vertical-align:top; border:1px solid #808080; }\r\n";

// Only an empty text counts as missing; a margin of "0" stays as it is.
void fillDefaultMargins(TPrintMargins &margins) {
  if (margins.left.empty()) margins.left = defaultMarginLeft;
  if (margins.right.empty()) margins.right = defaultMarginRight;
  if (margins.top.empty()) margins.top = defaultMarginTop;
  if (margins.bottom.empty()) margins.bottom = defaultMarginBottom;
}

int32_t marginToInt(const std::string &text) {
  int32_t value = 0;
  parseWholeNumber(trimStr(text), value, true);
  return value;
}

// ---- Sampler and order ----

TValuesSampler::TValuesSampler() { itemsByClass.fill(0); }

TPrintOrder::TPrintOrder() = default;

// The order owns the result, so a caller may use it while the order lives but must not free it.
TValuesSampler *TPrintOrder::getValuesSampler() {
  if (!sampler_) {
    sampler_ = new TValuesSampler();
    adopt(sampler_);
  }
  return sampler_;
}

void TPrintOrder::setAttached(TActionObject *object, bool takeOwnership) {
  // Setting the same object again must not free it, and an object that is only referenced belongs
  // to someone else.
  if (attached && attached != object && owns(attached)) {
    TActionObject *old = attached;
    // The pointer is cleared and the ownership given up before the delete, so the order neither
    // points to a freed object nor frees it a second time.
    attached = nullptr;
    release(old);
    delete old;
  }
  attached = object;
  if (object && takeOwnership) adopt(object);
}

void setSamplerData(TPrintOrder *order, TObject *object, bool takeOwnership) {
  if (!order) return;
  // Clearing the data of an order without a sampler ends here; otherwise getValuesSampler would
  // create one just to hold null.
  if (!object && !order->sampler()) return;
  TValuesSampler *sampler = order->getValuesSampler();
  if (sampler->data && sampler->data != object && sampler->owns(sampler->data)) {
    TObject *old = sampler->data;
    sampler->data = nullptr;
    sampler->release(old);
    delete old;
  }
  sampler->data = object;
  if (object && takeOwnership) sampler->adopt(object);
}

void releaseSamplerData(TPrintOrder *order) {
  if (!order || !order->sampler()) return;
  TValuesSampler *sampler = order->sampler();
  // Drops a borrowed pointer, for instance before the caller's table goes away. Owned data stays
  // and is freed with the sampler.
  if (sampler->data && !sampler->owns(sampler->data)) sampler->data = nullptr;
}

TPrintMargins readTemplateMargins(int64_t templateId) {
  TPrintMargins margins;
  if (templateId > 0 && DB) {
    DB->getValue(margins.left, templateId, "MarginLeft");
    DB->getValue(margins.right, templateId, "MarginRight");
    DB->getValue(margins.top, templateId, "MarginTop");
    DB->getValue(margins.bottom, templateId, "MarginBottom");
    // Longer texts are cut to 7 bytes, so "123456789" becomes "1234567". The defaults come
    // afterwards and touch only the empty margins.
    for (std::string *m : {&margins.left, &margins.right, &margins.top, &margins.bottom})
      if (m->size() > 7) m->resize(7);
  }
  fillDefaultMargins(margins);
  return margins;
}

TPrintMargins getPrintMargins(const TPrintOrder *order) {
  if (!order) return readTemplateMargins(0);
  // Loaded margins are returned without filling in defaults, so whoever sets marginsLoaded has to
  // supply complete ones. In the other case the record is read again on each call.
  if (order->marginsLoaded) return order->templ.ds.margins;
  return readTemplateMargins(order->templ.ds.id);
}

std::string currentDocumentFile(TPrintOrder *order) {
  if (!order || order->pdfFile.empty()) return std::string();
  // For "a.pdf" the signed copy is "a.pdf.out.pdf". Asking for the file has a side effect:
  // documentChanged is set once the copy is there, and nothing here resets it.
  const std::string signedCopy = order->pdfFile + ".out.pdf";
  if (fileExistsW(signedCopy)) {
    order->documentChanged = true;
    return signedCopy;
  }
  return order->pdfFile;
}

// ---- Placeholders ----

std::string formEncode(const std::string &text) {
  static const char *hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // The byte has to be unsigned, because a negative char would give an index outside hex. Byte
  // 0xC3 splits into 12 and 3 and becomes "%C3".
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
        c == '.' || c == '@' || c == '_') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string documentNumberText(const TValuesSampler *sampler) {
  if (!sampler) return std::string();
  std::string text;
  if (sampler->documentNumber > 0) {
    formatFormSeqNo(text, sampler->documentNumber);
    return text;
  }
  return sampler->values.Values("handover.documentnumber");
}

namespace {

// The value of a name=value line: true when the name is there (also with an
// empty value).
bool lookUp(const TStringList &list, const std::string &name, std::string &value) {
  // The index tells a missing name from one with an empty value, which the text alone could not.
  const int32_t index = list.IndexOfName(name);
  if (index < 0) return false;
  value = list.ValueFromIndex(index);
  return true;
}

std::string attributeOf(const TStrings *attributes, const std::string &name) {
  return attributes ? attributes->Values(name) : std::string();
}

// Replaces every occurrence of the text (exact case).
std::string replaceEvery(std::string text, const std::string &what, const std::string &by) {
  // The search goes on behind the inserted text, so a replacement that contains the searched text
  // is not replaced again. The searched text must not be empty, since that matches at every
  // position.
  size_t pos = 0;
  while ((pos = text.find(what, pos)) != std::string::npos) {
    text.replace(pos, what.size(), by);
    pos += by.size();
  }
  return text;
}

// Replaces every occurrence of the word (any case) by the text.
void replaceNoCase(std::string &text, const std::string &word, const std::string &by) {
  const std::string lowerWord = lowerStr(word);
  // The search runs in a lower-case copy that receives each replacement too, so a position found
  // there also fits the original. This relies on lowerStr keeping the byte length.
  std::string lower = lowerStr(text);
  size_t pos = 0;
  while ((pos = lower.find(lowerWord, pos)) != std::string::npos) {
    text.replace(pos, word.size(), by);
    lower.replace(pos, word.size(), lowerStr(by));
    pos += by.size();
  }
}

std::string imageTag(const TStrings *attributes) {
  std::string file = attributeOf(attributes, "file");
  const std::string width = attributeOf(attributes, "width");
  std::string folder = getPgmSet().dataFolder;
  std::string folderNoSlash = folder;
  while (!folderNoSlash.empty() && folderNoSlash.back() == '/') folderNoSlash.pop_back();
  // The form with the backslash goes first, or the backslash would stay behind the folder. With
  // the data folder "/srv/data/", "%DataPath%\logo.png" becomes "/srv/data/logo.png"; the second
  // call gives the same for a forward slash, because folderNoSlash has lost its own.
  replaceNoCase(file, "%datapath%\\", folderNoSlash + "/");
  replaceNoCase(file, "%datapath%", folderNoSlash);
  // A missing picture leaves nothing in the document instead of a broken image.
  if (file.empty() || !fileExistsW(file)) return std::string();
  // The file name and width come from the template: escaped, so that they
  // cannot end the attribute and add markup of their own.
  std::string escaped;
  htmlEscape(escaped, file);
  std::string tag = "<img src=\"" + escaped + "\"";
  if (!width.empty()) {
    std::string w = width;
    // A bare number gets a unit: "120" becomes "120px", while "50%" or "3cm" stays as written.
    if (w.back() >= '0' && w.back() <= '9') w += "px";
    std::string escapedWidth;
    htmlEscape(escapedWidth, w);
    tag += " style=\"width:" + escapedWidth + "\"";
  }
  tag += " />";
  return tag;
}

std::string listTable(const TValuesSampler *sampler, const TStrings *attributes) {
  // The cast gives null both for missing data and for an object that is no table; the list is then
  // empty.
  const auto *table = dynamic_cast<const TTable *>(sampler->data);
  if (!table) return std::string();
  std::string attributeText;
  if (attributes) {
    for (int32_t i = 0; i < attributes->Count(); ++i) {
      const std::string name = attributes->Names(i);
      if (name.empty()) continue;
      // A quote in the value becomes "%22", so it cannot end the quoted attribute early.
      attributeText += name + "=\"" + formEncode(attributes->ValueFromIndex(i)) + "\" ";
    }
  }
  std::string html;
  table->toHtmlTable(html, attributeText);
  return html;
}

// Takes the first that applies: a number already drawn or handed over, "0000" for a preview, else
// a new number. A preview therefore uses up no number.
std::string documentNumberValue(TValuesSampler *sampler) {
  std::string text = documentNumberText(sampler);
  if (!text.empty()) return text;
  if (sampler->preview) return "0000";
  const int32_t number = nextFormSeqNo(true);
  if (number > 0) {
    // Kept so that a second placeholder in the same document shows the same number. When none
    // could be drawn the text stays empty and the next call tries again.
    sampler->documentNumber = number;
    formatFormSeqNo(text, number);
  }
  return text;
}

// isHtml: the value is markup made here (the list, a picture, the style
// sheet, door names with line breaks), not a text to be escaped.
int32_t resolveBare(TValuesSampler *sampler, const std::string &name, const TStrings *attributes,
                    std::string &value, bool &isHtml) {
  std::string head = name, rest;
  // Splits at the first dot only: "person.name.x" gives "person" and "name.x". Without a dot the
  // rest is empty.
  const size_t dot = name.find('.');
  if (dot != std::string::npos) {
    head = name.substr(0, dot);
    rest = name.substr(dot + 1);
  }
  if (head == "list") {
    if (!rest.empty()) return prUnknown;
    value = listTable(sampler, attributes);
    isHtml = true;
    return prFound;
  }
  if (head == "now") {
    if (rest != "date") return prUnknown;
    value = formatPackedDate(getTodayPacked());
    return prFound;
  }
  if (head == "doc") {
    if (rest == "title") {
      value = sampler->title;
      if (value.empty())
        if (const auto *table = dynamic_cast<const TTable *>(sampler->data)) value = table->title;
      return prFound;
    }
    if (rest == "documentnumber") {
      value = documentNumberValue(sampler);
      return prFound;
    }
    if (rest == "css") {
      value = defaultListCss;
      isHtml = true;
      return prFound;
    }
    return prUnknown;
  }
  if (head == "image" && rest.empty()) {
    value = imageTag(attributes);
    isHtml = true;
    return prFound;
  }
  // The caller's values win over everything below, values before values2, even with an empty text.
  // "list", "now", "doc" and a plain "image" are decided above and cannot be overridden this way,
  // while "handover", "door", "doors" and "building" can.
  if (lookUp(sampler->values, name, value) || lookUp(sampler->values2, name, value)) return prFound;
  const int64_t reference = sampler->itemsByClass[5];
  if (head == "handover") {
    // Any other "handover" name that the caller did not set counts as found and empty.
    if (rest == "user") currentUserDisplayName(value);
    return prFound;
  }
  if (head == "door") {
    firstDoorNameOfKey(value, sampler->mainItem, reference);
    return prFound;
  }
  if (head == "doors") {
    keyOpensText(value, sampler->mainItem);
    if (sampler->htmlOutput) {
      // The door names are escaped first; only the line breaks become markup.
      std::string escaped;
      htmlEscape(escaped, value);
      value = escaped;
      if (value.find('\r') != std::string::npos) {
        // The pair goes first, so that "A\r\nB" gets one break and not two.
        value = replaceEvery(value, "\r\n", "<br>");
        value = replaceEvery(value, "\r", "<br>");
        value = replaceEvery(value, "\n", "<br>");
      }
      isHtml = true;
    }
    return prFound;
  }
  if (head == "building") {
    firstDoorBuildingNameOfKey(value, sampler->mainItem, reference);
    return prFound;
  }
  // What is left goes to the field dictionary. The result is prFound in any case, so a name
  // without a value comes out empty rather than unknown.
  if (fieldDefinitions) TFields::getPlaceholderValue(value, name, sampler->mainItem, &sampler->itemsByClass);
  return prFound;
}

}  // namespace

int32_t resolvePlaceholder(TValuesSampler *sampler, const std::string &name, const TStrings *attributes,
                           std::string &value) {
  value.clear();
  if (!sampler) return prUnknown;
  bool isHtml = false;
  const int32_t result = resolveBare(sampler, name, attributes, value, isHtml);
  // Values from records and the caller are text: in HTML they are escaped,
  // so a name such as "Müller <GmbH> & Co" shows as written and cannot add
  // markup to the document.
  if (result == prFound && sampler->htmlOutput && !isHtml && !value.empty()) {
    std::string escaped;
    htmlEscape(escaped, value);
    value = escaped;
  }
  // An empty value drops prefix and suffix as well, so a label such as "Tel. " does not stand
  // alone. Both are added after the escaping and go out as the attributes hold them.
  if (result == prFound && !value.empty() && attributes) {
    const std::string prefix = attributes->Values("prefix");
    const std::string suffix = attributes->Values("suffix");
    value = prefix + value + suffix;
  }
  return result;
}
