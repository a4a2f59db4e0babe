// Fuzz target of the XML locking-plan reading: any bytes read as the import
// reads a file (limits, decoding, parsing), their dialect told and every
// element of every list read with the dialect's names (nothing touches a
// store).
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/EncodingUnit.h"
#include "exchange/ImportXmlUnit.h"
#include "exchange/XmlUnit.h"
#include "tests/support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TQuietHooksScope quiet;
  TQuelmXmlFile document;
  std::string error;
  if (!readXmlPlanFile(fuzzInputFile(data, size, "plan.xml"), document, error)) {
    // The walk below is worth its while on any text the reader takes.
    std::u16string text = decodeTextToWide(std::string(reinterpret_cast<const char *>(data), size));
    document.parseText(text);
  }
  const TQuelmXmlNode *doc = document.documentElement();
  const int32_t detected = detectXmlDialect(doc);
  // Every dialect's names over the document, not only the detected one.
  for (int32_t dialect : {detected, 2, 3, 4}) {
    TXmlDialectNames names;
    if (!loadXmlDialectNames(dialect, names)) continue;
    const TQuelmXmlNode *cylinders = TQuelmXmlNode::findChild(doc, names.cylinderList);
    const TQuelmXmlNode *keys = TQuelmXmlNode::findChild(doc, names.keyList);
    const TQuelmXmlNode *locks = TQuelmXmlNode::findChild(doc, names.lockList);
    TXmlCylinderValues cylinder;
    TXmlKeyValues key;
    std::string keyRef, cylRef;
    if (cylinders)
      for (const auto &n : cylinders->children) readXmlCylinder(n.get(), names, cylinder);
    if (keys)
      for (const auto &n : keys->children) readXmlKey(n.get(), names, key);
    if (locks)
      for (const auto &n : locks->children) readXmlLock(n.get(), names, keyRef, cylRef);
  }
  TQuelmXmlNode::childTextUtf8(TQuelmXmlNode::findChild(doc, u"Gebaeude"), u"Bezeichnung");
  TQuelmXmlNode::childTextUtf8(TQuelmXmlNode::findChild(doc, u"Anlage"), u"Schliessanlage");
  return 0;
}
