// Replays stored inputs through a fuzz target without the fuzzing engine, so
// every build runs the corpus: each file whole, then cut at a few places
// (truncated input is the most common damage). Only crashes, sanitizer
// reports and hangs count as failures; the target decides nothing else.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {
void runOne(const std::string &bytes) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
  for (size_t cut : {bytes.size() / 2, bytes.size() / 3, bytes.size() * 9 / 10}) {
    if (cut < bytes.size()) {
      std::string part = bytes.substr(0, cut);
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(part.data()), part.size());
    }
  }
}
}  // namespace

int main(int argc, char **argv) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    fs::path p(argv[i]);
    std::error_code ec;
    if (fs::is_directory(p, ec)) {
      for (const auto &e : fs::recursive_directory_iterator(p, ec))
        if (e.is_regular_file()) files.push_back(e.path());
    } else if (fs::is_regular_file(p, ec)) {
      files.push_back(p);
    }
  }
  runOne("");
  for (const auto &f : files) {
    std::ifstream in(f, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    runOne(bytes);
  }
  std::printf("replayed %zu inputs\n", files.size());
  return 0;
}
