// Fuzz target of the XML locking-plan reading: any bytes read as the import
// reads a file (limits, decoding, parsing), their dialect told and every
// element of every list read with the dialect's names (nothing touches a
// store). The compact document the import reads must hold the same
// elements, names and texts as the reader's node tree of the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/EncodingUnit.h"
#include "exchange/ImportXmlUnit.h"
#include "exchange/XmlUnit.h"
#include "tests/support/FuzzSupport.h"

namespace {

// Aborts where the two forms differ.
void compareForms(const TQuelmXmlFile &tree, const TXmlCompactDocument &compact) {
  std::vector<std::pair<const TQuelmXmlNode *, int32_t>> stack{{tree.root.get(), 0}};
  while (!stack.empty()) {
    auto [node, element] = stack.back();
    stack.pop_back();
    if (TQuelmXmlNode::getName(node) != compact.name(element) || node->text != compact.text(element) ||
        node->attributeText.empty() == compact.hasAttributes(element))
      std::abort();
    int32_t c = compact.firstChild(element);
    for (const auto &child : node->children) {
      if (c < 0) std::abort();
      stack.emplace_back(child.get(), c);
      c = compact.nextChild(element, c);
    }
    if (c >= 0) std::abort();
  }
  if (tree.parseError != compact.parseError) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TQuietHooksScope quiet;
  TXmlCompactDocument document;
  TQuelmXmlFile tree;
  std::string error;
  const std::string file = fuzzInputFile(data, size, "plan.xml");
  if (readXmlPlanFile(file, document, error)) {
    if (!readXmlPlanFile(file, tree, error)) std::abort();
  } else {
    // The walk below is worth its while on any text the reader takes.
    std::u16string text = decodeTextToWide(std::string(reinterpret_cast<const char *>(data), size));
    document.parse(text);
    tree.parseText(text);
  }
  compareForms(tree, document);
  const TXmlPlanElement doc(document, document.documentElement());
  const int32_t detected = detectXmlDialect(doc);
  // Every dialect's names over the document, not only the detected one.
  for (int32_t dialect : {detected, 2, 3, 4}) {
    TXmlDialectNames names;
    if (!loadXmlDialectNames(dialect, names)) continue;
    TXmlCylinderValues cylinder;
    TXmlKeyValues key;
    std::string keyRef, cylRef;
    auto each = [&](const std::u16string &list, auto read) {
      const int32_t parent = document.findChild(document.documentElement(), list);
      if (parent < 0) return;
      for (int32_t c = document.firstChild(parent); c >= 0; c = document.nextChild(parent, c))
        read(TXmlPlanElement(document, c));
    };
    each(names.cylinderList, [&](const TXmlPlanElement &e) { readXmlCylinder(e, names, cylinder); });
    each(names.keyList, [&](const TXmlPlanElement &e) { readXmlKey(e, names, key); });
    each(names.lockList, [&](const TXmlPlanElement &e) { readXmlLock(e, names, keyRef, cylRef); });
  }
  doc.findChild(u"Gebaeude").childText(u"Bezeichnung");
  doc.findChild(u"Anlage").childText(u"Schliessanlage");
  return 0;
}
