// Fuzz target over the layout engine's parse side: the HTML tokenizer and
// element list, the structure check, the style sheets of the head, selector
// matching with box styles, the CSS parser on the raw input, inline style
// lists and the value readers. Only crashes, sanitizer reports and hangs
// count; the results are not checked.
#include <cstddef>
#include <cstdint>
#include <string>

#include "documents/CssFilesUnit.h"
#include "documents/CssTypesUnit.h"
#include "documents/DomStyleApply.h"
#include "documents/HtmlUnit.h"
#include "documents/XmlAsListUnit.h"
#include "tests/support/FuzzSupport.h"

namespace {

// Elements whose rules are collected: selector matching costs rules times
// depth per element, so a bounded number keeps each run short.
constexpr int32_t maxStyledElements = 400;

void readValues(const std::string &word) {
  TCssColor color;
  parseColor(color, word);
  double number = 0;
  int32_t unit = 0;
  if (readSize(word, number, unit)) {
    TCssSizeContext context{72, 500, 12};
    double pixels = 0;
    int32_t points = 0;
    toPixels(number, unit, &context, pixels);
    toWholePoints(number, unit, &context, points);
  }
  TCssSize size;
  parseSize(size, word);
  resolveSize(size, TCssSizeContext{72, 500, 12});
  TCssDisplay display;
  parseDisplay(word, display);
  TCssBorderStyle border;
  parseBorderStyle(word, border);
  parseTextAlign(word);
  parseVerticalAlign(word);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TQuietHooksScope quiet;
  const std::string text(reinterpret_cast<const char *>(data), size);

  {
    THtml html;
    html.parseHtml(text);
    html.LoadDocumentStyles();
    TCssSizeContext context{72, 500, 12};
    if (html.list) {
      int32_t styled = 0;
      for (const auto &el : html.list->elements) {
        if (el->kind == xkText) {
          decodeEntities(el->text());
          continue;
        }
        el->getAttribute("style", true);
        if (styled++ < maxStyledElements) {
          collectElementRules(&html, el.get(), html.errors());
          TBlockStyle block;
          ApplyBlockStyles(el->rules.get(), context, html.errors(), block);
        }
      }
    }
  }

  {
    TErrorList errors;
    TStyleFiles files(&errors);
    TStyleFile *sheet = files.addSheet();
    sheet->parseCssText(text);
    TCssSizeContext context{72, 500, 12};
    for (const auto &rule : sheet->rules) {
      TBlockStyle block;
      ApplyBlockStyles(rule->declarations.get(), context, &errors, block);
    }
    TNamedValues inlineStyle(&errors);
    inlineStyle.addNamedValues(text.substr(0, 4096), true);
    for (const auto &nv : inlineStyle.items)
      for (int32_t i = 0; i < nv->partCount() && i < 8; ++i) readValues(nv->part(i));
  }

  readValues(text.substr(0, 64));
  decodeEntities(text);
  std::string unitText = text.substr(0, 64);
  unitOf(unitText);

  return 0;
}
