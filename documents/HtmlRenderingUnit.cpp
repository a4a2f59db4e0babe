#include "documents/HtmlRenderingUnit.h"

#include <algorithm>
#include <string>

namespace {
bool isSpanTag(int32_t tag) {
  return tag == tagSpan || tag == tagB || tag == tagI || tag == tagU || tag == tagFont;
}

int32_t depthOf(const TBlockElement *block) {
  int32_t depth = 0;
  for (; block && depth <= maxBlockDepth; block = block->parent) ++depth;
  return depth;
}

// A word or a picture anywhere in the element (blocks searched through).
bool holdsContent(const TDrawElementBasis *item) {
  if (item->drawKind == dkWort || item->drawKind == dkImg) return true;
  if (const TBlockElement *block = item->asBlock())
    for (const auto &child : block->children->items)
      if (holdsContent(child.get())) return true;
  return false;
}

// Removes every soft hyphen (U+00AD, C2 AD in UTF-8).
std::string withoutSoftHyphens(const std::string &word) {
  if (word.find("\xC2\xAD") == std::string::npos) return word;
  std::string out;
  out.reserve(word.size());
  for (size_t i = 0; i < word.size(); ++i) {
    if (word[i] == '\xC2' && i + 1 < word.size() && word[i + 1] == '\xAD') {
      ++i;
      continue;
    }
    out += word[i];
  }
  return out;
}
}  // namespace

THtmlRenderer::~THtmlRenderer() {
  freeTree();
  if (ownsAdapter) delete adapter;
  if (ownsHtml) delete html;
}

void THtmlRenderer::freeTree() {
  if (html && html->list)
    for (auto &element : html->list->elements) element->drawElement = nullptr;
  root.reset();
  bodyBlock = nullptr;
}

void THtmlRenderer::setAdapter(TOutputAdapter *newAdapter, bool owns) {
  if (newAdapter != adapter) {
    if (ownsAdapter) delete adapter;
    adapter = newAdapter;
  }
  ownsAdapter = owns;
}

void THtmlRenderer::setHtml(THtml *newHtml, bool owns) {
  if (newHtml != html) {
    freeTree();
    if (ownsHtml) delete html;
    html = newHtml;
  } else {
    freeTree();
  }
  ownsHtml = owns;
  transferred = false;
  errors = html ? html->errors() : nullptr;
}

TStandardResult THtmlRenderer::transferHtmlToDOM() {
  transferred = false;
  freeTree();
  depthReported_ = false;
  enclosingBlock_.clear();
  enclosingKnown_.clear();
  if (!html || !html->list) return rObjectNIL;
  TXmlList &list = *html->list;
  errors = &list.errors;
  TStandardResult result = rOk;
  if (list.count() == 0) {
    transferred = true;
    return result;
  }
  int32_t start = 0;
  TXmlElement *htmlElement = html->findElementByTag(tagHtml, start);
  if (!htmlElement) return rHtmlTagMissing;
  if (!htmlElement->endPartner) return rEndTagMissing;
  const int32_t first = htmlElement->index >= 0 ? htmlElement->index : start;
  const int32_t last = htmlElement->endPartner->index;

  enclosingBlock_.assign(static_cast<size_t>(list.count()), nullptr);
  enclosingKnown_.assign(static_cast<size_t>(list.count()), 0);
  arena.renew();
  TArenaScope scope(arena.get());
  root = std::make_unique<TBlockElement>(nullptr, nullptr);
  root->errorList = errors;
  TBlockElement *parent = root.get();
  for (int32_t i = first; i < last && i < list.count(); ++i) {
    if (elementsTransferred && ((i - first) & 4095) == 4095) elementsTransferred(i - first, last - first);
    TXmlElement *element = list.get(i);
    parent = addDrawElementFor(parent, element);
    if (element->tagId == tagBody && element->kind == xkStartTag) {
      if (bodyBlock) {
        result = rForbiddenTag;
        break;
      }
      bodyBlock = element->drawElement ? element->drawElement->asBlock() : nullptr;
      if (!bodyBlock && parent) {
        result = rInternalErr;
        break;
      }
      if (bodyBlock) takeContentBeforeBody();
    }
    // After the body's end tag the content up to the html end tag would land
    // in a block enclosing the body, which is never laid out: it goes on at
    // the end of the body instead, as browsers show it.
    if (bodyBlock && parent && parent != bodyBlock &&
        (!parent->element || parent->element->index < bodyBlock->element->index))
      parent = bodyBlock;
  }
  // Only the body is laid out: without one the document comes out empty,
  // which must not pass unnoticed.
  if (result == rOk && !bodyBlock)
    addEngineError(errors, rStructureErr, "HTML: <body> missing, nothing is laid out", htmlElement);
  transferred = result == rOk;
  // The answers serve this transfer only: a long document's layout and
  // drawing need that memory more.
  std::vector<TBlockElement *>().swap(enclosingBlock_);
  std::vector<uint8_t>().swap(enclosingKnown_);
  std::vector<TXmlElement *>().swap(walked_);
  return result;
}

TBlockElement *THtmlRenderer::addDrawElementFor(TBlockElement *parent, TXmlElement *element) {
  if (!parent || !element) return nullptr;
  switch (element->structureClass) {
    case scBlockEnd: {
      TXmlElement *start = element->startPartner;
      if (!start) {
        addEngineError(errors, rStartTagMissing, element->name() + ": tSomeBlockEnd ohne StartElem");
        return nullptr;
      }
      // A start tag before <html> has no block in the tree: its end tag
      // closes nothing here and the rest of the document stays in place.
      TBlockElement *enclosing = start->parentBlock ? drawBlockOf(start->parentBlock) : nullptr;
      if (!enclosing) {
        addEngineError(errors, rStartTagMissing, "HTML: end tag without start tag ignored", element);
        return parent;
      }
      return enclosing;
    }
    case scStrayEnd:
      return parent;  // reported by the document; it closes nothing
    case scTableCell:
    case scBlock:
    case scStandaloneBlock: {
      if (depthOf(parent) >= maxBlockDepth) {
        if (!depthReported_) {
          depthReported_ = true;
          addEngineError(errors, rStructureErr, "Blocks nested too deep: the deeper ones are laid out flat", element);
        }
        return parent;
      }
      auto block = std::make_unique<TBlockElement>(parent, element);
      TBlockElement *raw = block.get();
      parent->addChild(std::move(block));
      element->drawElement = raw;
      return element->kind == xkStandalone || element->kind == xkEmptyTag ? parent : raw;
    }
    default: break;
  }
  if (element->kind == xkText) {
    // Text between rows or cells is no content. Text of a cell that was laid
    // out flat (nested too deep) lands in a row or table too, and is kept.
    const int32_t parentTag = parent->tagId();
    const bool cellLaidFlat = element->parentBlock && !element->parentBlock->drawElement;
    if ((parentTag == tagTable || parentTag == tagTr) && !cellLaidFlat) return parent;
    // The text of a script or style element is no content.
    if (TXmlElement *before = html->list->get(element->index - 1))
      if (before->kind == xkStartTag && (before->tagId == tagScript || before->tagId == tagStyle)) return parent;
    addWords(parent, element);
    return parent;
  }
  std::unique_ptr<TDrawElementBasis> item;
  if (element->tagId == tagBr)
    item = std::make_unique<TBR>(parent, element);
  else if (isSpanTag(element->tagId))
    item = std::make_unique<TSpan>(parent, element);
  else if (element->tagId == tagImg)
    item = std::make_unique<TImg>(parent, element);
  else
    item = std::make_unique<TOther>(parent, element);
  element->drawElement = parent->addChild(std::move(item));
  return parent;
}

TBlockElement *THtmlRenderer::drawBlockOf(TXmlElement *element) {
  // Past the nesting limit every block is laid out flat and has no block of
  // its own; the answers are remembered on the way, so that the end tags of
  // a long chain of such blocks do not walk it again and again. An element's
  // answer cannot change later: all enclosing elements come before it and
  // were handled already.
  walked_.clear();
  TBlockElement *found = nullptr;
  const size_t limit = enclosingKnown_.size();
  size_t steps = 0;  // no chain is longer than the list; the bound stops a broken one
  for (TXmlElement *e = element; e && steps <= limit; e = e->parentBlock, ++steps) {
    if (e->drawElement && e->drawElement->isBlock()) {
      found = e->drawElement->asBlock();
      break;
    }
    const bool indexed = e->index >= 0 && static_cast<size_t>(e->index) < limit;
    if (indexed && enclosingKnown_[static_cast<size_t>(e->index)]) {
      found = enclosingBlock_[static_cast<size_t>(e->index)];
      break;
    }
    if (indexed) walked_.push_back(e);
  }
  for (TXmlElement *e : walked_) {
    enclosingKnown_[static_cast<size_t>(e->index)] = 1;
    enclosingBlock_[static_cast<size_t>(e->index)] = found;
  }
  return found;
}

void THtmlRenderer::takeContentBeforeBody() {
  std::vector<TBlockElement *> chain;  // the body and the blocks enclosing it
  for (TBlockElement *b = bodyBlock; b && chain.size() <= static_cast<size_t>(maxBlockDepth) + 1; b = b->parent)
    chain.push_back(b);
  // The head stays where it is, and so does a title's text written outside it.
  auto staysBehind = [this](const TDrawElementBasis *item) {
    if (item->tagId() == tagHead) return true;
    if (!item->element || item->element->kind != xkText) return false;
    const TXmlElement *before = html->list->get(item->element->index - 1);
    return before && before->kind == xkStartTag && before->tagId == tagTitle;
  };
  // Only words or pictures are worth moving: blanks, comments and unknown
  // tags between <html> and <body> stay where they change nothing.
  bool content = false;
  for (size_t k = 1; k < chain.size() && !content; ++k)
    for (const auto &item : chain[k]->children->items) {
      if (item.get() == chain[k - 1]) break;
      if (!staysBehind(item.get()) && holdsContent(item.get())) {
        content = true;
        break;
      }
    }
  if (!content) return;
  auto &bodyItems = bodyBlock->children->items;
  // The outermost block first: that is document order.
  for (size_t k = chain.size(); k-- > 1;) {
    auto &items = chain[k]->children->items;
    auto branch = std::find_if(items.begin(), items.end(), [&](const auto &item) { return item.get() == chain[k - 1]; });
    auto kept = items.begin();
    for (auto it = items.begin(); it != branch; ++it) {
      if (staysBehind(it->get())) {
        if (kept != it) *kept = std::move(*it);
        ++kept;
        continue;
      }
      (*it)->parent = bodyBlock;
      bodyItems.push_back(std::move(*it));
    }
    items.erase(kept, branch);
  }
}

void THtmlRenderer::addWords(TBlockElement *parent, TXmlElement *element) {
  const std::string text = decodeEntities(element->text());
  // The pieces are counted first so that the block's list grows once; the
  // lists live in an arena that does not reuse what a growing list drops.
  size_t pieces = 0;
  for (size_t k = 0; k < text.size(); ++k)
    if (k == 0 || (static_cast<unsigned char>(text[k]) <= 32) != (static_cast<unsigned char>(text[k - 1]) <= 32))
      ++pieces;
  auto &items = parent->children->items;
  if (items.size() + pieces > items.capacity()) items.reserve(std::max(items.size() + pieces, 2 * items.capacity()));
  size_t i = 0;
  while (i < text.size()) {
    const bool blank = static_cast<unsigned char>(text[i]) <= 32;
    size_t j = i;
    while (j < text.size() && (static_cast<unsigned char>(text[j]) <= 32) == blank) ++j;
    if (blank)
      parent->addChild(std::make_unique<TWhiteSpace>(parent, element));
    else
      parent->addChild(std::make_unique<TWort>(parent, element, withoutSoftHyphens(text.substr(i, j - i))));
    i = j;
  }
}

void THtmlRenderer::computeLayout() {
  if (!ready()) return;
  TArenaScope scope(arena.get());
  root->setContentHeight(1073741823);
  if (adapter->contentWidth <= 0) {
    addEngineError(errors, rInternalErr, "STOP: Root.CalculatedClientWidth == 0");
    return;
  }
  TLayoutTally tally;
  if (layoutProgress) {
    // Each of the three passes reaches every block about once.
    const int64_t total = std::max<int64_t>(3 * countBlocks(bodyBlock), 1);
    tally.reached = [this, total](int64_t blocks) { layoutProgress(std::min(blocks, total), total); };
  }
  layout(bodyBlock, adapter, static_cast<TPixel>(adapter->contentWidth), layoutProgress ? &tally : nullptr);
}

void THtmlRenderer::placeElements() {
  if (!ready()) return;
  placeTree(bodyBlock, adapter, static_cast<TPixel>(adapter->marginLeft), static_cast<TPixel>(adapter->marginTop));
}

void THtmlRenderer::paginate() {
  if (!ready()) return;
  adapter->paginate(bodyBlock);
}

void THtmlRenderer::drawPages() {
  if (!ready()) return;
  TDrawOrderRec order;
  order.adapter = adapter;
  order.kind = doDraw;
  if (adapter->pageCount <= 0) {
    if (!adapter->selectPage(0, true)) return;
    order.page = 0;
    drawTree(bodyBlock, order);
    if (pageDrawn) pageDrawn(0);
    return;
  }
  for (int32_t number = 1; number <= adapter->pageCount; ++number) {
    if (!adapter->selectPage(number - 1, true)) break;
    order.page = number;
    drawTree(bodyBlock, order);
    if (pageDrawn) pageDrawn(number - 1);
  }
}
