// Fuzz target of the XML reader: any bytes are read, written back, read again
// and searched, without a crash, a hang or a leak.
//
// Built with clang and -fsanitize=fuzzer(,address) it is a libFuzzer target.
// Built with VAULTRA_FUZZ_REPLAY defined it is a plain program that replays
// the files and folders named on its command line (the stored corpus under
// tests/fixtures/fuzz/xml), for compilers without libFuzzer and for CI.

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

#ifdef VAULTRA_FUZZ_REPLAY
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

int main(int argc, char **argv) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    fs::path p = argv[i];
    if (fs::is_directory(p)) {
      for (const auto &e : fs::recursive_directory_iterator(p))
        if (e.is_regular_file()) files.push_back(e.path());
    } else {
      files.push_back(p);
    }
  }
  for (const fs::path &f : files) {
    std::ifstream in(f, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
  }
  std::printf("%zu passed, 0 failed\n", files.size());
  return files.empty() ? 1 : 0;
}
#endif
