/*
 * Reads the cell texts of an xlsx package into a workbook and writes a workbook out as xlsx
 * through libxlsxwriter. Reading goes from the relationships to the workbook part, then to shared
 * strings and styles, and only then to the sheets, because a cell's text is made from those
 * tables. Unless the caller's reading mode says otherwise, a sheet part is first tried by a
 * streaming parser and, when that gives up, read whole into a pugixml document; both ways end in
 * the same storeCell, so they must agree on numbering and skipping. Writing fills a temporary file
 * and hands it to commitTemp only after the workbook has closed without an error.
 */
#include "platform/spreadsheet/Xlsx.h"

#include <locale.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

#include "platform/Codepages.h"
#include "platform/Files.h"
#include "platform/spreadsheet/NumberFormats.h"
#include "platform/spreadsheet/SheetCommon.h"
#include "platform/spreadsheet/ZipPackage.h"

namespace spreadsheet_detail {

namespace {

// A cell reference "BC12" -> 0-based row and column.
bool parseCellRef(const char *ref, uint32_t &row, uint32_t &col) {
  // Letters count in base 26 with A as 1: for "BC12" c goes 2, then 2 * 26 + 3 = 55, so the column
  // is 54 and the row 11.
  uint64_t c = 0, r = 0;
  const char *p = ref;
  while (*p == '$') ++p;
  int letters = 0;
  while (std::isalpha(static_cast<unsigned char>(*p))) {
    c = c * 26 + uint64_t(std::toupper(static_cast<unsigned char>(*p)) - 'A' + 1);
    // Four letters at most: "ZZZZ" is 475254, so the value fits the 32-bit result. The sheet's own
    // limit of 16384 columns is checked where cells are read.
    if (++letters > 4) return false;
    ++p;
  }
  while (*p == '$') ++p;
  int digits = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    r = r * 10 + uint64_t(*p - '0');
    if (++digits > 8) return false;
    ++p;
  }
  // Anything left after the digits, as in "A1:B2", is refused, and so is row 0. The outputs are
  // written only on success, so a caller may preset them.
  if (*p || letters == 0 || digits == 0 || r == 0 || c == 0) return false;
  row = uint32_t(r - 1);
  col = uint32_t(c - 1);
  return true;
}

// "_x000D_" escapes of Office Open XML strings.
std::string decodeOoxmlEscapes(const std::string &s) {
  if (s.find("_x") == std::string::npos) return s;
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // The test i + 6 < size makes sure that all seven characters of an escape are there before
    // they are looked at.
    if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_' &&
        std::all_of(s.begin() + long(i) + 2, s.begin() + long(i) + 6,
                    [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)); })) {
      unsigned code = unsigned(std::stoul(s.substr(i + 2, 4), nullptr, 16));
      std::u16string u(1, char16_t(code));
      out += utf16ToUtf8(u);
      // With the loop's own step this passes all seven characters, and the decoded one is not
      // looked at again: "_x005F_x0041_" gives "_x0041_", not "A".
      i += 6;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Text of all <t> below a node, without phonetic runs.
void collectRunText(pugi::xml_node node, std::string &out) {
  // iterative walk: an attacker's deep nesting must not exhaust the stack
  std::vector<pugi::xml_node> stack;
  // Children are pushed last to first, so that they are popped in document order and the runs join
  // up in the right sequence.
  for (pugi::xml_node c = node.last_child(); c; c = c.previous_sibling()) stack.push_back(c);
  while (!stack.empty()) {
    pugi::xml_node n = stack.back();
    stack.pop_back();
    if (n.type() != pugi::node_element) continue;
    const char *ln = localName(n.name());
    // Dropping the node here drops its whole subtree, so a <t> inside it is never reached.
    if (std::strcmp(ln, "rPh") == 0) continue;
    if (std::strcmp(ln, "t") == 0) {
      out += n.text().get();
      continue;
    }
    for (pugi::xml_node c = n.last_child(); c; c = c.previous_sibling()) stack.push_back(c);
  }
}

// What one <c> element holds, as the cell's value is made from it.
struct TCellParts {
  std::string type;       // attribute t
  int style = 0;          // attribute s
  bool hasV = false;      // a <v> child
  std::string v;          // its text
  bool hasIs = false;     // an <is> child
  std::string isText;     // the text of its runs, escapes not yet decoded
};

// A well-formed, UTF-8 sheet part read piece by piece as it unpacks, with
// the same result as reading it whole into a document: the cells of the
// first <sheetData> in document order and the ranges of the first
// <mergeCells>. Whatever it does not read exactly as the document does
// (other encodings, a document type, CDATA, markup inside a value, an
// unknown entity, any fault of the XML) makes it stop with false; the
// caller then reads the part the plain way, which gives the result or the
// message.
class TSheetStream {
 public:
  // `cell` is called for every cell element in order; false stops.
  // `mergeRef` for the ref of every child of the merge list.
  using CellFn = bool (*)(void *context, uint32_t row, uint32_t col, const TCellParts &parts);

  TSheetStream(void *context, CellFn cell) : context_(context), cell_(cell) {}

  // Takes the next piece, of any size: a token cut off at its end stays in buffer_ until a later
  // piece completes it. A failure is final, as failed_ makes all later calls return false.
  bool feed(const char *data, size_t size) {
    if (failed_) return false;
    // Values are later read as C strings, which a NUL byte would cut short.
    if (std::memchr(data, 0, size)) return fail();
    buffer_.append(data, size);
    if (!run(false)) return false;
    // The consumed front is dropped and both positions move with it: pos_ 100 and scan_ 130 become
    // 0 and 30. Views into buffer_ do not outlive this.
    buffer_.erase(0, pos_);
    scan_ = scan_ > pos_ ? scan_ - pos_ : 0;
    pos_ = 0;
    return true;
  }

  // After the last piece: true when the part was read to its end.
  bool finish() {
    // An empty part or one with an unclosed root ends here with false, since rootClosed_ is set
    // only when the outermost element closes.
    if (failed_ || !run(true)) return false;
    return rootClosed_ && pos_ == buffer_.size();
  }

  const std::vector<std::string> &mergeRefs() const { return mergeRefs_; }

 private:
  // The role of an open element decides what its children and its text mean. Children of roleOther
  // are roleOther too, so a skipped element takes its subtree with it; roleIsInner is an element
  // within <is> that may still hold a <t>.
  enum TRole : uint8_t { roleOther, roleRoot, roleSheetData, roleRow, roleCell, roleV, roleIs, roleIsInner, roleT, roleMerge };
  // Names are kept as offsets into names_, because that string may move when it grows.
  struct TOpen {
    size_t nameStart, nameSize;
    TRole role;
  };
  // Both views point into buffer_, so they hold only while the tag they came from is being
  // handled.
  struct TAttr {
    std::string_view name, value;
  };

  bool fail() {
    failed_ = true;
    return false;
  }
  static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  // Bytes from 0x80 up belong to multi-byte UTF-8 characters and are let through without a closer
  // check.
  static bool isNameStart(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u >= 0x80;
  }
  static bool isNameChar(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return isNameStart(c) || (u >= '0' && u <= '9') || u == '-' || u == '.' || u == ':';
  }
  static std::string_view localOf(std::string_view name) {
    const size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
  }

  // Appends character data with entities and line ends resolved as the
  // document does; false for an entity it would leave as it stands.
  static bool appendText(std::string_view raw, std::string &out, bool attribute) {
    for (size_t i = 0; i < raw.size(); ++i) {
      const char c = raw[i];
      // A CR LF pair counts as one line end and gives one character: a newline in text, a space in
      // an attribute.
      if (c == '\r') {
        if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
        out += attribute ? ' ' : '\n';
      } else if (attribute && (c == '\n' || c == '\t')) {
        out += ' ';
      } else if (c != '&') {
        out += c;
      } else {
        const size_t semi = raw.find(';', i + 1);
        // The longest reference accepted below, "&#x" with seven digits, has its semicolon ten
        // places on, so this bound turns none of them away.
        if (semi == std::string_view::npos || semi - i > 12) return false;
        const std::string_view name = raw.substr(i + 1, semi - i - 1);
        if (name == "lt") out += '<';
        else if (name == "gt") out += '>';
        else if (name == "amp") out += '&';
        else if (name == "quot") out += '"';
        else if (name == "apos") out += '\'';
        else if (name.size() >= 2 && name[0] == '#') {
          const bool hex = name[1] == 'x';
          const std::string_view digits = name.substr(hex ? 2 : 1);
          // Seven digits are at most 0xFFFFFFF, so the 32-bit code cannot overflow before its
          // range is checked.
          if (digits.empty() || digits.size() > 7) return false;
          uint32_t code = 0;
          for (char d : digits) {
            int v;
            if (d >= '0' && d <= '9') v = d - '0';
            else if (hex && d >= 'a' && d <= 'f') v = d - 'a' + 10;
            else if (hex && d >= 'A' && d <= 'F') v = d - 'A' + 10;
            else return false;
            code = code * (hex ? 16 : 10) + uint32_t(v);
          }
          if (code == 0 || (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF) return false;
          // UTF-8 by hand: "&#xE9;" is below 0x800 and gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 =
          // 0xA9.
          if (code < 0x80) {
            out += char(code);
          } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
          } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
          } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
          }
        } else {
          return false;
        }
        i = semi;
      }
    }
    return true;
  }

  // The attribute by its local name, resolved; false when it cannot be.
  bool attribute(const char *name, std::string &out) const {
    // The first attribute with this local name wins. A missing one leaves `out` empty and still
    // returns true, so callers treat absent and empty alike.
    out.clear();
    for (const TAttr &a : attrs_)
      if (localOf(a.name) == name) return appendText(a.value, out, true);
    return true;
  }

  // Works through every whole token in the buffer; at the end of the part
  // (`last`) an unfinished one is a fault.
  bool run(bool last) {
    while (pos_ < buffer_.size()) {
      if (!started_) {
        // A byte order mark may be split between pieces, so the first decision waits for three
        // bytes unless no more will come.
        if (!last && buffer_.size() - pos_ < 3) return true;
        if (buffer_.compare(pos_, 3, "\xEF\xBB\xBF") == 0) pos_ += 3;
        scan_ = pos_;
        started_ = true;
        continue;
      }
      if (buffer_[pos_] != '<') {
        // Text is handled only once the next '<' is in the buffer, so an entity or a CR LF pair
        // cut by a piece is seen whole. The search resumes at scan_, which spares a long text from
        // being searched anew with every piece.
        const size_t lt = buffer_.find('<', std::max(scan_, pos_));
        if (lt == std::string::npos) {
          if (!last) {
            scan_ = buffer_.size();
            return true;
          }
          if (!text(std::string_view(buffer_).substr(pos_))) return fail();
          pos_ = buffer_.size();
          return true;
        }
        if (!text(std::string_view(buffer_).substr(pos_, lt - pos_))) return fail();
        pos_ = scan_ = lt;
        continue;
      }
      const size_t end = markupEnd();
      if (end == std::string::npos) {
        // All bytes are in, yet the markup has no end: the part was cut short or is malformed.
        if (last) return fail();
        return true;
      }
      if (!markup(std::string_view(buffer_).substr(pos_, end - pos_))) return fail();
      pos_ = scan_ = end;
      quote_ = 0;
    }
    return true;
  }

  // The end (one past '>') of the markup at pos_, npos while it is not all
  // in the buffer yet.
  size_t markupEnd() {
    const std::string_view b(buffer_);
    // every whole markup is at least four bytes ("<a/>")
    if (b.size() - pos_ < 4) return std::string::npos;
    if (b.compare(pos_, 4, "<!--") == 0) {
      // Stepping back two bytes finds a "-->" whose "--" ended the last piece. Starting no earlier
      // than pos_ + 4 keeps the opening dashes from counting as the closing ones.
      const size_t e = b.find("-->", std::max(pos_ + 4, scan_ >= 2 ? scan_ - 2 : 0));
      if (e == std::string::npos) scan_ = b.size();
      return e == std::string::npos ? e : e + 3;
    }
    if (b[pos_ + 1] == '?') {
      // One byte back is enough here, for a '?' that ended the last piece.
      const size_t e = b.find("?>", std::max(pos_ + 2, scan_ >= 1 ? scan_ - 1 : 0));
      if (e == std::string::npos) scan_ = b.size();
      return e == std::string::npos ? e : e + 2;
    }
    return tagEnd();
  }

  // Finds the closing '>' outside quotes, so that the one in a="x>y" does not end the tag. quote_
  // and scan_ carry the state over to the next piece. CDATA and document types come through here
  // too, but markup() refuses them whatever end is found.
  size_t tagEnd() {
    size_t i = std::max(scan_, pos_ + 1);
    for (; i < buffer_.size(); ++i) {
      const char c = buffer_[i];
      if (quote_) {
        if (c == quote_) quote_ = 0;
      } else if (c == '"' || c == '\'') {
        quote_ = c;
      } else if (c == '>') {
        return i + 1;
      }
    }
    scan_ = i;
    return std::string::npos;
  }

  // Outside the root only white space may stand. Inside, text counts in <v> and <t> alone;
  // elsewhere, as in a formula, it is dropped with its entities unresolved.
  bool text(std::string_view raw) {
    ++tokens_;
    if (open_.empty()) {
      for (char c : raw)
        if (!isSpace(c)) return false;
      return true;
    }
    const TRole role = open_.back().role;
    if (role == roleV) return appendText(raw, parts_.v, false);
    if (role == roleT) return appendText(raw, parts_.isText, false);
    return true;
  }

  bool markup(std::string_view m) {
    // Text counts as a token as well, so a declaration after leading white space is no longer at
    // the start. A byte order mark does not count.
    const bool atStart = tokens_++ == 0;
    // A comment between elements is harmless, but within a value it would split the text into two
    // nodes of the document, of which text().get() gives just the first.
    if (m.size() >= 4 && m.compare(0, 4, "<!--") == 0) return !capturing();
    if (m[1] == '?') return atStart && declaration(m);
    if (m[1] == '!') return false;  // CDATA or a document type
    if (m[1] == '/') return endTag(m);
    return startTag(m);
  }

  bool capturing() const { return !open_.empty() && (open_.back().role == roleV || open_.back().role == roleT); }

  // Only the declaration may stand before the root, and only UTF-8.
  static bool declaration(std::string_view m) {
    // The white space after "<?xml" tells the declaration from other instructions that begin
    // alike, such as "<?xml-stylesheet".
    if (m.size() < 7 || m.compare(0, 5, "<?xml") != 0 || !isSpace(m[5])) return false;
    size_t at = m.find("encoding");
    // Without a stated encoding XML means UTF-8 here.
    if (at == std::string_view::npos) return true;
    at += 8;
    while (at < m.size() && isSpace(m[at])) ++at;
    if (at >= m.size() || m[at] != '=') return false;
    ++at;
    while (at < m.size() && isSpace(m[at])) ++at;
    if (at >= m.size() || (m[at] != '"' && m[at] != '\'')) return false;
    const size_t close = m.find(m[at], at + 1);
    if (close == std::string_view::npos) return false;
    const std::string code = lowerAscii(std::string(m.substr(at + 1, close - at - 1)));
    return code == "utf-8" || code == "utf8";
  }

  // The name is compared with its prefix, as XML asks, so </x:row> does not close <row>. After
  // name and white space only the '>' may be left.
  bool endTag(std::string_view m) {
    size_t i = 2;
    while (i < m.size() && isNameChar(m[i])) ++i;
    const std::string_view name = m.substr(2, i - 2);
    while (i < m.size() && isSpace(m[i])) ++i;
    if (i + 1 != m.size() || open_.empty()) return false;
    const TOpen top = open_.back();
    if (std::string_view(names_).substr(top.nameStart, top.nameSize) != name) return false;
    return close();
  }

  // A cell is handed over when it closes, as its value is known only after its children. If the
  // callback returns false, the whole stream fails.
  bool close() {
    const TOpen top = open_.back();
    open_.pop_back();
    names_.resize(top.nameStart);
    if (top.role == roleCell) return cell_(context_, cellRow_, cellCol_, parts_);
    if (open_.empty()) rootClosed_ = true;
    return true;
  }

  // The view ends with '>', which is neither a name character nor white space, so the scanning
  // loops below stop inside it without a bound check at each use.
  bool startTag(std::string_view m) {
    if (m.size() < 3 || !isNameStart(m[1])) return false;
    size_t i = 2;
    while (i < m.size() && isNameChar(m[i])) ++i;
    const std::string_view name = m.substr(1, i - 1);
    attrs_.clear();
    bool selfClosing = false;
    for (;;) {
      const size_t before = i;
      while (i < m.size() && isSpace(m[i])) ++i;
      if (m[i] == '>') break;
      if (m[i] == '/') {
        if (i + 2 != m.size()) return false;
        selfClosing = true;
        break;
      }
      // Attributes need white space between them: a="1"b="2" is refused, because i has not moved
      // since the last value.
      if (i == before || !isNameStart(m[i])) return false;
      const size_t nameAt = i;
      while (i < m.size() && isNameChar(m[i])) ++i;
      const std::string_view attrName = m.substr(nameAt, i - nameAt);
      while (i < m.size() && isSpace(m[i])) ++i;
      if (m[i] != '=') return false;
      ++i;
      while (i < m.size() && isSpace(m[i])) ++i;
      const char q = m[i];
      if (q != '"' && q != '\'') return false;
      const size_t close = m.find(q, i + 1);
      if (close == std::string_view::npos) return false;
      const std::string_view value = m.substr(i + 1, close - i - 1);
      // XML forbids a bare '<' in an attribute value.
      if (value.find('<') != std::string_view::npos) return false;
      attrs_.push_back({attrName, value});
      i = close + 1;
    }
    if (!selfClosing && i + 1 != m.size()) return false;
    if (capturing()) return false;  // markup inside a value
    const std::string_view local = localOf(name);
    TRole role = roleOther;
    if (open_.empty()) {
      // rootSeen_ stays set after the root has closed, so a second root element is refused.
      if (rootSeen_ || local != "worksheet") return false;
      rootSeen_ = true;
      role = roleRoot;
    } else {
      switch (open_.back().role) {
        case roleRoot:
          // A second <sheetData> gets roleOther, which skips all its rows.
          if (local == "sheetData" && !sheetDataSeen_) {
            sheetDataSeen_ = true;
            role = roleSheetData;
          } else if (local == "mergeCells" && !mergeSeen_) {
            mergeSeen_ = true;
            role = roleMerge;
          }
          break;
        case roleSheetData:
          if (local == "row") {
            if (!attribute("r", value_)) return false;
            // A row without a number follows the last one: after r="5", row_ is 4 and nextRow_ is
            // 5. A number outside 1 to 1048576 leaves the role at roleOther, so the row's cells
            // are skipped and the numbering stays as it was.
            uint32_t r = nextRow_;
            bool keep = true;
            if (!value_.empty()) {
              long v = std::atol(value_.c_str());
              if (v < 1 || v > 1048576) keep = false;
              else r = uint32_t(v - 1);
            }
            if (keep) {
              row_ = r;
              nextRow_ = r + 1;
              nextCol_ = 0;
              role = roleRow;
            }
          }
          break;
        case roleRow:
          if (local == "c") {
            if (!attribute("r", value_)) return false;
            // The defaults serve a cell without a reference: the current row, one column after the
            // last cell. With a reference, the cell's own row counts, even if it differs from that
            // of the <row>.
            uint32_t cr = row_, cc = nextCol_;
            if (!value_.empty() && !parseCellRef(value_.c_str(), cr, cc)) break;
            // Leaving before nextCol_ is set keeps a skipped cell from shifting the ones that
            // follow without a reference.
            if (cc >= 16384) break;
            nextCol_ = cc + 1;
            cellRow_ = cr;
            cellCol_ = cc;
            if (!attribute("t", parts_.type) || !attribute("s", value_)) return false;
            parts_.style = std::atoi(value_.c_str());
            // parts_ is reused from cell to cell, so each field is set or emptied here; otherwise
            // an empty cell would show the text of the one before.
            parts_.hasV = parts_.hasIs = false;
            parts_.v.clear();
            parts_.isText.clear();
            role = roleCell;
          }
          break;
        case roleCell:
          if (local == "v" && !parts_.hasV) {
            parts_.hasV = true;
            role = roleV;
          } else if (local == "is" && !parts_.hasIs) {
            parts_.hasIs = true;
            role = roleIs;
          }
          break;
        case roleIs:
        case roleIsInner:
          // A <t> counts at any depth below <is>, as in collectRunText, while roleOther shuts out
          // the phonetic runs.
          role = local == "t" ? roleT : local == "rPh" ? roleOther : roleIsInner;
          break;
        case roleMerge:
          if (!attribute("ref", value_)) return false;
          // A child without a ref adds an empty text, which clearMerged ignores for want of a
          // colon.
          mergeRefs_.push_back(value_);
          break;
        default:
          break;
      }
    }
    // The name's start is the length of names_ before the append, so this order matters; close()
    // cuts names_ back to it.
    open_.push_back({names_.size(), name.size(), role});
    names_.append(name);
    // A self-closing tag takes the same way out, so <c r="A1"/> also reaches the callback.
    return selfClosing ? close() : true;
  }

  void *context_;
  CellFn cell_;
  std::string buffer_;
  // pos_ is where the token at hand starts; scan_ is how far its end has already been searched
  // for.
  size_t pos_ = 0, scan_ = 0;
  char quote_ = 0;
  bool failed_ = false, started_ = false;
  int64_t tokens_ = 0;
  bool rootSeen_ = false, rootClosed_ = false, sheetDataSeen_ = false, mergeSeen_ = false;
  std::vector<TOpen> open_;
  // The names of all open elements, end to end. They are copied because feed() erases the bytes
  // they came from.
  std::string names_;
  std::vector<TAttr> attrs_;
  std::string value_;
  uint32_t nextRow_ = 0, row_ = 0, nextCol_ = 0, cellRow_ = 0, cellCol_ = 0;
  TCellParts parts_;
  std::vector<std::string> mergeRefs_;
};

// Reads one workbook. date1904_, shared_, formats_ and xfFormat_ are filled by read() before the
// first sheet and are only looked up after that, so a sheet must not be read earlier.
class TXlsxReader {
 public:
  TXlsxReader(TZipReader &zip, TSpreadsheetWorkbook &book, const TSpreadsheetReadOptions &options,
              TSpreadsheetBudget &budget, TXlsxSheetReading reading)
      : zip_(zip), book_(book), options_(options), budget_(budget), reading_(reading) {}

  bool read(std::string &error) {
    std::string text;
    // The workbook part, from the package relationships.
    std::string workbookPart = "xl/workbook.xml";
    if (zip_.read("_rels/.rels", text, error, false)) {
      pugi::xml_document rels;
      if (!parseXml(rels, text, "_rels/.rels", error)) return false;
      for (pugi::xml_node r : child(rels, "Relationships").children()) {
        std::string type = attr(r, "Type");
        // The type is matched by its ending of 15 characters, since the transitional and strict
        // forms of the format differ in what stands before it.
        if (type.size() >= 15 && type.compare(type.size() - 15, 15, "/officeDocument") == 0) {
          std::string resolved;
          if (!resolvePartName("", attr(r, "Target"), resolved)) {
            error = "The spreadsheet file is damaged: a relationship points outside the file.";
            return false;
          }
          workbookPart = resolved;
          break;
        }
      }
    }
    if (!zip_.read(workbookPart, text, error)) return false;
    pugi::xml_document wb;
    if (!parseXml(wb, text, workbookPart, error)) return false;
    pugi::xml_node workbook = child(wb, "workbook");
    pugi::xml_node pr = child(workbook, "workbookPr");
    std::string d1904 = attr(pr, "date1904");
    date1904_ = d1904 == "1" || d1904 == "true";
    pugi::xml_node view = child(child(workbook, "bookViews"), "workbookView");
    int activeTab = std::atoi(attr(view, "activeTab"));

    // For "xl/workbook.xml" the folder is "xl/" and the relationships are
    // "xl/_rels/workbook.xml.rels". Without a slash, npos + 1 wraps to 0 and the folder is empty.
    std::string folder = workbookPart.substr(0, workbookPart.rfind('/') + 1);
    std::string relsName = folder + "_rels/" + workbookPart.substr(folder.size()) + ".rels";
    std::map<std::string, std::string> targets;
    std::string sharedPart, stylesPart;
    if (zip_.read(relsName, text, error, false)) {
      pugi::xml_document rels;
      if (!parseXml(rels, text, relsName, error)) return false;
      for (pugi::xml_node r : child(rels, "Relationships").children()) {
        std::string resolved;
        // An external target is not a part of the package, so it is passed over before its path is
        // resolved.
        if (std::string(attr(r, "TargetMode")) == "External") continue;
        if (!resolvePartName(folder, attr(r, "Target"), resolved)) {
          error = "The spreadsheet file is damaged: a relationship points outside the file.";
          return false;
        }
        std::string type = attr(r, "Type");
        targets[attr(r, "Id")] = resolved;
        if (type.find("/sharedStrings") != std::string::npos) sharedPart = resolved;
        if (type.find("/styles") != std::string::npos) stylesPart = resolved;
      }
    } else if (!error.empty()) {
      // A failed read without an error text counts as missing relationships; the usual part names
      // below then serve instead.
      return false;
    }
    if (sharedPart.empty() && zip_.has(folder + "sharedStrings.xml")) sharedPart = folder + "sharedStrings.xml";
    if (stylesPart.empty() && zip_.has(folder + "styles.xml")) stylesPart = folder + "styles.xml";
    // Cells refer to both tables by index, so they have to be complete before the sheets are read.
    if (!sharedPart.empty() && !readSharedStrings(sharedPart, error)) return false;
    if (!stylesPart.empty() && !readStyles(stylesPart, error)) return false;

    int index = 0;
    for (pugi::xml_node s : child(workbook, "sheets").children()) {
      if (s.type() != pugi::node_element) continue;
      std::string rid = attr(s, "id");
      std::string part;
      auto it = targets.find(rid);
      if (it != targets.end())
        part = it->second;
      else
        part = folder + "worksheets/sheet" + std::to_string(index + 1) + ".xml";
      // The sheet is added before its part is looked for. A sheet without cells so keeps its
      // place, and activeTab, which counts all sheets, still points at the right one.
      TSpreadsheetSheet *sheet = book_.addSheet(attr(s, "name"));
      if (!zip_.has(part)) {
        // chart sheets and dialog sheets have no cells
        ++index;
        continue;
      }
      if (!readSheet(part, *sheet, error)) return false;
      ++index;
    }
    if (book_.sheets.empty()) {
      error = "The spreadsheet file holds no sheet.";
      return false;
    }
    // An activeTab outside the list falls back to the first sheet.
    book_.activeSheet = (activeTab >= 0 && activeTab < int(book_.sheets.size())) ? activeTab : 0;
    return true;
  }

 private:
  bool readSharedStrings(const std::string &part, std::string &error) {
    std::string text;
    // No error text means the part is simply not there, which is no failure.
    if (!zip_.read(part, text, error, false)) return error.empty();
    pugi::xml_document doc;
    if (!parseXml(doc, text, part, error)) return false;
    for (pugi::xml_node si : child(doc, "sst").children()) {
      if (si.type() != pugi::node_element || std::strcmp(localName(si.name()), "si") != 0) continue;
      std::string s;
      collectRunText(si, s);
      // An empty string is stored too, as cells refer to strings by position and a gap would shift
      // all later ones. Escapes are decoded here once, so cellValue does not do it again.
      shared_.push_back(decodeOoxmlEscapes(s));
    }
    return true;
  }

  bool readStyles(const std::string &part, std::string &error) {
    std::string text;
    if (!zip_.read(part, text, error, false)) return error.empty();
    pugi::xml_document doc;
    if (!parseXml(doc, text, part, error)) return false;
    pugi::xml_node ss = child(doc, "styleSheet");
    for (pugi::xml_node f : child(ss, "numFmts").children())
      if (f.type() == pugi::node_element) formats_[std::atoi(attr(f, "numFmtId"))] = attr(f, "formatCode");
    // The position in this list is what a cell's s attribute names: s="2" takes the third entry.
    for (pugi::xml_node xf : child(ss, "cellXfs").children())
      if (xf.type() == pugi::node_element) xfFormat_.push_back(std::atoi(attr(xf, "numFmtId")));
    return true;
  }

  std::string formatCodeOfStyle(int style) const {
    // A style without an entry shows its number as General.
    if (style < 0 || size_t(style) >= xfFormat_.size()) return "General";
    int id = xfFormat_[size_t(style)];
    auto it = formats_.find(id);
    // A code given by the file goes before the built-in one of the same id. An id for which
    // builtinFormat has no code is shown in the short date format of the options.
    if (it != formats_.end()) return it->second;
    const char *code = builtinFormat(id);
    return code ? code : options_.shortDateFormat;
  }

  std::string numberText(double value, int style) const {
    std::string code = formatCodeOfStyle(style);
    return formatSpreadsheetNumber(excelSerialToShown(value, date1904_, code), code, options_);
  }

  // The text a cell shows; false when it holds none.
  bool cellValue(const TCellParts &p, std::string &value) const {
    const std::string &t = p.type;
    value.clear();
    // Inline text comes from <is>; a plain <v> is taken, undecoded, only when there is no <is>.
    if (t == "inlineStr") {
      if (p.hasIs)
        value = decodeOoxmlEscapes(p.isText);
      else if (p.hasV)
        value = p.v;
      else
        return false;
    } else if (!p.hasV) {
      return false;
    } else if (t == "s") {
      long idx = std::atol(p.v.c_str());
      // An index past the table leaves the value empty, and storeCell then drops the cell.
      if (idx >= 0 && size_t(idx) < shared_.size()) value = shared_[size_t(idx)];
    } else if (t == "str" || t == "e") {
      value = decodeOoxmlEscapes(p.v);
    } else if (t == "b") {
      value = p.v == "1" ? "TRUE" : "FALSE";
    } else if (t == "d") {
      double serial;
      // An ISO date is turned into a serial number so that the cell's own format applies; one that
      // cannot be read is shown as it stands.
      if (isoToSerial(p.v, serial))
        value = formatSpreadsheetNumber(serial, formatCodeOfStyle(p.style), options_);
      else
        value = p.v;
    } else {
      double number;
      // Every other type, also none at all, is tried as a number, and text that is not one is
      // shown unchanged.
      if (parseDouble(p.v.c_str(), number))
        value = numberText(number, p.style);
      else
        value = p.v;
    }
    return true;
  }

  // Stores a cell unless it is empty: far-out empty cells cost nothing and
  // do not stretch the sheet.
  bool storeCell(TSpreadsheetSheet &sheet, uint32_t row, uint32_t col, const TCellParts &parts, std::string &value,
                 std::string &error) {
    if (!cellValue(parts, value) || value.empty()) return true;
    // The budget is charged before the cell is stored, so a refused cell never reaches the sheet.
    if (!budget_.take(1, int64_t(value.size()), error)) return false;
    sheet.setCell(row, col, value);
    return true;
  }

  // Merged ranges show only their first cell.
  static void clearMerged(TSpreadsheetSheet &sheet, const std::string &ref) {
    size_t colon = ref.find(':');
    // A reference to a single cell covers nothing else, so there is nothing to clear.
    if (colon == std::string::npos) return;
    uint32_t r1, c1, r2, c2;
    if (!parseCellRef(ref.substr(0, colon).c_str(), r1, c1) || !parseCellRef(ref.substr(colon + 1).c_str(), r2, c2))
      return;
    // Both rows go first, then both columns: "A1:B3" passes 0, 2, 0, 1.
    clearMergedRange(sheet, r1, r2, c1, c2);
  }

  // A sheet part is read as it unpacks, so neither the whole part nor a
  // document of it is ever held; a part that way cannot read is read whole.
  bool readSheet(const std::string &part, TSpreadsheetSheet &sheet, std::string &error) {
    if (reading_ != TXlsxSheetReading::wholeOnly && readSheetStreamed(part, sheet, error)) return true;
    if (reading_ == TXlsxSheetReading::streamedOnly) {
      error = "The sheet part " + part + " cannot be read piece by piece.";
      return false;
    }
    return readSheetWhole(part, sheet, error);
  }

  // What streamCell needs, passed through the parser as a plain pointer; it must live as long as
  // the stream. `value` is a buffer reused by all cells.
  struct TStreamTarget {
    TXlsxReader *reader;
    TSpreadsheetSheet *sheet;
    std::string *error;
    std::string value;
  };

  static bool streamCell(void *context, uint32_t row, uint32_t col, const TCellParts &parts) {
    auto *target = static_cast<TStreamTarget *>(context);
    return target->reader->storeCell(*target->sheet, row, col, parts, target->value, *target->error);
  }

  // False, with everything as it was before, when the part has to be read
  // whole.
  bool readSheetStreamed(const std::string &part, TSpreadsheetSheet &sheet, std::string &error) {
    // The failed attempt may already have stored and charged cells. Without going back to these
    // marks the whole reading would charge them a second time.
    const TSpreadsheetBudget budgetBefore = budget_;
    const TZipReader::TMark zipBefore = zip_.mark();
    const std::string errorBefore = error;
    TStreamTarget target{this, &sheet, &error, {}};
    TSheetStream stream(&target, &TXlsxReader::streamCell);
    const bool ok =
        zip_.readChunks(part, [&stream](const char *data, size_t size) { return stream.feed(data, size); }, error) &&
        stream.finish();
    if (ok) {
      // Ranges are cleared only now that all cells are in, so no cell can be stored into a range
      // already cleared.
      for (const std::string &ref : stream.mergeRefs()) clearMerged(sheet, ref);
      return true;
    }
    budget_ = budgetBefore;
    zip_.restore(zipBefore);
    // The message of the attempt is dropped as well. If a limit was the cause, the whole reading
    // runs into it again and reports it.
    error = errorBefore;
    std::string name = std::move(sheet.name);
    // The sheet is emptied in place, since the workbook already holds this object; only its name
    // is carried over.
    sheet = TSpreadsheetSheet();
    sheet.name = std::move(name);
    return false;
  }

  bool readSheetWhole(const std::string &part, TSpreadsheetSheet &sheet, std::string &error) {
    std::string text;
    if (!zip_.read(part, text, error)) return false;
    pugi::xml_document doc;
    if (!parseXml(doc, text, part, error)) return false;
    // The unpacked text is released before the cells are made, so it does not take up memory
    // beside the document.
    text.clear();
    text.shrink_to_fit();
    pugi::xml_node ws = child(doc, "worksheet");
    // Numbering and skipping of rows and cells follow the same rules as TSheetStream::startTag. A
    // change in one needs the same change in the other, or a sheet's content would depend on how
    // it was read.
    uint32_t nextRow = 0;
    TCellParts parts;
    std::string value;
    for (pugi::xml_node row : child(ws, "sheetData").children()) {
      if (row.type() != pugi::node_element || std::strcmp(localName(row.name()), "row") != 0) continue;
      uint32_t r = nextRow;
      const char *rAttr = attr(row, "r");
      if (*rAttr) {
        long v = std::atol(rAttr);
        if (v < 1 || v > 1048576) continue;
        r = uint32_t(v - 1);
      }
      nextRow = r + 1;
      uint32_t nextCol = 0;
      for (pugi::xml_node c : row.children()) {
        if (c.type() != pugi::node_element || std::strcmp(localName(c.name()), "c") != 0) continue;
        uint32_t cr = r, cc = nextCol;
        const char *ref = attr(c, "r");
        if (*ref && !parseCellRef(ref, cr, cc)) continue;
        if (cc >= 16384) continue;
        nextCol = cc + 1;
        parts.type = attr(c, "t");
        parts.style = std::atoi(attr(c, "s"));
        pugi::xml_node v = child(c, "v");
        parts.hasV = bool(v);
        parts.v = v ? v.text().get() : "";
        pugi::xml_node is = child(c, "is");
        parts.hasIs = bool(is);
        parts.isText.clear();
        // The stream gathers this text for every type, but cellValue uses it for "inlineStr"
        // alone, so both ways give the same value.
        if (is && parts.type == "inlineStr") collectRunText(is, parts.isText);
        if (!storeCell(sheet, cr, cc, parts, value, error)) return false;
      }
    }
    for (pugi::xml_node m : child(ws, "mergeCells").children()) clearMerged(sheet, attr(m, "ref"));
    return true;
  }

  TZipReader &zip_;
  TSpreadsheetWorkbook &book_;
  const TSpreadsheetReadOptions &options_;
  TSpreadsheetBudget &budget_;
  TXlsxSheetReading reading_;
  bool date1904_ = false;
  std::vector<std::string> shared_;
  std::map<int, std::string> formats_;
  std::vector<int> xfFormat_;
};

}  // namespace

// Each call has its own reader and so starts with empty tables. Sheets go into `book` as they are
// read, so after a failure it may be partly filled.
bool readXlsx(TZipReader &zip, TSpreadsheetWorkbook &book, const TSpreadsheetReadOptions &options,
              TSpreadsheetBudget &budget, std::string &error, TXlsxSheetReading reading) {
  TXlsxReader reader(zip, book, options, budget, reading);
  return reader.read(error);
}

namespace {

// libxlsxwriter writes numbers with printf, which follows LC_NUMERIC: on a
// German desktop a formula's value would become "7,5". While a workbook is
// written, this thread uses the "C" locale for numbers.
class TCNumericLocale {
 public:
  // uselocale changes the calling thread alone, where setlocale would change the whole process. If
  // newlocale fails, the thread keeps its locale and the destructor does nothing.
  TCNumericLocale() {
    c_ = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    if (c_) old_ = uselocale(c_);
  }
  ~TCNumericLocale() {
    if (!c_) return;
    // The old locale has to be back in use before the other is freed, as a locale in use must not
    // be freed.
    uselocale(old_);
    freelocale(c_);
  }
  // A copy would free the same locale twice.
  TCNumericLocale(const TCNumericLocale &) = delete;
  TCNumericLocale &operator=(const TCNumericLocale &) = delete;

 private:
  locale_t c_ = static_cast<locale_t>(nullptr);
  locale_t old_ = static_cast<locale_t>(nullptr);
};

// A text as an xlsx string holds it: readers turn "_x0041_" into "A", and
// libxlsxwriter writes such a text as it stands, so the "_" that starts
// one becomes "_x005F_" (the escape of "_" itself).
std::string escapeOoxmlText(const std::string &text) {
  // This is the test of decodeOoxmlEscapes and has to stay the same, so that exactly those texts
  // are escaped which the reader would decode.
  auto startsEscape = [&text](size_t i) {
    return text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_' &&
           std::all_of(text.begin() + long(i) + 2, text.begin() + long(i) + 6,
                       [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)); });
  };
  if (text.find("_x") == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() + 7);
  for (size_t i = 0; i < text.size(); ++i) {
    // The closing "_" of the escape is the text's own, added by the next line: "_x0041_" becomes
    // "_x005F_x0041_".
    if (startsEscape(i)) out += "_x005F";
    out += text[i];
  }
  return out;
}

}  // namespace

bool writeXlsx(const TSpreadsheetWorkbook &book, const std::string &fileName, std::string &error) {
  // Stands first so that it lasts until the function returns, and with it through workbook_close,
  // which also writes.
  TCNumericLocale numbersInC;
  std::string temp = tempNameBeside(fileName);
  if (temp.empty()) {
    error = "The file could not be created: " + fileName;
    return false;
  }
  lxw_workbook_options opts{};
  // In this mode a row is written out once a later one begins, so sheet.rows() has to give the
  // rows in rising order; going back to an earlier row is an error.
  opts.constant_memory = 1;  // rows are written in order; the memory stays small
  opts.tmpdir = nullptr;
  opts.use_zip64 = 0;
  lxw_workbook *wb = workbook_new_opt(temp.c_str(), &opts);
  if (!wb) {
    error = "The workbook could not be created.";
    fsRemove(temp, nullptr);
    return false;
  }
  bool ok = true;
  for (size_t s = 0; s < book.sheets.size() && ok; ++s) {
    const TSpreadsheetSheet &sheet = *book.sheets[s];
    // For a null name the library picks one itself, such as "Sheet1".
    lxw_worksheet *ws = workbook_add_worksheet(wb, sheet.name.empty() ? nullptr : sheet.name.c_str());
    if (!ws) {
      error = "The sheet name \"" + sheet.name + "\" is not allowed in a workbook.";
      ok = false;
      break;
    }
    if (int32_t(s) == book.activeSheet) worksheet_activate(ws);
    for (const TSheetRow &row : sheet.rows()) {
      for (const TSheetCell &cell : row.cells) {
        lxw_error rc;
        double number;
        if (!cell.formula.empty()) {
          std::string f = cell.formula[0] == '=' ? cell.formula : "=" + cell.formula;
          // the computed value goes with the formula, so readers that do not
          // calculate still see it
          if (looksNumeric(cell.text, number))
            rc = worksheet_write_formula_num(ws, row.row, lxw_col_t(cell.col), f.c_str(), nullptr, number);
          else
            rc = worksheet_write_formula_str(ws, row.row, lxw_col_t(cell.col), f.c_str(), nullptr,
                                             escapeOoxmlText(cell.text).c_str());
        } else {
          // A cell without a formula is written as a string even if it looks like a number, so
          // "007" keeps its zeros.
          rc = worksheet_write_string(ws, row.row, lxw_col_t(cell.col), escapeOoxmlText(cell.text).c_str(), nullptr);
        }
        if (rc != LXW_NO_ERROR) {
          error = "The cell " + spreadsheetColumnName(cell.col) + std::to_string(row.row + 1) +
                  " could not be written: " + lxw_strerror(rc);
          ok = false;
          break;
        }
      }
      if (!ok) break;
    }
  }
  // Closing also frees the workbook, so it is done after a failed cell too. Its result counts only
  // if nothing failed before, which keeps the first message.
  lxw_error rc = workbook_close(wb);
  if (ok && rc != LXW_NO_ERROR) {
    error = std::string("The workbook could not be written: ") + lxw_strerror(rc);
    ok = false;
  }
  if (!ok) {
    // Up to here only the temporary file was written, so removing it leaves a file already at
    // fileName as it was.
    fsRemove(temp, nullptr);
    return false;
  }
  return commitTemp(temp, fileName, error);
}

}  // namespace spreadsheet_detail
