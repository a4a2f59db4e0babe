#include "documents/DocumentsServicesUnit.h"

#include "documents/PrintTemplatesUnit.h"
#include "handover/DoneTransfersUnit.h"
#include "tests/documents/DocumentsTestSupport.h"

namespace {

class TemplateFamilyTest : public DocumentsTest {
 protected:
  // Opens the editor on a new template of the family with the HTML and
  // presses "Vorschau"; the text of the preview PDF ('' without one).
  std::string preview(int32_t dsKind, int32_t transType, const std::string &html) {
    shell.opened.clear();
    shell.onEditor = [&](THtmlEditorFrame &frame) {
      frame.htmlText = html;
      frame.previewBtnClick();
      return 11;
    };
    editTemplateOfFamily(dsKind, transType, 0, person, key, "Titel");
    return shell.opened.empty() ? std::string() : pdfText(shell.opened.back());
  }
};

// The settings dialog's template buttons: each family previews with its
// sample person and record, the overviews with the person's own keys, and
// no family draws a document number or stores anything.
TEST_F(TemplateFamilyTest, EachFamilyPreviewsItsSampleValues) {
  TTransferOrder issue = order(2, 1);
  issue.keyId = key;
  issue.destination = {owAPerson, person};
  ASSERT_TRUE(issue.execute());
  const std::string body = "<html><body>P=<!person.name/> K=<!item.name/> N=<!doc.documentnumber/> "
                           "<!list/></body></html>";
  struct Case {
    int32_t dsKind, transType;
  };
  for (const Case &c : std::vector<Case>{{4, ttHandoverOverview}, {4, ttReturnOverview}, {4, ttIssue}, {4, ttLoss}}) {
    SCOPED_TRACE(c.transType);
    const std::string text = preview(c.dsKind, c.transType, body);
    EXPECT_NE(text.find("P=Anna"), std::string::npos) << text;
    EXPECT_NE(text.find("N=0000"), std::string::npos) << text;
    if (c.transType == ttHandoverOverview || c.transType == ttReturnOverview)
      EXPECT_NE(text.find("Haupt"), std::string::npos) << text;  // the person's key in the list
    else
      EXPECT_NE(text.find("K=Haupt"), std::string::npos) << text;
  }
  EXPECT_EQ(shell.afterPdfRuns, 0);
  EXPECT_EQ(filesIn(folder + "Documents/").size(), 0u);
}

// The settings combos list the family's templates; none gives the one
// entry without a record.
TEST_F(TemplateFamilyTest, TheCombosListTheFamilysTemplates) {
  TTemplateDsRec rec;
  rec.name = "Ausgabe A";
  rec.dsKind = 4;
  rec.transType = ttIssue;
  rec.html = "<html><body>x</body></html>";
  ASSERT_TRUE(saveTemplateRecord(rec));
  const auto issues = listPrintTemplates(4, ttIssue);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].name, "Ausgabe A");
  EXPECT_EQ(issues[0].id, rec.id);
  const auto none = listPrintTemplates(6, ttDefect);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].id, 0);
  EXPECT_TRUE(listPrintTemplates(300, ttIssue).empty());
}

}  // namespace
