#include "documents/HtmlUnit.h"

#include <filesystem>

#include "base/FileCtrl2.h"
#include "base/UiHooks.h"

const char *const defaultStyleSheet =
    " td,th { vertical-align:middle; } p { margin-top:0.5em; margin-bottom:0.5em; } hr { "
    "width:100%; border-top:1px solid #808080; border-bottom:1px solid #808080; "
    "margin-top:0.3em; margin-bottom:0.3em; } body { color:black; }";

namespace {

constexpr int64_t maxLinkedSheetBytes = 16 * 1024 * 1024;

bool isBlockTag(int32_t tagId) {
  switch (tagId) {
    case tagXml: case tagHtml: case tagHead: case tagBody: case tagDiv: case tagP:
    case tagTable: case tagTr: case tagIframe: case tagHr:
      return true;
    default:
      return tagId >= tagH1 && tagId <= tagH6;
  }
}

bool isVoidTag(int32_t tagId) {
  return tagId == tagDoctype || tagId == tagMeta || tagId == tagLink || tagId == tagBr ||
         tagId == tagImg;
}

// Tags that mean something only through what they enclose: written empty
// (<table/>, <body/>) they are dropped, which a template author should learn.
bool isContainerOnlyTag(int32_t tagId) {
  switch (tagId) {
    case tagHtml: case tagHead: case tagBody: case tagTable: case tagTr: case tagTitle: case tagStyle:
    case tagScript:
      return true;
    default:
      return false;
  }
}

// The class of an element before the p/hr rule.
int32_t structureClassOf(const TXmlElement &el) {
  if (el.kind != xkStartTag && el.kind != xkStandalone && el.kind != xkEmptyTag &&
      el.kind != xkEndTag)
    return scInline;
  int32_t base = (el.tagId == tagTd || el.tagId == tagTh) ? scTableCell
                 : isBlockTag(el.tagId)                    ? scBlock
                                                           : scInline;
  if (el.kind == xkEndTag) {
    if (base == scInline) return scInline;
    return el.startPartner ? scBlockEnd : scStrayEnd;
  }
  // A block or cell written as an empty or standalone tag opens nothing:
  // what follows stays in the enclosing block, as the draw tree places it.
  // Every other tag keeps its class when written empty: <img src="x"/> is a
  // picture, <br/> a line break, and <span/> or <b/> break no line.
  if (el.kind != xkStartTag && base != scInline) return scStandaloneBlock;
  return base;
}

}  // namespace

THtml::~THtml() { clear(); }

void THtml::clear() {
  if (ownsList) delete list;
  list = nullptr;
  ownsList = false;
  if (ownsStyles) delete styleFiles;
  styleFiles = nullptr;
  ownsStyles = false;
}

bool THtml::parseHtml(const std::string &htmlText, const TBytesRead &bytesRead) {
  if (htmlText.empty()) {
    clear();
    return true;
  }
  auto newList = std::make_unique<TXmlList>();
  newList->parseText(htmlText, true, bytesRead);
  return setList(newList.release(), true);
}

bool THtml::setList(TXmlList *newList, bool owns) {
  if (newList == list) {
    // Taking the list already held: keep it, only the ownership may change.
    list = nullptr;
    ownsList = false;
  }
  clear();
  if (newList == nullptr) return false;
  list = newList;
  ownsList = owns;
  list->html = this;

  // Structure classes and enclosing blocks, in one walk.
  TXmlElement *current = nullptr;
  for (const auto &ptr : list->elements) {
    TXmlElement *el = ptr.get();
    el->parentBlock = current;
    if (el->structureClass == scNone) el->structureClass = structureClassOf(*el);
    if (el->structureClass == scBlock && (el->tagId == tagP || el->tagId == tagHr) &&
        el->endPartner == nullptr) {
      el->structureClass = scStandaloneBlock;
      el->kind = xkStandalone;
    }
    if (el->kind == xkEndTag && el->startPartner == nullptr)
      addEngineError(&list->errors, rStartTagMissing, "HTML: end tag without start tag ignored", el);
    if (el->kind == xkEmptyTag && isContainerOnlyTag(el->tagId))
      addEngineError(&list->errors, rStructureErr, "HTML: empty <" + el->lowerName() + "/> holds nothing and is dropped",
                     el);
    switch (el->structureClass) {
      case scTableCell:
      case scBlock:
        current = el;
        break;
      case scBlockEnd:
        current = current ? current->parentBlock : nullptr;
        break;
      default:
        break;
    }
  }

  // Every start tag must be closed, except the void tags.
  for (int32_t i = list->nextUnclosed(0); i >= 0; i = list->nextUnclosed(i + 1)) {
    TXmlElement *el = list->get(i);
    if (el->kind != xkStartTag || el->endPartner != nullptr) continue;
    if (isVoidTag(el->tagId)) {
      el->kind = xkStandalone;
      continue;
    }
    std::string text =
        "HTML structure error\rTag: " + el->name() + "\rLine: " + std::to_string(el->line);
    TErrorList::addError(&list->errors, rStructureErr, text);
    uiHooks().showMessage(TMsgKind::Error, "", text);
    return false;
  }
  return true;
}

void THtml::LoadDocumentStyles() {
  if (ownsStyles) delete styleFiles;
  styleFiles = new TStyleFiles(errors());
  ownsStyles = true;
  styleFiles->addSheet()->parseCssText(defaultStyleSheet);
  if (!list) return;
  int32_t start = 0;
  TXmlElement *head = findElementByTag(tagHead, start);
  if (!head) return;
  for (int32_t i = head->index + 1; i < list->count(); ++i) {
    TXmlElement *el = list->get(i);
    if (el->tagId == tagHead) break;
    if (el->tagId == tagLink) {
      loadLinkedSheet(el->getAttribute("href", true));
    } else if (el->tagId == tagStyle && el->kind == xkStartTag) {
      if (TXmlElement *text = el->textOfStartTag()) styleFiles->addSheet()->parseCssText(text->text());
    }
  }
}

bool THtml::loadLinkedSheet(const std::string &href) {
  if (href.empty()) return false;
  std::string path = href;
  if (!isAbsolutePath(path)) {
    if (baseFolder.empty()) return false;
    std::string folder = baseFolder;
    if (folder.back() != '/' && folder.back() != '\\') folder += '/';
    path = folder + href;
  }
  // Only a plain file of sensible size: a link to a device or a pipe would
  // otherwise block the rendering or read without end.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::string text;
  BOMType code{};
  if (loadTextFileAsUtf8(text, path, code, maxLinkedSheetBytes) != rOk) return false;
  if (!styleFiles) {
    styleFiles = new TStyleFiles(errors());
    ownsStyles = true;
  }
  styleFiles->addSheet()->parseCssText(text);
  return true;
}

void THtml::collectRules(TXmlElement *element) {
  if (!element) return;
  element->rules.reset();
  if (!styleFiles) return;
  auto collected = std::make_unique<TNamedValues>(errors());
  std::vector<const TNamedValues *> matching;
  matchingDeclarations(element, matching);
  for (const TNamedValues *declarations : matching) declarations->appendCopies(*collected);
  if (collected->count() > 0) element->rules = std::move(collected);
}

void THtml::matchingDeclarations(const TXmlElement *element, std::vector<const TNamedValues *> &out) const {
  if (!element || !styleFiles) return;
  for (const auto &sheet : styleFiles->sheets)
    for (const auto &rule : sheet->rules)
      if (rule->selectors && rule->declarations && elementMatches(*rule->selectors, element))
        out.push_back(rule->declarations.get());
}

TXmlElement *THtml::findElementByTag(int32_t tagId, int32_t &start) const {
  if (start < 0) start = 0;
  if (!list) return nullptr;
  for (int32_t i = start; i < list->count(); ++i) {
    TXmlElement *el = list->get(i);
    if (el->tagId == tagId) {
      start = i;
      return el;
    }
  }
  return nullptr;
}

bool simpleMatches(const TOneElemSelector &selector, const TXmlElement *element) {
  if (!element) return false;
  // A pseudo-class (:hover, :first-child) or pseudo-element cannot be decided
  // here; applying its rule to every element would be wrong, so it never matches.
  if (!selector.pseudo.empty()) return false;
  // A selector that names nothing (a lone "." or ":") matches nothing.
  if (selector.tag.empty() && selector.cssClass.empty() && selector.id.empty()) return false;
  if (!selector.tag.empty() && selector.tag != element->lowerName()) return false;
  if (!selector.cssClass.empty() && selector.cssClass != element->getAttribute("class", true))
    return false;
  if (!selector.id.empty() && selector.id != element->getAttribute("id", true)) return false;
  return true;
}

bool chainMatches(const TErbfolgeSelectors &chain, const TXmlElement *element) {
  if (chain.items.empty() || !simpleMatches(*chain.items.back(), element)) return false;
  const TXmlElement *ancestor = element->parentBlock;
  for (size_t k = chain.items.size() - 1; k-- > 0;) {
    while (ancestor && !simpleMatches(*chain.items[k], ancestor)) ancestor = ancestor->parentBlock;
    if (!ancestor) return false;
    ancestor = ancestor->parentBlock;
  }
  return true;
}

bool elementMatches(const TMultipleSelectors &group, const TXmlElement *element) {
  for (const auto &chain : group.chains)
    if (chainMatches(*chain, element)) return true;
  return false;
}
