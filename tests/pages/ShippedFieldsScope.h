#pragma once
// The shipped field definitions (System/Fields.csv) in a program folder of
// the test's own, for the lists whose columns come from them; the settings
// and definitions before are back when the scope ends.

#include <gtest/gtest.h>

#include <filesystem>

#include "base/PgmSetUnit.h"
#include "data/ListFieldsUnit.h"

class TShippedFieldsScope {
 public:
  explicit TShippedFieldsScope(const std::filesystem::path &tempDir) : saved_(getPgmSet()) {
    const std::filesystem::path system = tempDir / "program" / "System";
    std::filesystem::create_directories(system);
    std::filesystem::copy_file(
        std::filesystem::path(VAULTRA_FIXTURES) / ".." / ".." / "resources" / "System" / "Fields.csv",
        system / "Fields.csv", std::filesystem::copy_options::overwrite_existing);
    getPgmSet().systemFolder = (tempDir / "program").string() + "/";
    EXPECT_TRUE(TFields::loadFromCsv(fieldDefinitions, true));
  }
  ~TShippedFieldsScope() {
    getPgmSet() = saved_;
    resetFieldDefinitions();
  }
  TShippedFieldsScope(const TShippedFieldsScope &) = delete;
  TShippedFieldsScope &operator=(const TShippedFieldsScope &) = delete;

 private:
  TPgmSet saved_;
};
