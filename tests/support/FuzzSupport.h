#pragma once
// What the fuzz targets share: hooks that show nothing and never wait, and a
// file of the input's bytes for readers that only read files.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/UiHooks.h"

// Boxes, questions and wait panels go nowhere; questions take their default.
class TQuietHooks : public TUiHooks {
 public:
  void showMessage(TMsgKind, const std::string &, const std::string &) override {}
  int askQuestion(TMsgKind, const std::string &, const std::string &, const std::vector<int> &,
                  int defaultResult) override {
    return defaultResult;
  }
  bool inputQuery(const std::string &, const std::string &, std::string &) override { return false; }
  void showText(const std::string &, const std::string &) override {}
  void processMessages() override {}
  void beginWait(const std::string &, bool) override {}
  void endWait() override {}
  void progress(const std::string &, long long, long long) override {}
  bool cancelRequested() override { return false; }
};

// Installs the quiet hooks for the life of the object.
class TQuietHooksScope {
 public:
  TQuietHooksScope() : before_(setUiHooks(&quiet())) {}
  ~TQuietHooksScope() { setUiHooks(before_); }

 private:
  static TQuietHooks &quiet() {
    static TQuietHooks hooks;
    return hooks;
  }
  TUiHooks *before_;
};

// A folder of this process for the files of its inputs, removed with all it
// holds when the process ends; with a trailing "/".
inline const std::string &fuzzFolder() {
  struct TFolder {
    std::string path;
    TFolder() {
      const char *tmp = std::getenv("TMPDIR");
      path = std::string(tmp && *tmp ? tmp : "/tmp") + "/vaultra-fuzz-" + std::to_string(::getpid()) + "/";
      std::filesystem::create_directories(path);
    }
    ~TFolder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static TFolder folder;
  return folder.path;
}

// Writes the input to the named file in fuzzFolder() and returns its path;
// the next input overwrites it.
inline std::string fuzzInputFile(const uint8_t *data, size_t size, const std::string &name) {
  const std::string path = fuzzFolder() + name;
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(data), std::streamsize(size));
  return path;
}
