#pragma once
// Turns the checked element list of a THtml into the draw tree (DOMUnit) and
// drives the passes that lay it out and put it on pages of an output adapter.
//
// Call order (each step does nothing unless the ones before it succeeded):
//  1. setAdapter, 2. setHtml (the document must have been parsed and its
//  style sheets loaded), 3. transferHtmlToDOM, 4. computeLayout,
//  5. placeElements, 6. paginate, 7. drawPages.
// Calling transferHtmlToDOM again builds a new tree; steps 4 to 7 can be
// repeated on the same tree. Freeing the renderer frees the tree and the
// document and adapter it owns.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/ErrorUnit.h"
#include "documents/DOMUnit.h"
#include "documents/HtmlUnit.h"
#include "documents/OutputAdapterForCanvasUnit.h"

// Blocks nested deeper than this are laid out flat inside the block at this
// depth, so no input can exhaust the stack of the recursive passes.
inline constexpr int32_t maxBlockDepth = 200;

class THtmlRenderer {
 public:
  THtmlRenderer() = default;
  ~THtmlRenderer();
  THtmlRenderer(const THtmlRenderer &) = delete;
  THtmlRenderer &operator=(const THtmlRenderer &) = delete;

  // A different adapter replaces the old one (freed when owned).
  void setAdapter(TOutputAdapter *newAdapter, bool owns);
  // A different document replaces the old one (freed when owned); the draw
  // tree is freed and errors taken from the document's element list.
  void setHtml(THtml *newHtml, bool owns);

  // Builds the draw tree: rOk, rObjectNIL (no document or list),
  // rHtmlTagMissing, rEndTagMissing, rForbiddenTag (a second body) or
  // rInternalErr (the body gave no block). Words and pictures between <html>
  // and <body> open the body; content between </body> and </html> ends it.
  TStandardResult transferHtmlToDOM();
  // Measures, sizes and wraps the tree for the adapter's content width.
  void computeLayout();
  // Absolute positions in one continuous layout from the page margins.
  void placeElements();
  // Counts the pages (the adapter's pagination).
  void paginate();
  // Draws every page (page 0 alone when the adapter found no pages), in
  // ascending order; pageDrawn, when set, hears of each page drawn (its
  // index among the adapter's pages) before the next is begun.
  void drawPages();
  std::function<void(int32_t pageIndex)> pageDrawn;
  // When set, hears during transferHtmlToDOM how many of the document's
  // elements are taken of how many, every few thousand elements.
  std::function<void(int32_t done, int32_t total)> elementsTransferred;
  // When set, hears during computeLayout how many block visits of its
  // passes are done of about how many, every few thousand blocks.
  std::function<void(int64_t done, int64_t total)> layoutProgress;

  THtml *html = nullptr;
  TOutputAdapter *adapter = nullptr;
  bool ownsHtml = false;
  bool ownsAdapter = false;
  TErrorList *errors = nullptr;  // the element list's (not owned)
  // The draw tree's objects come from here; a new one for each new tree.
  TArenaHandle arena;
  std::unique_ptr<TBlockElement> root;
  TBlockElement *bodyBlock = nullptr;
  bool transferred = false;

 private:
  bool ready() const { return bodyBlock && adapter && transferred; }
  TBlockElement *addDrawElementFor(TBlockElement *parent, TXmlElement *element);
  void addWords(TBlockElement *parent, TXmlElement *element);
  void freeTree();
  // The block of the element or of its nearest enclosing element that has one.
  TBlockElement *drawBlockOf(TXmlElement *element);
  // Moves what was built before the body start tag outside the head into the
  // (still empty) body, so that it is laid out at the body's start.
  void takeContentBeforeBody();
  bool depthReported_ = false;
  // drawBlockOf's answers by element index (valid for one transfer).
  std::vector<TBlockElement *> enclosingBlock_;
  std::vector<uint8_t> enclosingKnown_;
  std::vector<TXmlElement *> walked_;
};
