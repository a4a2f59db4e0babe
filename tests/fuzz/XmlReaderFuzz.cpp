// Fuzz target of the XML reader: any bytes are read, written back, read again
// and searched, without a crash, a hang or a leak.
//
// Built with clang and -fsanitize=fuzzer(,address) it is a libFuzzer target;
// every build also links it with the replay program of tests/support, which
// runs the stored inputs under tests/fixtures/fuzz.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/EncodingUnit.h"
#include "exchange/XmlUnit.h"

namespace {

void exercise(TQuelmXmlFile &doc) {
  std::vector<TQuelmXmlNode *> stack{doc.root.get()};
  size_t visited = 0;
  while (!stack.empty() && visited < 100000) {
    TQuelmXmlNode *n = stack.back();
    stack.pop_back();
    ++visited;
    TQuelmXmlNode::getAttribute(n, u"id");
    TQuelmXmlNode::getValue(n, u"f1");
    for (auto &c : n->children) stack.push_back(c.get());
  }
  TQuelmXmlNode::maxNumericId(doc.root.get());
  TQuelmXmlNode::findById(doc.root.get(), u"ds1");
  TWStringList *names = nullptr;
  TQuelmXmlNode::collectFieldNames(doc.documentElement(), names);
  delete names;
  doc.getTables();
  std::u16string setting;
  doc.getSetting(setting, u"FileSettings");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string bytes(reinterpret_cast<const char *>(data), size);
  TQuelmXmlFile doc;
  int codePage = detectTextCodePage(bytes);
  doc.parseBytes(bytes, codePage);
  exercise(doc);
  std::u16string written;
  TQuelmXmlNode::writeTo(doc.root.get(), written, "", nullptr);
  // What we wrote must read again.
  TQuelmXmlFile again;
  again.parseText(written);
  exercise(again);
  return 0;
}
