/*
 * Checks which copy-data messages a receive form keeps, what acting on them does to its list, and
 * how a second process hands over to the first. The early tests feed the form directly; the later
 * ones start HandOverHelper and judge it by its output lines and exit code. In the hand-over test
 * the message passes through form.listener to OnReceive, which calls onCopyDataReceived and so the
 * raise callback.
 */
#include "shell/wmCopyDataUnit.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

TEST(wmCopyDataTest, MessagesAreKeptUnlessTheyCarryNeitherCodeNorData) {
  struct Case {
    uint64_t code;
    std::string data;
    bool kept;
  } cases[] = {{0, "", false}, {0, "text", true}, {5, "", true}, {2, "", true}, {1, "x", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    // A fresh form per row starts with an empty list, so a kept message sits at index 0: code 0
    // with "text" is kept for its data, code 5 without data for its code.
    TReceiveForm form;
    int calls = 0;
    form.OnReceive = [&](TReceiveForm *) { ++calls; };
    EXPECT_EQ(receiveCopyData(&form, c.code, c.data), 0);
    EXPECT_EQ(calls, c.kept ? 1 : 0);
    EXPECT_EQ(indexOfReceivedCode(&form, c.code), c.kept ? 0 : -1);
    if (c.kept) {
      EXPECT_EQ(form.received->at(0).text, c.data);
    }
  }
}

TEST(wmCopyDataTest, BringToFrontClearsTheListWithTheLinesOfOtherCodes) {
  TReceiveForm form;
  int raised = 0;
  auto raise = [&] { ++raised; };
  receiveCopyData(&form, 5, "");
  EXPECT_FALSE(onCopyDataReceived(&form, raise));  // code 5: no action, the line stays
  EXPECT_EQ(indexOfReceivedCode(&form, 5), 0);
  receiveCopyData(&form, 2, "");
  EXPECT_TRUE(onCopyDataReceived(&form, raise));
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(indexOfReceivedCode(&form, 5), -1);
  EXPECT_EQ(indexOfReceivedCode(&form, 2), -1);
}

TEST(wmCopyDataTest, SecondStartHandsOverToTheListeningProgramAndEnds) {
  TReceiveForm form;
  int raised = 0;
  form.OnReceive = [&](TReceiveForm *f) { onCopyDataReceived(f, [&] { ++raised; }); };
  const std::string name = "wmCopyDataTestComm";
  ASSERT_TRUE(startReceiving(&form, name));
  EXPECT_FALSE(startReceiving(&form, "another name"));  // listening once, under the first name
  EXPECT_EQ(form.windowName, name);
  EXPECT_EQ(findReceiveForm(form.listener.fd()), &form);

  TChildProcess second;
  ASSERT_TRUE(second.start("HandOverHelper", {"second", name}));
  EXPECT_EQ(form.listener.serve(5000), 1);
  EXPECT_EQ(second.readLine(), "ok");
  EXPECT_EQ(second.finish(), 0);
  EXPECT_EQ(raised, 1);

  // A second receive window cannot take the same end point.
  TReceiveForm other;
  EXPECT_FALSE(startReceiving(&other, name));
  EXPECT_FALSE(other.listening);
}

TEST(wmCopyDataTest, NoRunningProgramMeansNoHandOver) {
  TChildProcess second;
  ASSERT_TRUE(second.start("HandOverHelper", {"second", "wmCopyDataTestNobody"}));
  EXPECT_EQ(second.readLine(), "noListener");
  EXPECT_EQ(second.finish(), 1);
}

TEST(wmCopyDataTest, LoaderIsToldThatTheProgramIsUp) {
  closeLoaderSplash();  // no loader: nothing happens
  TChildProcess loader;
  ASSERT_TRUE(loader.start("HandOverHelper", {"loader"}));
  // Waiting for this line ensures the loader listens before the next call; without it the call
  // could come too early and find no loader, like the one above.
  ASSERT_EQ(loader.readLine(), "listening");
  closeLoaderSplash();
  EXPECT_EQ(loader.readLine(), "code 1");
  EXPECT_EQ(loader.finish(), 0);
}
