#include "documents/VtDatasetInfoUnit.h"

#include "base/ItemListUnit.h"
#include "base/TableUnit.h"
#include "documents/OutputQuittungUnit.h"
#include "exchange/ExcelUnit.h"
#include "tests/documents/DocumentsTestSupport.h"

namespace {

class DatasetListTest : public DocumentsTest {
 protected:
  // Three keys, the second with markup characters in its name.
  void keys(TDsInfoList &list) {
    int64_t second = 0, third = 0;
    change([&] {
      second = named(4, "Keller <Süd> & Lager");
      third = named(4, "Dach");
    });
    TItemList ids;
    ids.add(key);
    ids.add(second);
    ids.add(third);
    EXPECT_TRUE(list.addFromItemList(&ids));
  }
};

TEST_F(DatasetListTest, TheTableHasAHeaderAndOneRowPerRecord) {
  TDsInfoList list;
  EXPECT_FALSE(list.addFromItemList(nullptr));
  TItemList ids;
  ids.add(key);
  ids.add(person);
  list.addFromItemList(&ids);
  EXPECT_FALSE(list.info(0)->selected);
  TTableCols columns;
  TTableCol *name = columns.getCol(0);
  name->name = "key.name";
  name->caption = "Schlüssel";
  TTableCol *number = columns.getCol(1);
  number->name = "key.cnt";
  number->caption = "Anzahl";
  number->rightAlign = true;
  std::unique_ptr<TTable> table(createRecordTable(&list, &columns));
  ASSERT_TRUE(table);
  ASSERT_EQ(table->count(), 3);
  EXPECT_EQ(table->row(0)->kind, rkHeader);
  EXPECT_EQ(table->row(0)->getCellText(0), "Schlüssel");
  EXPECT_TRUE(table->row(0)->cell(1)->rightAlign);
  EXPECT_EQ(table->row(1)->getCellText(0), "Haupt");
  // Every column hidden: rows without cells.
  name->hidden = number->hidden = true;
  table.reset(createRecordTable(&list, &columns));
  EXPECT_EQ(table->count(), 3);
  for (int32_t r = 0; r < 3; ++r) EXPECT_EQ(table->row(r)->count(), 0);
  EXPECT_EQ(createRecordTable(nullptr, &columns), nullptr);
  EXPECT_EQ(createRecordTable(&list, nullptr), nullptr);
}

// The keys page's key list as PDF and as a spreadsheet; nothing is written
// without the right to print lists.
TEST_F(DatasetListTest, AKeyListBecomesAPdfOrASpreadsheet) {
  TDsInfoList list;
  keys(list);
  TTableCols *columns = getKeyColumns();
  ASSERT_NE(columns, nullptr);
  TPrintOrder pdf;
  pdf.dsKind = 4;
  pdf.transType = ttList;
  pdf.fileType = ftPdf;
  pdf.templ.ds.dsKind = 4;
  pdf.templ.ds.transType = ttList;
  solveTemplate(pdf.templ, true, true, true, true);
  EXPECT_EQ(pdf.templ.solution, tsDefaultHtml);
  ASSERT_TRUE(printDatasetList(&list, columns, &pdf, true));
  EXPECT_EQ(pdf.outputResult, orPdfOpened);
  EXPECT_EQ(shell.opened, std::vector<std::string>{pdf.pdfFile});
  const std::string text = pdfText(pdf.pdfFile);
  for (const char *name : {"Haupt", "Keller <Süd> & Lager", "Dach"}) EXPECT_NE(text.find(name), std::string::npos) << text;

  TPrintOrder xlsx;
  xlsx.exportFile = tempPath("Schluessel.xlsx").string();
  ASSERT_TRUE(printDatasetList(&list, columns, &xlsx, false));
  TStringList lines;
  ASSERT_TRUE(readSpreadsheetToStrings(xlsx.exportFile, &lines));
  EXPECT_NE(lines.Text().find("Keller <Süd> & Lager"), std::string::npos) << lines.Text();
  EXPECT_EQ(xlsx.sampler(), nullptr);  // no template, no placeholders

  userAuth->values[rightPrintAndExport] = rightNo;
  TPrintOrder refused;
  refused.exportFile = tempPath("verboten.xlsx").string();
  EXPECT_FALSE(printDatasetList(&list, columns, &refused, false));
  EXPECT_FALSE(std::filesystem::exists(refused.exportFile));
}

TEST_F(DatasetListTest, TheCallerKeepsTheTable) {
  TTable table;
  table.setCellTextAt(0, 0, "Zelle");
  TPrintOrder order;
  order.templ.html = "<html><body><!list/></body></html>";
  ASSERT_TRUE(outputTableForPrintOrder(&table, &order, false));
  EXPECT_EQ(order.sampler()->data, nullptr);
  EXPECT_EQ(table.row(0)->getCellText(0), "Zelle");
  EXPECT_FALSE(printDatasetList(nullptr, nullptr, nullptr, false));
}

}  // namespace
