#pragma once
// The shipped phrase file in German for a test's lifetime, so messages that
// are language phrases carry their texts.

#include <gtest/gtest.h>

#include "base/LngUnit.h"
#include "tests/support/TestSupport.h"

class TShippedPhrases {
 public:
  TShippedPhrases() {
    saved_ = lngEnvironment;
    EXPECT_NE(lng_.loadLngFile(fixturePath("../../resources/System/Languages/Vaultra.lng").string(), false), nullptr);
    lng_.setLanguage(lngGerman, lngGerman);
    lngEnvironment = &lng_;
  }
  ~TShippedPhrases() { lngEnvironment = saved_; }
  TShippedPhrases(const TShippedPhrases &) = delete;
  TShippedPhrases &operator=(const TShippedPhrases &) = delete;

 private:
  TLngEnvironment lng_;
  TLngEnvironment *saved_ = nullptr;
};
