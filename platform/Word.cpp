/*
 * Opens a .docx package, finds and replaces text in its main part, puts tables into it and writes
 * the result; a second group of functions lets LibreOffice convert documents. The package bytes
 * and the parsed XML tree are held side by side: edits change only the tree, and saving puts the
 * serialised tree into a copy of the bytes. Searches and edits take one paragraph at a time and
 * join its text elements, since a word may be spread over several. Without a successful open, the
 * searching, editing and saving calls do nothing and give false, 0 or an empty text.
 */
#include "platform/Word.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <pugixml.hpp>
#include <sstream>

#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/spreadsheet/ZipPackage.h"

namespace fs = std::filesystem;

namespace {

const char *const wordNamespace = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
// Both reading and saving look for the main text under this entry name, so a package that keeps it
// elsewhere is not opened.
const char *const mainPart = "word/document.xml";
// A template is a small file; these bounds keep a hostile one from making
// the program read or unpack gigabytes.
constexpr int64_t maxPackageBytes = TDocxDocument::maxPackageBytes;
constexpr int64_t maxMainPartBytes = TDocxDocument::maxMainPartBytes;

// Folds A to Z only and leaves every other byte alone. The length never changes, so a position
// found in folded UTF-8 text is also valid in the original; letters such as umlauts match only in
// the same case.
char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

std::string folded(const std::string &text) {
  std::string out = text;
  for (char &c : out) c = foldAscii(c);
  return out;
}

// The fault starts as rfUnreadable and is cleared only at the end, so an early return needs to set
// it only where the reason is another one. The size is checked before the buffer is allocated.
bool readWholeFile(const std::string &fileName, std::string &bytes, std::string &error, TSpreadsheetFault &fault) {
  fault = rfUnreadable;
  TFsStamp stamp;
  if (!fsGetStamp(fileName, stamp, true, nullptr) || stamp.isFolder) {
    error = "The Word file was not found: " + fileName;
    return false;
  }
  if (stamp.size > maxPackageBytes) {
    error = "The Word file is too large: " + fileName;
    fault = rfFileTooLarge;
    return false;
  }
  const int fd = fsOpen(fileName, O_RDONLY, 0, nullptr);
  if (fd < 0) {
    error = "The Word file cannot be opened: " + fileName;
    return false;
  }
  bytes.resize(size_t(stamp.size));
  const int64_t n = fsReadAll(fd, bytes.data(), bytes.size(), fileName, nullptr);
  fsClose(fd, fileName, nullptr);
  // A file that shrank between the stamp and the read gives fewer bytes than expected and counts
  // as unreadable, not as a shorter document.
  if (n != stamp.size) {
    error = "The Word file cannot be read: " + fileName;
    return false;
  }
  fault = rfNone;
  return true;
}

// One piece of a paragraph's text: a w:t element and its text.
struct TSegment {
  pugi::xml_node node;
  std::string text;
  size_t start = 0;  // position in the paragraph's text
};

}  // namespace

// The state behind one document. The package stays as it was opened, even after edits and saves,
// because each save starts from it again; the tree alone carries the changes.
struct TDocxDocument::Impl {
  std::string fileName;
  std::string error;
  TSpreadsheetFault fault = rfNone;
  int64_t faultLimit = 0;
  std::string package;  // the .docx bytes as opened
  pugi::xml_document doc;
  // Stored with its colon, or empty when the namespace is the default one, so that name() can
  // simply put it before a local name.
  std::string prefix = "w:";  // of the WordprocessingML namespace
  bool open = false;

  std::string name(const char *local) const { return prefix + local; }

  // Every paragraph of the main text in document order.
  std::vector<pugi::xml_node> paragraphs() const {
    // The nodes are collected before a caller touches them, so callers can insert elements into
    // the tree while they go through the list.
    std::vector<pugi::xml_node> out;
    const std::string p = name("p");
    struct Walker : pugi::xml_tree_walker {
      const std::string *p;
      std::vector<pugi::xml_node> *out;
      bool for_each(pugi::xml_node &node) override {
        if (node.type() == pugi::node_element && p->compare(node.name()) == 0) out->push_back(node);
        return true;
      }
    } walker;
    walker.p = &p;
    walker.out = &out;
    // pugixml offers traverse only on a non-const node; the walker itself changes nothing.
    const_cast<pugi::xml_document &>(doc).traverse(walker);
    return out;
  }

  // The text elements of a paragraph, leaving out those of paragraphs
  // nested in it (text boxes), which are paragraphs of their own. The walk
  // goes by sibling and parent links, not by recursion: a template may
  // nest runs as deep as it likes.
  std::vector<TSegment> segments(pugi::xml_node paragraph) const {
    // Only text elements count, so a tab or break element between two of them leaves no trace:
    // "A", a tab and "B" are searched as "AB".
    std::vector<TSegment> out;
    const std::string t = name("t"), p = name("p");
    size_t position = 0;
    pugi::xml_node node = paragraph.first_child();
    while (node && node != paragraph) {
      bool descend = false;
      // A nested paragraph fails this test and is not descended into, so the walk steps over it
      // with everything inside.
      if (node.type() == pugi::node_element && p.compare(node.name()) != 0) {
        if (t.compare(node.name()) == 0) {
          TSegment s;
          s.node = node;
          s.text = node.text().get();
          s.start = position;
          position += s.text.size();
          out.push_back(std::move(s));
        } else {
          descend = bool(node.first_child());
        }
      }
      if (descend) {
        node = node.first_child();
        continue;
      }
      while (node != paragraph && !node.next_sibling()) node = node.parent();
      // The climb above stops either at a node with a following sibling or at the paragraph
      // itself; the latter ends the walk.
      if (node != paragraph) node = node.next_sibling();
    }
    return out;
  }

  static std::string joined(const std::vector<TSegment> &segments) {
    std::string text;
    for (const TSegment &s : segments) text += s.text;
    return text;
  }

  void setText(pugi::xml_node t, const std::string &text) const {
    t.text().set(text.c_str());
    // Splitting a text can leave a space at its start or end, as in "Dear ", which a word
    // processor may drop without this attribute.
    if (!t.attribute("xml:space")) t.append_attribute("xml:space") = "preserve";
  }

  // Replaces every occurrence of the (folded) search text in the paragraph
  // in one pass over its text; the number replaced. An occurrence may
  // span several runs: the replacement goes into the run where it starts,
  // after the text before it, the runs it covers lose the covered text, the
  // text after it stays where it was. The replacement's line breaks become
  // line breaks of the run it goes into. Occurrences are taken left to
  // right without overlap, so a replacement is never searched again.
  int32_t replaceInParagraph(pugi::xml_node paragraph, const std::string &wanted,
                             const std::vector<std::string> &lines, bool firstOnly = false) const {
    // Example: the elements "Dear {na" and "me}!" with "{name}" replaced by "Ann". The match
    // starts at 5 and ends at 11; the first element becomes "Dear Ann", and the second keeps only
    // what follows position 11, "!". The search text must not be empty, or the search below would
    // never advance, and lines needs at least one entry.
    const std::vector<TSegment> segs = segments(paragraph);
    std::string text;
    for (const TSegment &s : segs) text += s.text;
    for (char &c : text) c = foldAscii(c);
    std::vector<size_t> found;
    for (size_t at = text.find(wanted); at != std::string::npos; at = text.find(wanted, at + wanted.size())) {
      found.push_back(at);
      if (firstOnly) break;
    }
    if (found.empty()) return 0;
    // What each text element holds afterwards: its own text, then one more
    // text element after a line break per further entry.
    std::vector<std::vector<std::string>> pieces(segs.size());
    // Only elements that lose or receive text are rewritten; the others keep their nodes exactly
    // as they are.
    std::vector<bool> touched(segs.size(), false);
    for (size_t i = 0; i < segs.size(); ++i) pieces[i].emplace_back();
    size_t seg = 0, position = 0;
    // Copies the paragraph's text up to `end` into the elements it came from.
    auto keep = [&](size_t end) {
      while (position < end) {
        while (segs[seg].start + segs[seg].text.size() <= position) ++seg;
        const size_t stop = std::min(end, segs[seg].start + segs[seg].text.size());
        // Text goes to the last piece, so what follows a replacement of several lines lands after
        // its last line break. The original text is copied, not the folded one, which keeps its
        // case.
        pieces[seg].back().append(segs[seg].text, position - segs[seg].start, stop - position);
        position = stop;
      }
    };
    for (size_t at : found) {
      keep(at);
      while (segs[seg].start + segs[seg].text.size() <= at) ++seg;
      const size_t first = seg;
      pieces[first].back() += lines[0];
      for (size_t k = 1; k < lines.size(); ++k) pieces[first].push_back(lines[k]);
      const size_t end = at + wanted.size();
      while (segs[seg].start + segs[seg].text.size() < end) touched[seg++] = true;
      // The strict comparison above leaves seg on the element holding the last matched character,
      // even when the match ends exactly there; the rest of that element is still to be copied.
      touched[seg] = true;
      position = end;
    }
    keep(text.size());
    for (size_t i = 0; i < segs.size(); ++i) {
      if (!touched[i]) continue;
      pugi::xml_node current = segs[i].node;
      setText(current, pieces[i][0]);
      for (size_t k = 1; k < pieces[i].size(); ++k) {
        // Each break and text element goes directly after the previous one inside the same run, so
        // the added lines keep the run's formatting and come before whatever followed in it.
        pugi::xml_node br = current.parent().insert_child_after(name("br").c_str(), current);
        current = current.parent().insert_child_after(name("t").c_str(), br);
        setText(current, pieces[i][k]);
      }
    }
    return int32_t(found.size());
  }

  // The replacement's lines: split at CR LF, CR and LF.
  static std::vector<std::string> replacementLines(const std::string &replacement) {
    // The result has at least one entry, since the end of the text also closes a line: "" gives
    // one empty line, "a\r\nb" gives "a" and "b", and "a\n" gives "a" and an empty line.
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i <= replacement.size(); ++i) {
      if (i == replacement.size() || replacement[i] == '\r' || replacement[i] == '\n') {
        lines.push_back(replacement.substr(start, i - start));
        if (i + 1 < replacement.size() && replacement[i] == '\r' && replacement[i + 1] == '\n') ++i;
        start = i + 1;
      }
    }
    return lines;
  }

  std::string serialise() const {
    std::ostringstream out;
    // Raw output adds no indentation or line breaks of its own, which would become extra white
    // space in the document.
    doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return out.str();
  }
};

TDocxDocument::TDocxDocument() : impl_(std::make_unique<Impl>()) {}
TDocxDocument::~TDocxDocument() = default;

bool TDocxDocument::open(const std::string &fileName) {
  // The previous document is dropped first, so after a failed open none is open. The open flag is
  // set only at the very end.
  close();
  impl_->fileName = fileName;
  if (!readWholeFile(fileName, impl_->package, impl_->error, impl_->fault)) {
    impl_->faultLimit = impl_->fault == rfFileTooLarge ? maxPackageBytes : 0;
    return false;
  }
  spreadsheet_detail::TZipReader reader;
  TSpreadsheetReadOptions limits;
  // Only the main part is unpacked here, so the limit for one part serves as the limit for the
  // total too.
  limits.maxPartBytes = maxMainPartBytes;
  limits.maxTotalBytes = maxMainPartBytes;
  std::string detail, xml;
  if (!reader.open(impl_->package, limits, detail) || !reader.read(mainPart, xml, detail)) {
    // A reader that fails without naming a fault leaves the file simply not readable as a Word
    // document, which is reported as damaged.
    impl_->fault = reader.fault() == rfNone ? rfDamaged : reader.fault();
    impl_->faultLimit = reader.faultLimit();
    impl_->error = (impl_->fault == rfDamaged ? "The file is not a Word document (.docx) that can be read: "
                                              : "The Word document is refused (" + detail + "): ") +
                   fileName;
    return false;
  }
  // White-space-only text is kept because a text element may hold just the space between two
  // words. The XML declaration is kept so that saving writes it back.
  pugi::xml_parse_result result = impl_->doc.load_buffer(
      xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_declaration,
      pugi::encoding_utf8);
  if (!result) {
    impl_->fault = rfDamaged;
    impl_->error = std::string("The Word document is damaged (") + result.description() + "): " + fileName;
    return false;
  }
  // Reset here because close() leaves the prefix of the previous document. A root with xmlns:ns0
  // bound to the namespace gives "ns0:", a default xmlns gives an empty prefix.
  impl_->prefix = "w:";
  for (pugi::xml_attribute a : impl_->doc.document_element().attributes()) {
    if (std::strcmp(a.value(), wordNamespace) != 0) continue;
    const std::string attribute = a.name();
    if (attribute.rfind("xmlns:", 0) == 0) impl_->prefix = attribute.substr(6) + ":";
    else if (attribute == "xmlns") impl_->prefix.clear();
  }
  impl_->open = true;
  return true;
}

void TDocxDocument::close() {
  impl_->doc.reset();
  impl_->package.clear();
  impl_->error.clear();
  impl_->fault = rfNone;
  impl_->faultLimit = 0;
  impl_->open = false;
}

bool TDocxDocument::isOpen() const { return impl_->open; }
const std::string &TDocxDocument::fileName() const { return impl_->fileName; }
const std::string &TDocxDocument::error() const { return impl_->error; }
TSpreadsheetFault TDocxDocument::fault() const { return impl_->fault; }
int64_t TDocxDocument::faultLimit() const { return impl_->faultLimit; }

bool TDocxDocument::find(const std::string &text) const {
  // An empty text is never found, although a plain string search would find it everywhere. A text
  // that runs across two paragraphs is not found either.
  if (!impl_->open || text.empty()) return false;
  const std::string search = folded(text);
  for (pugi::xml_node p : impl_->paragraphs())
    if (folded(Impl::joined(impl_->segments(p))).find(search) != std::string::npos) return true;
  return false;
}

int32_t TDocxDocument::replaceAll(const std::string &search, const std::string &replacement) {
  // The check for an empty search text is needed: the search in replaceInParagraph moves on by its
  // length and would otherwise loop forever.
  if (!impl_->open || search.empty()) return 0;
  const std::string wanted = folded(search);
  const std::vector<std::string> lines = Impl::replacementLines(replacement);
  int32_t count = 0;
  for (pugi::xml_node p : impl_->paragraphs()) count += impl_->replaceInParagraph(p, wanted, lines);
  return count;
}

bool TDocxDocument::insertTableAt(const std::string &search, const TDocxTable &table) {
  if (!impl_->open || search.empty()) return false;
  // The table is checked before the document is touched, so an empty one does not cost the
  // document its placeholder.
  size_t columns = 0;
  for (const auto &row : table) columns = std::max(columns, row.size());
  if (table.empty() || columns == 0) return false;
  const std::string wanted = folded(search);
  pugi::xml_node paragraph;
  for (pugi::xml_node p : impl_->paragraphs()) {
    // Removes just the first occurrence; the paragraph stays, even if it is now empty, and the
    // table follows it.
    if (impl_->replaceInParagraph(p, wanted, {std::string()}, true) == 0) continue;
    paragraph = p;
    break;
  }
  if (!paragraph) return false;
  const Impl &w = *impl_;
  auto element = [&](pugi::xml_node parent, const char *local) { return parent.append_child(w.name(local).c_str()); };
  auto attribute = [&](pugi::xml_node node, const char *local, const std::string &value) {
    node.append_attribute(w.name(local).c_str()) = value.c_str();
  };

  // The children are appended in the order the format prescribes: table properties, grid, then
  // rows; within a cell, paragraph or run the properties likewise come first.
  pugi::xml_node tbl = paragraph.parent().insert_child_after(w.name("tbl").c_str(), paragraph);
  pugi::xml_node tblPr = element(tbl, "tblPr");
  pugi::xml_node width = element(tblPr, "tblW");
  attribute(width, "w", "0");
  attribute(width, "type", "auto");
  pugi::xml_node borders = element(tblPr, "tblBorders");
  for (const char *side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
    pugi::xml_node b = element(borders, side);
    attribute(b, "val", "single");
    attribute(b, "sz", "4");
    attribute(b, "space", "0");
    attribute(b, "color", "auto");
  }
  pugi::xml_node layout = element(tblPr, "tblLayout");
  attribute(layout, "type", "autofit");
  // Column widths from the longest text of each column, held to a page's
  // text width (twentieths of a point), so the table fits like Word's
  // "fit to content".
  std::vector<int64_t> widths(columns, 600);
  for (const auto &row : table)
    for (size_t c = 0; c < row.size(); ++c)
      widths[c] = std::max<int64_t>(widths[c], 400 + 110 * int64_t(row[c].text.size()));
  int64_t total = 0;
  for (int64_t v : widths) total += v;
  constexpr int64_t pageText = 9600;
  pugi::xml_node grid = element(tbl, "tblGrid");
  // Widths are scaled only when they exceed the page. Texts of 100 and 10 bytes give 11400 and
  // 1500, together 12900, and are reduced to 8483 and 1116; texts of 50 and 10 bytes give 5900 and
  // 1500 and stay so.
  for (int64_t v : widths) attribute(element(grid, "gridCol"), "w", std::to_string(total > pageText ? v * pageText / total : v));
  for (const auto &row : table) {
    pugi::xml_node tr = element(tbl, "tr");
    for (size_t c = 0; c < columns; ++c) {
      // Rows shorter than the widest are filled up with empty cells, so every row matches the
      // grid.
      const TDocxCell cell = c < row.size() ? row[c] : TDocxCell();
      pugi::xml_node tc = element(tr, "tc");
      pugi::xml_node tcW = element(element(tc, "tcPr"), "tcW");
      attribute(tcW, "w", "0");
      attribute(tcW, "type", "auto");
      // Made even for an empty text, since a cell without a paragraph is not valid in this format.
      pugi::xml_node p = element(tc, "p");
      if (cell.rightAlign) attribute(element(element(p, "pPr"), "jc"), "val", "right");
      if (cell.text.empty()) continue;
      pugi::xml_node r = element(p, "r");
      if (cell.bold) element(element(r, "rPr"), "b");
      w.setText(element(r, "t"), cell.text);
    }
  }
  // A cell must end with a paragraph: a table put into a cell gets one after it.
  if (w.name("tc").compare(tbl.parent().name()) == 0 && !tbl.next_sibling())
    tbl.parent().append_child(w.name("p").c_str());
  return true;
}

bool TDocxDocument::saveAs(const std::string &fileName) {
  if (!impl_->open) return false;
  impl_->error.clear();
  // The temporary file lies in the target's folder because a rename replaces a file in one step
  // only within one file system.
  const std::string folder = fsFolderOf(fileName);
  const size_t slash = fileName.find_last_of('/');
  std::string temp = (folder == "/" ? std::string("/") : folder + "/") + ".~" +
                     fileName.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
  // mkostemp writes the real name over the X characters, so temp names the created file from here
  // on.
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    impl_->error = "The file cannot be created: " + fileName;
    return false;
  }
  const bool written = fsWriteAll(fd, impl_->package.data(), impl_->package.size(), temp, nullptr);
  fsClose(fd, temp, nullptr);
  bool ok = written;
  if (ok) {
    int zerr = 0;
    zip_t *zip = zip_open(temp.c_str(), 0, &zerr);
    ok = zip != nullptr;
    if (ok) {
      // This string must outlive zip_close, which is when libzip reads the source and writes the
      // archive.
      const std::string xml = impl_->serialise();
      const zip_int64_t index = zip_name_locate(zip, mainPart, ZIP_FL_NOCASE);
      // The buffer is copied, so it outlives nothing here.
      zip_source_t *source = zip_source_buffer(zip, xml.data(), xml.size(), 0);
      ok = index >= 0 && source && zip_file_replace(zip, zip_uint64_t(index), source, ZIP_FL_ENC_UTF_8) == 0;
      // Once zip_file_replace succeeds the archive owns the source; only before that must it be
      // freed here.
      if (!ok && source) zip_source_free(source);
      if (ok) {
        ok = zip_close(zip) == 0;
        // A failed zip_close leaves the archive open, so it still has to be discarded.
        if (!ok) zip_discard(zip);
      } else {
        zip_discard(zip);
      }
    }
  }
  if (ok) {
    // The file is opened anew because zip_close may have put a new file under this name. Its
    // content is flushed before the rename, so that after a crash the target does not name an
    // incomplete file.
    const int tfd = fsOpen(temp, O_RDONLY, 0, nullptr);
    ok = tfd >= 0 && fsFsync(tfd, temp, nullptr);
    if (tfd >= 0) fsClose(tfd, temp, nullptr);
  }
  if (ok) ok = fsRename(temp, fileName, nullptr);
  if (!ok) {
    fsRemove(temp, nullptr);
    impl_->error = "The Word document could not be written: " + fileName;
    return false;
  }
  fsSyncFolder(folder, nullptr);
  return true;
}

std::string TDocxDocument::plainText() const {
  std::string out;
  if (!impl_->open) return out;
  for (pugi::xml_node p : impl_->paragraphs()) out += Impl::joined(impl_->segments(p)) + "\n";
  return out;
}

// ---- LibreOffice ----

namespace {

// A folder as a file URL, every byte outside the unreserved ones encoded.
std::string fileUrl(const std::string &folder) {
  static const char *hex = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : folder) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      url += char(c);
    } else {
      url += '%';
      url += hex[c >> 4];
      url += hex[c & 15];
    }
  }
  return url;
}

}  // namespace

std::string officeConverterPath() {
  const char *override = std::getenv("VAULTRA_SOFFICE");
  // A set variable decides alone: if its program is not found, the result is empty and the usual
  // names are not tried.
  if (override && *override) return findProgramInPath(override);
  std::string found = findProgramInPath("soffice");
  if (found.empty()) found = findProgramInPath("libreoffice");
  return found;
}

bool isOfficeConverterInstalled() { return !officeConverterPath().empty(); }

std::string convertWithOffice(const TOfficeConversion &job, std::string &error, TOfficeFault *fault) {
  error.clear();
  // Returns the empty path that means failure, so each step below can report and leave in one
  // statement. The fault pointer may be null.
  auto failed = [&](TOfficeFault kind, std::string text) {
    error = std::move(text);
    if (fault) *fault = kind;
    return std::string();
  };
  if (fault) *fault = ofNone;
  const std::string program = officeConverterPath();
  if (program.empty()) {
    return failed(ofNotInstalled, "LibreOffice (soffice) is not installed.");
  }
  std::string work = job.workFolder;
  while (work.size() > 1 && work.back() == '/') work.pop_back();
  // Each conversion gets a fresh folder, so a file found there afterwards cannot come from an
  // earlier run.
  std::string outFolder = work + "/office-XXXXXX";
  if (!mkdtemp(outFolder.data())) {
    return failed(ofNoWorkFolder, "No folder for the conversion in " + work);
  }
  // A profile of its own keeps the conversion apart from a LibreOffice the person has open, which
  // would otherwise take over the request.
  const std::string profile = work + "/office-profile";
  std::error_code ec;
  fs::create_directories(profile, ec);
  std::string source = job.sourceFile;
  // A name such as "-x.docx" would be read as an option; "./-x.docx" is the same file.
  if (!source.empty() && source[0] == '-') source = "./" + source;
  const std::vector<std::string> args = {"-env:UserInstallation=" + fileUrl(profile),
                                         "--headless",
                                         "--norestore",
                                         "--nolockcheck",
                                         "--convert-to",
                                         job.format,
                                         "--outdir",
                                         outFolder,
                                         source};
  TProcessResult started = startProcess(program, args, outFolder, kNoWait);
  if (!started.started) {
    return failed(ofNotStarted, "LibreOffice could not be started: " + program);
  }
  const TProcessResult ended = waitForProcessPumping(started.pid, job.timeoutMs, job.pump);
  if (ended.timedOut) {
    return failed(ofTimedOut, "LibreOffice did not finish the conversion in time.");
  }
  // soffice answers 0 also when it converted nothing: only the file counts.
  const std::string produced = outFolder + "/" + fs::path(job.sourceFile).stem().string() + "." + job.format;
  struct stat st {};
  if (stat(produced.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    return failed(ofNotConverted, "LibreOffice did not convert the file: " + job.sourceFile);
  }
  return produced;
}
