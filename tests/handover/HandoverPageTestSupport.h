#pragma once
// The handover page's and the basket's tests: the data folder of
// HandoverTest with two more keys, the shipped phrases in German, and hooks
// that run a step of "another workstation" the next time the logic lets
// pending events through (where a real window would let the user act).

#include <functional>
#include <string>
#include <utility>

#include "base/LngUnit.h"
#include "handover/DoneTransfersUnit.h"
#include "tests/handover/HandoverTestSupport.h"

class TPumpHooks : public TRecordingUiHooks {
 public:
  std::function<void()> onPump;  // runs once
  void processMessages() override {
    TRecordingUiHooks::processMessages();
    if (!onPump) return;
    auto step = std::move(onPump);
    onPump = nullptr;
    step();
  }
};

class HandoverPageTest : public HandoverTest {
 protected:
  void SetUp() override {
    HandoverTest::SetUp();
    previousHooks = setUiHooks(&ui);
    savedLng = lngEnvironment;
    ASSERT_NE(lng.loadLngFile(fixturePath("../../resources/System/Languages/Vaultra.lng").string(), false), nullptr);
    lng.setLanguage(lngGerman, lngGerman);
    lngEnvironment = &lng;
    addKeys2And3();
  }
  void TearDown() override {
    lngEnvironment = savedLng;
    setUiHooks(previousHooks);
    HandoverTest::TearDown();
  }
  // Runs body as another workstation: its own store is the global one
  // meanwhile, and the first store sees the change only after a reload.
  template <class F>
  void asOtherWorkstation(F body) {
    TMiniDB *other = ws2 ? ws2.get() : otherWorkstation();
    TMiniDB *mine = DB;
    DB = other;
    other->reloadDB();
    body();
    DB = mine;
  }
  // The first line of a numbered phrase (before any placeholder), to find it among the recorded texts.
  static std::string phraseStart(int32_t number) {
    std::string text = getPhraseByIDCR(number);
    text = text.substr(0, text.find_first_of("%\r"));
    return text.substr(0, 30);
  }
  bool said(int32_t number) const {
    const std::string start = phraseStart(number);
    return !start.empty() && ui.saw(start);
  }
  int32_t messagesSaying(int32_t number) const {
    int32_t n = 0;
    for (const auto &e : ui.entries)
      if (e.text.find(phraseStart(number)) != std::string::npos) ++n;
    return n;
  }

  TPumpHooks ui;
  TUiHooks *previousHooks = nullptr;
  TLngEnvironment lng;
  TLngEnvironment *savedLng = nullptr;
};
