/*
 * Pins the fixed numbers and texts of the result codes and checks how they become messages. A code
 * gives its text, and a TResultRec adds where, detail and file name around it, joined by carriage
 * returns. Errors are either collected silently in a TErrorList or, when there is no list, shown
 * at once. Tests that show something use the VaultraTest fixture, whose hooks record the shown
 * texts for comparison; the others are plain tests without it.
 */
#include "base/DebugFlagUnit.h"
#include "base/ErrorUnit.h"
#include "tests/support/TestSupport.h"

class ErrorUnitTest : public VaultraTest {};

TEST(ResultTexts, FixedNumberingAndTexts) {
  struct Case {
    TStandardResult code;
    int number;
    const char *text;
  };
  // Samples from the whole numbering: a code inserted or removed further up shifts those behind it
  // and fails here. Three codes share the text "Error", so a text does not identify its code.
  const Case cases[] = {
      {rNoErr, 0, "No error"},           {rOk_NotChanged, 8, "Not changed"},
      {rOk, 9, "Ok"},                    {rErr, 10, "Error"},
      {rErr_Handled, 11, "Error"},       {rErr_seeOther, 12, "Error"},
      {rParametersErr, 13, "Parameter error"},
      {rNoCrLfFound, 26, "Line end not found"},
      {rNotANumber, 28, "Expression is not a number"},
      {rInvalidPath, 37, "Invalid file path"},
      {rFileNotFound, 38, "File not found"},
      {rFileWriteErr, 46, "File write error"},
      {rRegistryWriteErr, 57, "Registry write error"},
      {rDLLError, 67, "DLL error"},      {rBodyTagMissing, 70, "BODY tag missing"},
      {rInvalidStyle, 76, "Invalid style"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(static_cast<int>(c.code), c.number) << c.text;
    EXPECT_EQ(getResultText(c.code), c.text) << c.number;
  }
  // The enumeration must stay four bytes wide. With a count of 77, the last valid code is 76,
  // rInvalidStyle.
  EXPECT_EQ(sizeof(TStandardResult), 4u);
  EXPECT_EQ(standardResultCount, 77);
  // Every code has a text, and no text outside the range.
  for (int i = 0; i < standardResultCount; ++i) EXPECT_FALSE(getResultText(TStandardResult(i)).empty()) << i;
  // 77 is the first number past the end and -1 the one before the start; both must give an empty
  // text.
  EXPECT_EQ(getResultText(TStandardResult(77)), "");
  EXPECT_EQ(getResultText(TStandardResult(-1)), "");
}

TEST(ResultTexts, TextWithDetail) {
  // An empty detail adds neither text nor separator, so no message ends in a stray carriage
  // return.
  EXPECT_EQ(getResultTextWithDetail(rFileNotFound, ""), "File not found");
  EXPECT_EQ(getResultTextWithDetail(rFileNotFound, "a.txt"), "File not found\ra.txt");
}

TEST(ResultRec, MessageDropsMissingPartsWithTheirLineBreak) {
  struct Case {
    const char *where, *detail, *fileName;
    TStandardResult code;
    const char *expected;
  };
  // The parts come in the order where, detail, text of the code, file name. In the second case the
  // empty detail leaves one carriage return between its neighbours, not two.
  const Case cases[] = {
      {"", "", "", rOk, "Ok"},
      {"saveToQDA()", "", "/d/Data.qda", rFileWriteErr, "saveToQDA()\rFile write error\r/d/Data.qda"},
      {"saveToQDA()", "disk full", "/d/Data.qda", rFileWriteErr,
       "saveToQDA()\rdisk full\rFile write error\r/d/Data.qda"},
      {"", "disk full", "", rErr, "disk full\rError"},
      {"", "", "Section1", rUnknownName, "Name unknown\rSection1"},
  };
  for (const Case &c : cases) {
    TResultRec rec;
    initResultRec(rec);
    rec.code = c.code;
    rec.where = c.where;
    rec.detail = c.detail;
    setResultFileName(rec, c.fileName);
    EXPECT_EQ(getResultMessage(rec), c.expected);
  }
}

TEST(ResultRec, InitResetsCodeAndFlagsButKeepsTexts) {
  TResultRec rec;
  rec.code = rFileReadErr;
  rec.shown = true;
  rec.where = "x()";
  rec.value1 = 5;
  rec.value2 = 6;
  // The where text survives, so a record used again carries it into its next message unless the
  // caller overwrites it.
  initResultRec(rec);
  EXPECT_EQ(rec.code, rOk);
  EXPECT_FALSE(rec.shown);
  EXPECT_EQ(rec.value1, 0);
  EXPECT_EQ(rec.value2, 0);
  EXPECT_EQ(rec.where, "x()");
  EXPECT_EQ(getResultMessage(TResultRec()), "Ok");
}

TEST_F(ErrorUnitTest, ShowResultMessageWithAndWithoutPrefix) {
  TResultRec rec;
  rec.code = rFileNotFound;
  rec.fileName = "a.csv";
  showResultMessage(rec, "");
  EXPECT_TRUE(rec.shown);
  showResultMessage(rec, "Import");  // shows again: the caller decides by `shown`
  ASSERT_EQ(hooks.texts().size(), 2u);
  EXPECT_EQ(hooks.texts()[0], "File not found\ra.csv");
  EXPECT_EQ(hooks.texts()[1], "Import\rFile not found\ra.csv");
}

TEST_F(ErrorUnitTest, AddErrorLinesAndDetail) {
  TErrorList list;
  // With an empty text the line falls back to the text of the code and rec.detail stays empty; a
  // given text becomes both the line and the detail.
  TError *plain = list.addError(rFileNotFound, "");
  TError *withText = list.addError(rFileNotFound, "logo.png missing");
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(list.strings(0), "File not found");
  EXPECT_EQ(plain->rec.code, rFileNotFound);
  EXPECT_EQ(plain->rec.detail, "");
  EXPECT_EQ(list.strings(1), "logo.png missing");
  EXPECT_EQ(withText->rec.detail, "logo.png missing");
  EXPECT_EQ(list.objects(1), withText);
  EXPECT_EQ(list.text(), "File not found\nlogo.png missing\n");
  // Collecting must stay silent: adding to an existing list shows nothing.
  EXPECT_TRUE(hooks.entries.empty());
}

TEST_F(ErrorUnitTest, AddErrorOnMissingListShowsAtOnce) {
  // Without a list there is nowhere to keep the error, so the caller gets null and must not use
  // the result unchecked.
  EXPECT_EQ(TErrorList::addError(nullptr, rUnknownStyle, "float: sideways"), nullptr);
  ASSERT_EQ(hooks.texts().size(), 1u);
  EXPECT_EQ(hooks.texts()[0], "Unknown style\rfloat: sideways");
}

TEST(ErrorList, GetErrorIndexes) {
  TErrorList empty;
  EXPECT_EQ(empty.getError(0), nullptr);
  EXPECT_EQ(empty.getError(2147483647), nullptr);

  TErrorList list;
  TError *a = list.addError(rErr, "a");
  list.addError(rErr, "b");
  TError *c = list.addError(rErr, "c");
  struct Case {
    int32_t index;
    TError *expected;
  };
  // 2147483647 asks for the last error, here c, and gives null on an empty list. Index 3 equals
  // the count and is already out of range.
  const Case cases[] = {{0, a}, {2, c}, {2147483647, c}, {3, nullptr}, {-1, nullptr}};
  for (const Case &k : cases) EXPECT_EQ(list.getError(k.index), k.expected) << k.index;
}

TEST_F(ErrorUnitTest, DebugMessageGoesToThePlainBox) {
  showDebugMessage("Date error: Year 1700");
  EXPECT_EQ(hooks.texts(), std::vector<std::string>{"Date error: Year 1700"});
  EXPECT_EQ(gDebugFlagText, "gDebug:OFF\r");
}
