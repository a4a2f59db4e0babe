/*
 * Checks that print templates survive saving, reading and listing, and that their margins are
 * brought into range on the way. A record goes through saveTemplateRecord, which sets the id of a
 * new one, and is read back by that id.
 */
#include "documents/PrintTemplatesUnit.h"

#include "tests/documents/DocumentsTestSupport.h"

namespace {

class PrintTemplatesTest : public DocumentsTest {
 protected:
  TTemplateDsRec templ(const std::string &name, uint8_t kind, int32_t type) {
    TTemplateDsRec rec;
    rec.name = name;
    rec.dsKind = kind;
    rec.transType = type;
    rec.html = "<html><body>\"Quittung\", Seite 1</body></html>";
    // Left, right, top, bottom: one valid number, one above the limit of 100, one below zero and
    // one empty.
    rec.margins = {"10", "150", "-3", ""};
    return rec;
  }
};

TEST_F(PrintTemplatesTest, TemplatesAreSavedReadAndListed) {
  TTemplateDsRec rec = templ("Ausgabe A", 4, 2);
  ASSERT_TRUE(saveTemplateRecord(rec));
  ASSERT_GT(rec.id, 0);
  EXPECT_EQ(value(rec.id, "MarginLeft"), "10");
  EXPECT_EQ(value(rec.id, "MarginRight"), "100");  // capped
  EXPECT_FALSE(DB->hasValue(rec.id, "MarginTop"));  // below 0: the default applies
  EXPECT_FALSE(DB->hasValue(rec.id, "MarginBottom"));
  EXPECT_FALSE(DB->hasValue(rec.id, "useWord"));

  TTemplateDsRec back;
  back.id = rec.id;
  readTemplateRecord(back);
  EXPECT_EQ(back.name, "Ausgabe A");
  EXPECT_EQ(back.dsKind, 4);
  EXPECT_EQ(back.transType, 2);
  EXPECT_EQ(back.html, rec.html);
  EXPECT_EQ(back.margins, (TPrintMargins{"10", "100", "16", "16"}));

  // A Word template saved without HTML keeps the stored HTML.
  back.useWord = "1";
  back.wordFileName = "*DataPath*/Vorlagen/a.docx";
  back.html.clear();
  ASSERT_TRUE(saveTemplateRecord(back));
  TTemplateSolutionRec solution;
  loadTemplateChoice(solution, rec.id);
  EXPECT_EQ(solution.ds.html, rec.html);
  EXPECT_TRUE(solution.useWord);
  EXPECT_EQ(solution.wordFile, folder + "Vorlagen/a.docx");

  TTemplateDsRec other = templ("Ausgabe B", 4, 2);
  ASSERT_TRUE(saveTemplateRecord(other));
  // A kind that is not a number counts as 0, so this record is listed under kind 0 and type 0.
  int64_t odd = 0;
  change([&] {
    odd = DB->newRecord(templateRecordClass);
    DB->setValue(odd, "n", "Seltsam");
    DB->setValue(odd, "dskind", "abc");
  });
  EXPECT_EQ(listTemplates(4, 2), (std::vector<TTemplateListItem>{{"Ausgabe A", rec.id}, {"Ausgabe B", other.id}}));
  EXPECT_EQ(listTemplates(0, 0), (std::vector<TTemplateListItem>{{"Seltsam", odd}}));
  // With no match the list is not empty but holds one entry whose id is 0.
  const auto none = listTemplates(5, 9);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].id, 0);
}

TEST_F(PrintTemplatesTest, MarginNumbersAndEquality) {
  TPrintMargins m;
  // The arguments do not follow the order of the struct: -1 lands in top and becomes its default
  // 16, 5 lands in bottom, and 250 is capped at 100.
  setMarginsFromNumbers(m, -1, 100, 5, 250);
  EXPECT_EQ(m, (TPrintMargins{"100", "100", "16", "5"}));
  EXPECT_EQ(marginEditNumber(" 7 "), 7);
  // A text that is not a plain number gives -1, the same value that setMarginsFromNumbers replaced
  // by a default above.
  EXPECT_EQ(marginEditNumber("7mm"), -1);
  TTemplateDsRec a, b;
  a.html = "x";
  b.html = "y";  // the HTML is compared through the edit stamp
  EXPECT_TRUE(templatesEqual(a, b));
  b.editStamp = 1;
  EXPECT_FALSE(templatesEqual(a, b));
}

}  // namespace
