// Geometry of the draw tree on the recording adapter with the fixed-metric
// font: at 12 points every character is 6 pixels wide and a line of text is
// 12 pixels high (ascender 9.6, descender 2.4). The page is 595 x 842 pixels.

#include <cairo.h>

#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "documents/TableReflowUnit.h"
#include "platform/Codepages.h"
#include "tests/documents/EngineTestSupport.h"

namespace {

std::string page(const std::string &body, const std::string &head = "") {
  return "<html><head>" + head + "</head><body>" + body + "</body></html>";
}

// Each word's text -> "page x y" (the last one wins for repeated words); a
// word cut into pieces shows as its pieces.
std::map<std::string, std::string> wordPositions(const TBlockElement *body) {
  std::map<std::string, std::string> out;
  std::function<void(const TBlockElement *)> walk = [&](const TBlockElement *block) {
    for (const auto &child : block->children->items) {
      if (auto *b = dynamic_cast<const TBlockElement *>(child.get()))
        walk(b);
      else if (auto *w = dynamic_cast<const TWort *>(child.get()); w && !w->broken)
        out[w->text] = std::to_string(w->page) + " " + fmtPx(w->absX) + " " + fmtPx(w->absY);
    }
  };
  if (body) walk(body);
  return out;
}

std::vector<const TBlockElement *> blocksWithTag(const TBlockElement *root, int32_t tag) {
  std::vector<const TBlockElement *> out;
  std::function<void(const TBlockElement *)> walk = [&](const TBlockElement *block) {
    for (const auto &child : block->children->items)
      if (auto *b = dynamic_cast<const TBlockElement *>(child.get())) {
        if (b->tagId() == tag) out.push_back(b);
        walk(b);
      }
  };
  if (root) walk(root);
  return out;
}

class LayoutTest : public EngineTest {};

struct PositionCase {
  const char *name;
  std::string html;
  std::map<std::string, std::string> expected;  // word -> "page x y"
};

// Renders each case and compares where its words stand; with countDrawn also
// that every word is drawn once.
void expectWordPositions(const std::vector<PositionCase> &cases, int32_t marginMm, bool countDrawn) {
  for (const PositionCase &c : cases) {
    SCOPED_TRACE(c.name);
    auto r = renderRecorded(c.html, marginMm);
    ASSERT_TRUE(r.parsed);
    ASSERT_EQ(r.result, rOk);
    EXPECT_EQ(wordPositions(r.body()), c.expected);
    if (countDrawn) {
      EXPECT_EQ(r.adapter->ops(0, "text").size(), c.expected.size());
    }
  }
}

TEST_F(LayoutTest, WordPositionsFollowTheLineRules) {
  const std::string longWord(100, 'w');  // 600 pixels: wider than the page
  const std::vector<PositionCase> cases = {
      // p has 0.5em = 6 pixels of margin; leading blanks vanish, a run of
      // blanks is one blank (6 pixels).
      {"blanks", page("<p>  ab   cd</p>"), {{"ab", "1 0 6"}, {"cd", "1 18 6"}}},
      // 24 + 6 + 24 = 54, the blank after it still fits (54 + 6 = 60).
      {"wrap at width", page("<div style=\"width:60px\">aaaa bbbb cccc</div>"),
       {{"aaaa", "1 0 0"}, {"bbbb", "1 30 0"}, {"cccc", "1 0 12"}}},
      // A word wider than its line is cut where the line ends; what follows
      // goes on after its last piece. A character keeps its combining marks.
      {"long word breaks", page(longWord + " x"),
       {{std::string(99, 'w'), "1 0 0"}, {"w", "1 0 12"}, {"x", "1 12 12"}}},
      // A block widened by its longest word ends at the page's edge.
      {"long word in a block of fixed width", page("<div style=\"width:60px\">" + std::string(100, 'v') + "</div>"),
       {{std::string(99, 'v'), "1 0 0"}, {"v", "1 0 12"}}},
      {"combining mark", page(std::string(98, 'a') + "d&#x301;e"),
       {{std::string(98, 'a'), "1 0 0"}, {"d\xCC\x81" "e", "1 0 12"}}},
      // Two br in a row leave one empty line of text height.
      {"two br", page("<p>ab<br><br>cd</p>"), {{"ab", "1 0 6"}, {"cd", "1 0 30"}}},
      {"br first", page("<p><br>ab</p>"), {{"ab", "1 0 18"}}},
      // 200 % doubles the distance between lines but not after the last.
      {"line height", page("<div style=\"width:30px;line-height:200%\">aaaa bbbb cccc</div><div>z</div>"),
       {{"aaaa", "1 0 0"}, {"bbbb", "1 0 24"}, {"cccc", "1 0 48"}, {"z", "1 0 60"}}},
      {"center", page("<div style=\"width:100px;text-align:center\">ab</div>"), {{"ab", "1 44 0"}}},
      {"right", page("<div style=\"width:100px\" align=right>ab</div>"), {{"ab", "1 88 0"}}},
      {"centred cell", page("<table><tr><td style=\"width:100px;text-align:center\">ab</td></tr></table>"),
       {{"ab", "1 44 0"}}},
      // Columns take their maxima: 18 and 30.
      {"table maxima", page("<table><tr><td>aaa</td><td>bb</td></tr><tr><td>a</td><td>bbbbb</td></tr></table>"),
       {{"aaa", "1 0 0"}, {"bb", "1 18 0"}, {"a", "1 0 12"}, {"bbbbb", "1 18 12"}}},
      // 100 %: the 577 spare pixels give 192 to each column, 1 stays unused.
      {"table 100%", page("<table width=100%><tr><td>a</td><td>b</td><td>c</td></tr></table>"),
       {{"a", "1 0 0"}, {"b", "1 198 0"}, {"c", "1 396 0"}}},
      // Cells are centred vertically by the default sheet; bottom on request.
      {"valign", page("<table><tr><td>m</td><td style=\"vertical-align:bottom\">n</td><td>a<br>b<br>c</td></tr></table>"),
       {{"m", "1 0 12"}, {"n", "1 6 24"}, {"a", "1 12 0"}, {"b", "1 12 12"}, {"c", "1 12 24"}}},
      {"soft hyphen", page("<p>ab&shy;cd ef</p>"), {{"abcd", "1 0 6"}, {"ef", "1 30 6"}}},
      {"bold span keeps widths", page("<p>a <b>bb</b> c</p>"), {{"a", "1 0 6"}, {"bb", "1 12 6"}, {"c", "1 30 6"}}},
      // Text between rows is dropped; text after the html end tag too.
      {"text outside cells", page("<table>xx<tr><td>a</td></tr></table>") + "tail", {{"a", "1 0 0"}}},
  };
  expectWordPositions(cases, 0, false);
}

TEST_F(LayoutTest, ColumnsShrinkTogetherUntilTheFirstRowFits) {
  // Five 60-pixel words per cell: maximum 324, minimum 60. Three columns of
  // 324 do not fit 595; each gives up 126 pixels to 198 (594 in all), and a
  // cell line then holds three words.
  std::string cell = "<td>aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd eeeeeeeeee</td>";
  auto r = renderRecorded(page("<table><tr>" + cell + cell + cell + "</tr></table>"));
  ASSERT_EQ(r.result, rOk);
  auto tables = blocksWithTag(r.body(), tagTable);
  ASSERT_EQ(tables.size(), 1u);
  ASSERT_TRUE(tables[0]->table);
  for (auto &column : tables[0]->table->columns.items) {
    EXPECT_EQ(column->minWidth, 60);
    EXPECT_EQ(column->maxWidth, 324);
    EXPECT_EQ(column->width, 198);
  }
  EXPECT_FLOAT_EQ(tables[0]->outerWidth, 594);
  EXPECT_FLOAT_EQ(tables[0]->outerHeight, 24);  // two lines
  auto cells = blocksWithTag(r.body(), tagTd);
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_FLOAT_EQ(cells[2]->absX, 396);

  // When even the minima do not fit, a table may stick out past its block
  // as long as it stays on the page.
  std::string wide = "<td>" + std::string(40, 'x') + "</td>";  // 240 pixels
  auto narrow = renderRecorded(page("<div style=\"width:100px\"><table><tr>" + wide + wide + "</tr></table></div>"));
  auto t = blocksWithTag(narrow.body(), tagTable);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_FLOAT_EQ(t[0]->outerWidth, 480);
}

TEST_F(LayoutTest, ColumnsShrinkUntilTheMeasuredFirstRowFits) {
  // A cell's declared width or max-width makes it wider or narrower than its
  // column: the narrowing goes on until the row itself fits the 500 pixels.
  // The second cell holds ten 42-pixel words: maximum 480, minimum 42.
  std::string words;
  for (int i = 0; i < 10; ++i) words += "bbbbbbb ";
  struct Case {
    const char *name;
    std::string firstCell;
    std::vector<int32_t> columnWidths;
  } cases[] = {
      // Both columns give up 280 pixels; the first cell stays 300 wide.
      {"declared width", "<td style=\"width:300px\">a</td>", {20, 200}},
      // A 120-pixel word held to 50: the second column keeps 450.
      {"max-width", "<td style=\"max-width:50px\">" + std::string(20, 'x') + "</td>", {120, 450}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto r = renderRecorded(page("<table><tr>" + c.firstCell + "<td>" + words + "</td></tr></table>"), 0, 500);
    ASSERT_EQ(r.result, rOk);
    auto tables = blocksWithTag(r.body(), tagTable);
    ASSERT_EQ(tables.size(), 1u);
    ASSERT_TRUE(tables[0]->table);
    std::vector<int32_t> widths;
    for (auto &column : tables[0]->table->columns.items) widths.push_back(column->width);
    EXPECT_EQ(widths, c.columnWidths);
    EXPECT_FLOAT_EQ(tables[0]->outerWidth, 500);
    std::string dump;
    dumpWordBoxes(r.body(), dump);
    for (const auto &w : r.adapter->ops(0, "text")) {
      const double x = std::atof(w.c_str() + 5);
      EXPECT_LE(x + 42, 500) << w << "\n" << dump;
    }
  }
}

TEST_F(LayoutTest, RowsTakeTheTallestCellAndCellsDrawBordersOverIt) {
  auto r = renderRecorded(page("<table><tr><td style=\"border:1px solid red\">a</td>"
                               "<td>a<br>b<br>c</td><td>a<br>b<br>c<br>d<br>e</td></tr>"
                               "<tr><td>x</td></tr></table>"));
  ASSERT_EQ(r.result, rOk);
  auto cells = blocksWithTag(r.body(), tagTd);
  ASSERT_EQ(cells.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(cells[static_cast<size_t>(i)]->outerHeight, 60) << i;
  // The second row has fewer cells: it exists with its one cell.
  EXPECT_FLOAT_EQ(cells[3]->absY, 60);
  // The border adds a pixel on each side: the cell is 8 wide.
  auto lines = r.adapter->ops(0, "line");
  const std::vector<std::string> expected = {"line 0 0 8 0 #FF0000", "line 8 0 8 60 #FF0000",
                                             "line 0 60 8 60 #FF0000", "line 0 0 0 60 #FF0000"};
  EXPECT_EQ(lines, expected);
}


// A heading, rule or line break written between the rows, outside any cell,
// is laid out there: the table is as high as all of it, so that what follows
// the table begins below its last row instead of over it.
TEST_F(LayoutTest, ContentBetweenRowsCountsToTheTablesHeight) {
  const std::vector<std::pair<const char *, std::string>> cases = {
      {"rule", "<hr>"},
      {"heading", "<h2>h</h2>"},
      {"line break", "<br>"},
      {"several", "<br><div>d<br>e</div><hr>"},
  };
  for (const auto &[name, between] : cases) {
    SCOPED_TRACE(name);
    auto r = renderRecorded(page("<table><tr><td>a</td></tr>" + between + "<tr><td>b</td></tr><tr><td>c</td></tr></table>"
                                 "<div>after</div>"));
    ASSERT_EQ(r.result, rOk);
    auto words = wordPositions(r.body());
    auto yOf = [&](const std::string &word) { return std::stof(words[word].substr(words[word].rfind(' ') + 1)); };
    EXPECT_FLOAT_EQ(yOf("c"), yOf("b") + 12);
    EXPECT_FLOAT_EQ(yOf("after"), yOf("c") + 12);
    auto tables = blocksWithTag(r.body(), tagTable);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_FLOAT_EQ(tables[0]->absY + tables[0]->outerHeight, yOf("after"));
  }
}
TEST_F(LayoutTest, PagesEndBeforeTheFirstLineThatDoesNotFit) {
  // 10 mm margins are 28 pixels: 786 printable pixels, lines 12 high.
  std::string body;
  for (int i = 0; i < 100; ++i) body += "<div>w" + std::to_string(i) + "</div>";
  auto r = renderRecorded(page(body), 10);
  ASSERT_EQ(r.result, rOk);
  EXPECT_EQ(r.adapter->pageCount, 2);
  ASSERT_EQ(r.adapter->pages.size(), 2u);
  auto words = wordPositions(r.body());
  // w64 ends 6 pixels above the printable bottom; w65 would end 6 pixels
  // inside the margin: it starts page 2 at the top margin.
  EXPECT_EQ(words["w0"], "1 28 28");
  EXPECT_EQ(words["w64"], "1 28 796");
  EXPECT_EQ(words["w65"], "2 28 28");
  EXPECT_EQ(words["w99"], "2 28 436");
  EXPECT_EQ(r.adapter->ops(0, "text").size(), 65u);
  EXPECT_EQ(r.adapter->ops(1, "text").size(), 35u);
  // The body's background is drawn on each page, within its printable area.
  EXPECT_EQ(r.adapter->ops(0, "rect"), std::vector<std::string>{"rect 28 28 539 780 #FFFFFF"});
  EXPECT_EQ(r.adapter->ops(1, "rect"), std::vector<std::string>{"rect 28 28 539 420 #FFFFFF"});
}

// Every drawing call of every page that reaches outside the printable area
// (fixed font: 6 pixels a character, 12 high).
std::vector<std::string> drawnIntoMargins(const TRecordedRendering &r) {
  std::vector<std::string> out;
  const TOutputAdapter &a = *r.adapter;
  const float left = float(a.marginLeft), top = float(a.marginTop), right = float(595 - a.marginRight),
              bottom = float(842 - a.marginBottom), slack = 0.01f;
  for (size_t p = 0; p < r.adapter->pages.size(); ++p)
    for (const std::string &op : r.adapter->ops(p)) {
      std::istringstream in(op);
      std::string kind;
      float x0 = 0, y0 = 0, a = 0, b = 0;
      in >> kind >> x0 >> y0;
      float x1 = x0, y1 = y0;
      if (kind == "text") {
        const size_t open = op.find('\''), close = op.rfind('\'');
        x1 = x0 + 6 * static_cast<float>(utf8ToUtf16(op.substr(open + 1, close - open - 1)).size());
        y1 = y0 + 12;
      } else if (kind == "line") {
        in >> x1 >> y1;
      } else if (kind == "image" || kind == "rect") {
        in >> a >> b;
        x1 = x0 + a;
        y1 = y0 + b;
      }
      if (std::min(x0, x1) < left - slack || std::max(x0, x1) > right + slack || std::min(y0, y1) < top - slack ||
          std::max(y0, y1) > bottom + slack)
        out.push_back("page " + std::to_string(p + 1) + ": " + op);
    }
  return out;
}

// The shipped receipts and lists keep to the printable area with the
// default margins (left 22, right 15, top and bottom 16 mm).
TEST_F(LayoutTest, TheShippedTemplatesKeepToThePrintableArea) {
  const std::string folder = std::string(VAULTRA_FIXTURES) + "/../../resources/System/Languages/";
  for (const char *language : {"de", "en"})
    for (const char *name : {"IssueKey", "ReturnKey", "Lost", "HandoverOverview", "ReturnOverview", "List"}) {
      const std::string file = folder + language + "/Templates/" + name + ".html";
      if (!std::filesystem::exists(file)) continue;
      SCOPED_TRACE(file);
      auto r = renderRecorded(readFileBytes(file), TMarginsMm{16, 15, 16, 22});
      ASSERT_EQ(r.result, rOk) << r.errors();
      EXPECT_EQ(drawnIntoMargins(r), std::vector<std::string>{});
    }
}

// A table row that does not fit the rest of a page starts the next one
// whole; a row taller than a page is split between two lines; borders and
// backgrounds are cut at the printable area.
TEST_F(LayoutTest, RowsGoToAPageWholeAndNothingReachesIntoTheMargins) {
  auto png = tempPath("photo.png");
  {
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 30, 30);
    cairo_surface_write_to_png(s, png.c_str());
    cairo_surface_destroy(s);
  }
  // 15 mm margins are 43 pixels: 756 printable pixels.
  std::string pictures;
  for (int row = 0; row < 20; ++row) {
    pictures += "<tr>";
    for (int col = 0; col < 4; ++col)
      pictures += "<td style=\"border:1px solid black\"><img src=\"" + png.string() +
                  "\" width=\"90\"><br>p" + std::to_string(row * 4 + col) + "</td>";
    pictures += "</tr>";
  }
  std::string tall;
  for (int i = 0; i < 90; ++i) tall += "t" + std::to_string(i) + "<br>";
  std::string list;
  for (int i = 0; i < 150; ++i) list += "<tr><td>n" + std::to_string(i) + "</td><td>x</td></tr>";
  struct Case {
    const char *name;
    std::string html;
    int32_t pages;  // at least
  };
  const std::vector<Case> cases = {
      {"pictures with captions", page("<p>Fotos</p><table style=\"border:1px solid black\">" + pictures + "</table>"), 3},
      {"a row taller than a page", page("<table><tr><td style=\"border:1px solid red\">" + tall + "</td><td>b</td></tr></table>"), 2},
      {"a list", page("<h1>Liste</h1><table style=\"background:#EEEEEE\">" + list + "</table>"), 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto r = renderRecorded(c.html, 15);
    ASSERT_EQ(r.result, rOk);
    EXPECT_GE(r.adapter->pageCount, c.pages);
    EXPECT_EQ(drawnIntoMargins(r), std::vector<std::string>{});
    // Whatever a row of at most a page holds stands on one page.
    for (const TBlockElement *row : blocksWithTag(r.body(), tagTr)) {
      if (row->outerHeight > 756) continue;
      std::set<int32_t> pages;
      std::function<void(const TBlockElement *)> walk = [&](const TBlockElement *block) {
        for (const auto &child : block->children->items) {
          if (auto *b = dynamic_cast<const TBlockElement *>(child.get())) walk(b);
          else if (child->isPageable()) pages.insert(child->page);
        }
      };
      walk(row);
      EXPECT_LE(pages.size(), 1u) << "a row on " << pages.size() << " pages";
    }
  }
}

// A table that would reach past the page even with its columns at their
// minima keeps every cell on the page: its words longer than 8 em (96
// pixels) are cut inside their cells, and columns that still do not fit
// continue in bands below the rows, each band with its part of every row,
// the header row included, one blank line of the table's font above it.
TEST_F(LayoutTest, ATableTooWideForThePageKeepsEveryCellOnIt) {
  auto cell = [](int row, int column) {
    std::string text = "r" + std::to_string(row) + "c" + std::to_string(column);
    return text + std::string(10 - text.size(), 'x');  // 60 pixels
  };
  auto table = [&](int columns, int rows, const std::string &longWord, int longColumn) {
    std::string html = "<table>";
    for (int r = 0; r < rows; ++r) {
      html += "<tr>";
      for (int c = 0; c < columns; ++c)
        html += "<td>" + (r == 1 && c == longColumn ? longWord : cell(r, c)) + "</td>";
      html += "</tr>";
    }
    return html + "</table>after";
  };
  const std::string longWord = "long" + std::string(46, 'w');  // 300 pixels, cut at 96 if need be
  struct Case {
    const char *name;
    std::string html;
    std::map<std::string, std::string> words;  // a few words: "page x y"
    int32_t bands;
  };
  const std::vector<Case> cases = {
      // Three 240-pixel words: each column gives up 42 pixels, and each
      // word breaks after 33 characters.
      {"cut words",
       page("<table><tr><td>" + std::string(40, 'a') + "</td><td>" + std::string(40, 'b') + "</td><td>" +
            std::string(40, 'c') + "</td></tr></table>"),
       {{std::string(33, 'a'), "1 0 0"}, {std::string(7, 'b'), "1 198 12"}, {std::string(33, 'c'), "1 396 0"}}, 0},
      // 5 x 60 and the long word: the word's column narrows to 295 and it
      // breaks once; the other cells of its row stand in the middle.
      {"a long word and short ones", page(table(6, 2, longWord, 2)),
       {{"long" + std::string(45, 'w'), "1 120 12"},
        {"w", "1 120 24"},
        {cell(1, 5), "1 535 18"},
        {"after", "1 0 36"}},
       0},
      // Twelve columns of 60 pixels on 595: nine would fit; two bands of
      // six take them all.
      {"bands", page(table(12, 2, "", -1)),
       {{cell(0, 5), "1 300 0"}, {cell(1, 5), "1 300 12"}, {cell(0, 6), "1 0 36"}, {cell(1, 11), "1 300 48"},
        {"after", "1 0 60"}},
       1},
      // Thirty columns and the long word: nine, nine, nine and three would
      // fit; four bands of eight or seven take them, the word's column in the
      // second band as wide as the rest leaves, and the word cut there.
      {"bands and a long word", page(table(30, 2, longWord, 12)),
       {{cell(0, 7), "1 420 0"}, {cell(0, 8), "1 0 36"}, {"long" + std::string(35, 'w'), "1 240 48"},
        {cell(0, 15), "1 0 84"}, {cell(1, 29), "1 360 132"}, {"after", "1 0 144"}},
       3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto r = renderRecorded(c.html);
    ASSERT_EQ(r.result, rOk) << r.errors();
    const auto words = wordPositions(r.body());
    for (const auto &[word, position] : c.words) {
      ASSERT_EQ(words.count(word), 1u) << word;
      EXPECT_EQ(words.at(word), position) << word;
    }
    EXPECT_EQ(drawnIntoMargins(r), std::vector<std::string>{});
    EXPECT_EQ(blocksWithTag(r.body(), tagTable).size(), size_t(c.bands) + 1);
    // Every cell is drawn: the pieces of a word follow each other.
    std::string drawn;
    for (size_t p = 0; p < r.adapter->pages.size(); ++p)
      for (const std::string &op : r.adapter->ops(p, "text"))
        drawn += op.substr(op.find('\'') + 1, op.rfind('\'') - op.find('\'') - 1);
    for (size_t at = 0; (at = c.html.find("<td>", at)) != std::string::npos; ++at) {
      const std::string text = c.html.substr(at + 4, c.html.find('<', at + 4) - at - 4);
      EXPECT_NE(drawn.find(text), std::string::npos) << text;
    }
  }
}



TEST_F(LayoutTest, NegativeMarginsCountAsZeroSoNothingLeavesThePages) {
  // A negative margin would lift a block above the first page's printable
  // area, where pagination gives it and everything after it no page.
  const std::vector<PositionCase> cases = {
      {"margin-top", page("<div style=\"margin-top:-2000px\">a</div><p>b</p>c"),
       {{"a", "1 28 28"}, {"b", "1 28 46"}, {"c", "1 28 64"}}},
      {"margin shorthand", page("<div style=\"margin:-50px -30px\">a b</div>c"),
       {{"a", "1 28 28"}, {"b", "1 40 28"}, {"c", "1 28 40"}}},
      {"nested, in a cell",
       page("<table><tr><td><p style=\"margin-top:-5em;margin-left:-9px\">a</p></td></tr></table>b"),
       {{"a", "1 28 28"}, {"b", "1 28 46"}}},
      {"margin-bottom pulls nothing up", page("<div style=\"margin-bottom:-900px\">a</div><div>b</div>"),
       {{"a", "1 28 28"}, {"b", "1 28 40"}}},
  };
  expectWordPositions(cases, 10, true);
}

TEST_F(LayoutTest, PicturesKeepTheirProportionsUnlessBothSizesAreGiven) {
  // A 40 x 20 PNG.
  auto png = tempPath("logo.png");
  {
    std::string bytes;
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 40, 20);
    cairo_surface_write_to_png(s, png.c_str());
    cairo_surface_destroy(s);
  }
  writeFileBytes(tempPath("broken.png"), std::string("\x89PNG\r\n\x1a\n garbage"));
  auto r = renderRecorded(page("<p><img src=\"" + png.string() + "\" width=100></p>"
                               "<p><img src=\"file://" + png.string() + "\" width=10 height=10></p>"
                               "<p><img src=\"" + png.string() + "\"></p>"
                               "<p><img src=\"" + png.string() + "\" style=\"height:40px\"></p>"
                               "<p><img src=\"" + tempPath("missing.png").string() + "\">m</p>"
                               "<p><img src=\"" + tempPath("broken.png").string() + "\">b</p>"));
  ASSERT_EQ(r.result, rOk);
  auto images = r.adapter->ops(0, "image");
  // p margins: 6 above and below each paragraph.
  const std::vector<std::string> expected = {
      "image 0 6 100 50 logo.png", "image 0 68 10 10 logo.png", "image 0 90 40 20 logo.png",
      "image 0 122 80 40 logo.png"};
  EXPECT_EQ(images, expected);
  auto words = wordPositions(r.body());
  EXPECT_EQ(words["m"], "1 0 174");  // the missing picture takes no room
  EXPECT_EQ(words["b"], "1 0 198");
}

TEST_F(LayoutTest, FontAndColourAreSetOncePerRun) {
  auto r = renderRecorded(page("<p>ab cd <span style=\"color:red\">ef</span> gh <b>ij</b></p>"));
  ASSERT_EQ(r.result, rOk);
  auto texts = r.adapter->ops(0, "text");
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts[2], "text 36 6 'ef' Arial 12 #FF0000");
  EXPECT_EQ(texts[3], "text 54 6 'gh' Arial 12 #000000");
  EXPECT_EQ(texts[4], "text 72 6 'ij' Arial-bold 12 #000000");
  EXPECT_EQ(r.adapter->pages[0].fontChanges, 2);  // Arial, then bold
}

TEST_F(LayoutTest, DiagnosticsAreCollectedAndTheRenderingGoesOn) {
  struct Case {
    const char *name;
    std::string html;
    TStandardResult result;
    std::string errorFragment;  // "" = none expected
    std::vector<std::string> words;
  };
  const std::vector<Case> cases = {
      {"unknown tag", page("<a href=x>link</a>"), rOk, "Unknown tag name: a", {"link"}},
      {"script text is no content", page("<script>var a<b;</script>x"), rOk, "", {"x"}},
      {"no body", "<html><p>x</p></html>", rOk, "<body> missing", {}},
      {"no html", "<body>x</body>", rHtmlTagMissing, "", {}},
      {"second body", "<html><body>a</body><body>b</body></html>", rForbiddenTag, "", {}},
      {"stray end tag keeps the rest", page("a</div>b"), rOk, "", {"a", "b"}},
      // The start tags lie before the document: their end tags close nothing in it.
      {"end tag of a start before html", "<div><html><body>a</div>b</body></html>", rOk,
       "end tag without start tag ignored", {"a", "b"}},
      {"end tag of a nested start before html", "<p><div><html><body>a</div>b</p>c</body></html>", rOk,
       "end tag without start tag ignored", {"a", "b", "c"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto r = renderRecorded(c.html);
    ASSERT_TRUE(r.parsed);
    EXPECT_EQ(r.result, c.result);
    if (!c.errorFragment.empty()) {
      EXPECT_NE(r.errors().find(c.errorFragment), std::string::npos) << r.errors();
    }
    if (c.result != rOk) {
      EXPECT_TRUE(r.adapter->ops(0, "text").empty());
      continue;
    }
    std::vector<std::string> words;
    for (auto &w : wordPositions(r.body())) words.push_back(w.first);
    EXPECT_EQ(words, c.words);
  }
  EXPECT_TRUE(hooks.texts("message").empty());
}

TEST_F(LayoutTest, ContentOutsideTheBodyIsLaidOutInIt) {
  // What stands between <html> and <body> comes first in the body, what
  // stands between </body> and </html> last; the head and a title written
  // outside it stay out, and nothing after </html> is drawn.
  const std::vector<PositionCase> cases = {
      {"paragraph after the body", "<html><body><p>one</p></body><p>two</p></html>",
       {{"one", "1 0 6"}, {"two", "1 0 30"}}},
      {"text after the body", "<html><body><p>one</p></body>two <b>three</b>\n</html>",
       {{"one", "1 0 6"}, {"two", "1 0 24"}, {"three", "1 24 24"}}},
      {"block after the body closes in the body", "<html><body>one</body><div>two</div>three</html>",
       {{"one", "1 0 0"}, {"two", "1 0 12"}, {"three", "1 0 24"}}},
      {"paragraph before the body", "<html><p>zero</p><body><p>one</p></body></html>",
       {{"zero", "1 0 6"}, {"one", "1 0 30"}}},
      {"head and title stay out", "<html><head><title>T</title></head>\n<title>X</title>zero <body>one</body></html>",
       {{"zero", "1 0 0"}, {"one", "1 30 0"}}},
      {"body inside a div", "<html>a<div>b<body>c</body>d</div>e</html>",
       {{"a", "1 0 0"}, {"b", "1 6 0"}, {"c", "1 12 0"}, {"d", "1 18 0"}, {"e", "1 24 0"}}},
      {"after the html end tag", "<html><body>one</body></html>two", {{"one", "1 0 0"}}},
  };
  expectWordPositions(cases, 0, true);
}

TEST_F(LayoutTest, InconsistentRequestsAddEntriesAndGoOn) {
  TErrorList errors;
  TRecordingAdapter adapter;
  adapter.selectPage(0, true);
  TBlockElement block(nullptr, nullptr);
  block.errorList = &errors;
  struct Case {
    int32_t kind;
    const char *entry;
  } cases[] = {
      {rqSetBlockWidth, "TElementsOfBlock.execRequest() ERROR ElementsOfBlock.FullLines == nil"},
      {rqCreateWrappedLines, "TElementsOfBlock.execRequest() ERROR ElementsOfBlock.FullLines == nil"},
      {7, "TBlockElement.execRequest()  Keine Cmd-Aktion"},
  };
  for (const Case &c : cases) {
    errors.clear();
    TRequest request;
    request.kind = c.kind;
    request.adapter = &adapter;
    block.execRequest(request);
    EXPECT_EQ(errors.text(), std::string(c.entry) + "\n") << c.kind;
  }
  errors.clear();
  TPixel w = 0, h = 0;
  block.contentSize(w, h);
  EXPECT_EQ(errors.text(), "TBlockElement(o).Elements.FullLines=nil\n");
}

TEST_F(LayoutTest, NoContentWidthStopsTheLayoutWithAnEntry) {
  auto r = renderRecorded(page("<p>x</p>"), 150);  // 425 pixels each side
  EXPECT_EQ(r.result, rOk);
  EXPECT_NE(r.errors().find("STOP: Root.CalculatedClientWidth == 0"), std::string::npos);
  EXPECT_TRUE(r.adapter->ops(0, "text").empty());
}

TEST_F(LayoutTest, RunningTheRequestsAgainGivesTheSameLayout) {
  // Also with words cut into pieces and a table continued in bands.
  std::string wide = "<table><tr>";
  for (int i = 0; i < 14; ++i)
    wide += "<td>c" + std::to_string(i) + (i == 3 ? std::string(40, 'w') : "xxxxxxx") + "</td>";
  wide += "</tr></table>";
  for (const std::string &body :
       {std::string("<table width=100%><tr><td>aa bb</td><td><p>cc dd ee</p></td></tr></table>"),
        "<p>" + std::string(120, 'p') + " q</p>" + wide}) {
    SCOPED_TRACE(body);
    auto r = renderRecorded(page(body));
    ASSERT_EQ(r.result, rOk);
    std::string first, second;
    dumpWordBoxes(r.body(), first);
    r.renderer->computeLayout();
    r.renderer->placeElements();
    r.renderer->paginate();
    dumpWordBoxes(r.body(), second);
    EXPECT_EQ(first, second);
  }
}

TEST_F(LayoutTest, AParagraphInACellWrapsAtTheCellWidth) {
  // The cell is 100 % of the table's 200 pixels; its paragraph fills it
  // instead of wrapping at its longest word.
  auto r = renderRecorded(page("<table style=\"width:200px\"><tr><td><p>aa bb cc</p></td></tr></table>"));
  ASSERT_EQ(r.result, rOk);
  auto words = wordPositions(r.body());
  EXPECT_EQ(words["cc"], "1 36 6");

  // Inside a div in the cell as well, at any depth.
  for (const std::string wrapped : {"<div><p>aa bb cc</p></div>", "<div><div style=\"padding:0 5px\"><p>aa bb cc</p></div></div>"}) {
    SCOPED_TRACE(wrapped);
    auto nested = renderRecorded(page("<table style=\"width:200px\"><tr><td>" + wrapped + "</td></tr></table>"));
    ASSERT_EQ(nested.result, rOk);
    auto paragraphs = blocksWithTag(nested.body(), tagP);
    ASSERT_EQ(paragraphs.size(), 1u);
    EXPECT_FLOAT_EQ(paragraphs[0]->outerWidth, wrapped.find("padding") == std::string::npos ? 200 : 190);
    EXPECT_EQ(wordPositions(nested.body())["cc"].substr(2), wrapped.find("padding") == std::string::npos ? "36 6" : "41 6");
  }
}

// A table wider than its block starts at the block's left edge and sticks
// out to the right, whatever the alignment: shifted by a negative amount it
// would start left of the column, in the margin or off the page. A word
// wider than its line is cut to the line instead, and its pieces are
// aligned as any line.
TEST_F(LayoutTest, AlignedContentWiderThanItsBlockStartsAtItsLeftEdge) {
  const std::string word(100, 'r');  // 600 pixels; the page shows 539: 89 on the first line
  const std::string piece(89, 'r'), rest(11, 'r'), wide(30, 'g');
  const std::string table = "<table><tr><td>" + wide + "</td><td>ff</td></tr></table>";  // 192 pixels
  const std::vector<PositionCase> cases = {
      {"right-aligned paragraph", page("<p align=right>" + word + " e</p>"),
       {{piece, "1 33 34"}, {rest, "1 489 46"}, {"e", "1 561 46"}}},
      {"centred paragraph", page("<p style=\"text-align:center\">" + word + " e</p>"),
       {{piece, "1 30.5 34"}, {rest, "1 258.5 46"}, {"e", "1 330.5 46"}}},
      {"right-aligned body", page(word + " e", "<style>body { text-align:right }</style>"),
       {{piece, "1 33 28"}, {rest, "1 489 40"}, {"e", "1 561 40"}}},
      {"centred table in a narrow cell",
       page("<table><tr><td style=\"max-width:100px\" align=center>" + table + "gg</td></tr></table>"),
       {{wide, "1 28 28"}, {"ff", "1 208 28"}, {"gg", "1 72 40"}}},
      // What fits is aligned as before.
      {"narrower", page("<p align=right>ab</p><div align=center><table><tr><td>cc</td></tr></table></div>"),
       {{"ab", "1 555 34"}, {"cc", "1 291.5 52"}}},
  };
  expectWordPositions(cases, 10, true);
}

TEST_F(LayoutTest, BadInputNeverCrashes) {
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "<div>";
  deep += "deep";
  for (int i = 0; i < 5000; ++i) deep += "</div>";
  auto r = renderRecorded(page(deep));
  ASSERT_EQ(r.result, rOk);
  EXPECT_EQ(wordPositions(r.body()).count("deep"), 1u);
  EXPECT_NE(r.errors().find("nested too deep"), std::string::npos);

  // Tables nested past the limit: the text of the cells laid out flat is
  // still drawn, whichever of table, row or cell the limit falls on.
  for (int tables : {66, 67, 68, 150}) {
    SCOPED_TRACE(tables);
    std::string nested;
    for (int i = 0; i < tables; ++i) nested += "<table><tr><td>";
    nested += "deep";
    for (int i = 0; i < tables; ++i) nested += "</td></tr></table>";
    auto t = renderRecorded(page(nested + "after"));
    ASSERT_EQ(t.result, rOk);
    EXPECT_EQ(t.adapter->ops(0, "text").size(), 2u);
    EXPECT_EQ(wordPositions(t.body()).count("deep"), 1u);
  }

  std::string wide = "<table><tr>";
  for (int i = 0; i < 2000; ++i) wide += "<td>c" + std::to_string(i) + "</td>";
  wide += "</tr></table>";
  auto w = renderRecorded(page(wide));
  ASSERT_EQ(w.result, rOk);
  EXPECT_GE(w.adapter->pageCount, 1);

  auto huge = renderRecorded(page("<div style=\"width:99999999px;height:99999999px;margin:99999999px\">x</div>"
                                  "<table width=99999999><tr><td>y</td></tr></table>"));
  EXPECT_EQ(huge.result, rOk);
}

TEST_F(LayoutTest, DeeplyNestedBlocksKeepEveryWord) {
  // A word after every start and every end tag, far past the nesting limit:
  // each end tag must find the block it returns to.
  const int levels = 3000;
  std::string html = "<html><body>";
  for (int i = 0; i < levels; ++i) html += "<div>o" + std::to_string(i) + " ";
  for (int i = levels; i-- > 0;) html += "</div>c" + std::to_string(i) + " ";
  auto r = renderRecorded(html + "</body></html>");
  ASSERT_EQ(r.result, rOk);
  const auto words = wordPositions(r.body());
  EXPECT_EQ(words.size(), 2u * levels);
  for (int i = 0; i < levels; i += 499) {
    EXPECT_EQ(words.count("o" + std::to_string(i)), 1u) << i;
    EXPECT_EQ(words.count("c" + std::to_string(i)), 1u) << i;
  }
  size_t drawn = 0;
  for (size_t p = 0; p < r.adapter->pages.size(); ++p) drawn += r.adapter->ops(p, "text").size();
  EXPECT_EQ(drawn, 2u * levels);
  // The words after the outermost end tags lie in the blocks they close into.
  ASSERT_NE(r.body()->children->count(), 0);
  const auto &last = r.body()->children->items.back();
  ASSERT_TRUE(dynamic_cast<const TWhiteSpace *>(last.get()));
  const auto *c0 = dynamic_cast<const TWort *>(r.body()->children->get(r.body()->children->count() - 2));
  ASSERT_TRUE(c0);
  EXPECT_EQ(c0->text, "c0");
}

TEST_F(LayoutTest, WordBoxesMatchTheGoldenDump) {
  const auto fixture = fixturePath("documents/receipt.html");
  const auto expectedPath = fixturePath("documents/receipt.boxes.txt");
  auto r = renderRecorded(readFileBytes(fixture), 15);
  ASSERT_EQ(r.result, rOk);
  std::string actual = "pages " + std::to_string(r.adapter->pageCount) + "\n";
  dumpWordBoxes(r.body(), actual);
  const std::string expected = std::filesystem::exists(expectedPath) ? readFileBytes(expectedPath) : std::string();
  const auto actualPath = expectedPath.parent_path() / "receipt.boxes.actual.txt";
  if (actual != expected) {
    writeFileBytes(actualPath, actual);
    FAIL() << "word boxes differ; the actual dump is in " << actualPath;
  } else {
    std::filesystem::remove(actualPath);
  }
}

}  // namespace

namespace {

// Random soups of the engine's tags, attributes and styles: whatever comes
// out, the passes run to the end.
TEST_F(LayoutTest, RandomTagSoupIsLaidOutWithoutCrashing) {
  const std::vector<std::string> pieces = {
      "<div>", "</div>", "<p>", "</p>", "<table>", "</table>", "<tr>", "</tr>", "<td>", "</td>", "<th>",
      "<b>", "</b>", "<i>", "</span>", "<span style=\"font-size:40px;color:#123\">", "<br>", "<br/>", "</br>",
      "<hr>", "<img src=\"/nonexistent.png\" width=50%>", "<font size=0 face=\"Courier, x\">", "</font>",
      "<h1>", "</h1>", "<td style=\"width:-5px;padding:3px 1px\">", "<div style=\"height:2000px\">",
      "<table width=150%>", "<p align=center>", "<td valign=bottom>", " word ", "&shy;&amp;&#x41;",
      "   ", "\n", "<unknown>", "</unknown>", "<body>", "</body>", "<!-- c -->", "<style>p{margin:9px}</style>",
      "<div style=\"line-height:300%;text-align:right;border:1px solid red;background:#eee\">",
      std::string(300, 'x')};
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  int laidOut = 0;
  for (int round = 0; round < 300; ++round) {
    std::string body;
    const int count = static_cast<int>(next() % 120);
    for (int i = 0; i < count; ++i) body += pieces[next() % pieces.size()];
    // Half of the soups get their open tags closed at the end, so that they
    // pass the structure check and reach the layout.
    if (round % 2 == 0)
      for (const char *tag : {"</b>", "</i>", "</span>", "</font>", "</unknown>", "</td>", "</th>", "</tr>",
                              "</table>", "</p>", "</h1>", "</div>"})
        for (int i = 0; i < 40; ++i) body += tag;
    auto r = renderRecorded("<html><body>" + body + "</body></html>", static_cast<int32_t>(next() % 60));
    if (r.parsed && r.result == rOk) {
      ++laidOut;
      EXPECT_GE(r.adapter->pageCount, 1) << body;
    }
  }
  EXPECT_GT(laidOut, 30);
}

}  // namespace

namespace {

// Tags written empty ("<x/>") keep what their tag means: a picture draws, a
// line break breaks, an inline style tag breaks nothing; only blocks written
// empty stand alone, and what is dropped is reported.
TEST_F(LayoutTest, EmptyTagsKeepTheirTagsMeaning) {
  auto png = tempPath("x.png");
  {
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 30, 15);
    cairo_surface_write_to_png(s, png.c_str());
    cairo_surface_destroy(s);
  }
  struct Case {
    const char *name;
    std::string body;
    std::map<std::string, std::string> words;  // word -> "page x y"
    std::vector<std::string> images;
    std::string diagnostic;  // a fragment the errors must hold ("" none expected)
  };
  const std::vector<Case> cases = {
      {"img written empty draws", "a<img src=\"" + png.string() + "\" />b", {{"a", "1 0 3"}, {"b", "1 36 3"}},
       {"image 6 0 30 15 x.png"}, ""},
      {"br br leaves a blank line", "a<br/><br/>b", {{"a", "1 0 0"}, {"b", "1 0 24"}}, {}, ""},
      {"span written empty breaks nothing", "a<span/>b c", {{"a", "1 0 0"}, {"b", "1 6 0"}, {"c", "1 18 0"}}, {}, ""},
      {"b written empty changes nothing", "a <b/>b", {{"a", "1 0 0"}, {"b", "1 12 0"}}, {}, ""},
      {"p written empty stands alone", "a<p/>b", {{"a", "1 0 0"}, {"b", "1 0 24"}}, {}, ""},
      {"an empty table is reported", "a<table/>b", {{"a", "1 0 0"}, {"b", "1 0 12"}}, {}, "empty <table/>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto r = renderRecorded(page(c.body));
    ASSERT_TRUE(r.parsed);
    ASSERT_EQ(r.result, rOk);
    EXPECT_EQ(wordPositions(r.body()), c.words);
    EXPECT_EQ(r.adapter->ops(0, "image"), c.images);
    if (!c.diagnostic.empty()) {
      EXPECT_NE(r.errors().find(c.diagnostic), std::string::npos) << r.errors();
    }
  }
}

// A picture shown in many rows is decoded once per file and rendering; only
// its size is kept, and every img of the file shares it.
TEST_F(LayoutTest, APictureIsLoadedOncePerFileAndShared) {
  auto png = tempPath("logo.png");
  {
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 150, 150);
    cairo_surface_write_to_png(s, png.c_str());
    cairo_surface_destroy(s);
  }
  std::string rows;
  for (int i = 0; i < 200; ++i) rows += "<tr><td><img src=\"" + png.string() + "\" width=\"10\"/></td></tr>";
  auto r = renderRecorded(page("<table>" + rows + "</table>"));
  ASSERT_EQ(r.result, rOk);
  EXPECT_EQ(r.adapter->images.count(), 1);
  std::set<const TImageFile *> distinct;
  size_t drawn = 0;
  std::function<void(const TBlockElement *)> walk = [&](const TBlockElement *block) {
    for (const auto &child : block->children->items) {
      if (auto *b = dynamic_cast<const TBlockElement *>(child.get())) walk(b);
      if (auto *img = dynamic_cast<const TImg *>(child.get())) distinct.insert(img->image);
    }
  };
  walk(r.body());
  for (size_t p = 0; p < r.adapter->pages.size(); ++p) drawn += r.adapter->ops(p, "image").size();
  EXPECT_EQ(distinct.size(), 1u);
  EXPECT_EQ(drawn, 200u);
  const TImageFile *image = *distinct.begin();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 150);
  EXPECT_EQ(image->height, 150);
}

}  // namespace
