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
#include <functional>
#include <pugixml.hpp>
#include <sstream>

#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/spreadsheet/ZipPackage.h"

namespace fs = std::filesystem;

namespace {

const char *const wordNamespace = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const char *const mainPart = "word/document.xml";
// A template is a small file; these bounds keep a hostile one from making
// the program read or unpack gigabytes.
constexpr int64_t maxPackageBytes = 256ll << 20;
constexpr int64_t maxMainPartBytes = 128ll << 20;

char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

std::string folded(const std::string &text) {
  std::string out = text;
  for (char &c : out) c = foldAscii(c);
  return out;
}

bool readWholeFile(const std::string &fileName, std::string &bytes, std::string &error) {
  TFsStamp stamp;
  if (!fsGetStamp(fileName, stamp, true, nullptr) || stamp.isFolder) {
    error = "The Word file was not found: " + fileName;
    return false;
  }
  if (stamp.size > maxPackageBytes) {
    error = "The Word file is too large: " + fileName;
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
  if (n != stamp.size) {
    error = "The Word file cannot be read: " + fileName;
    return false;
  }
  return true;
}

// One piece of a paragraph's text: a w:t element and its text.
struct TSegment {
  pugi::xml_node node;
  std::string text;
  size_t start = 0;  // position in the paragraph's text
};

}  // namespace

struct TDocxDocument::Impl {
  std::string fileName;
  std::string error;
  std::string package;  // the .docx bytes as opened
  pugi::xml_document doc;
  std::string prefix = "w:";  // of the WordprocessingML namespace
  bool open = false;

  std::string name(const char *local) const { return prefix + local; }

  // Every paragraph of the main text in document order.
  std::vector<pugi::xml_node> paragraphs() const {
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
    const_cast<pugi::xml_document &>(doc).traverse(walker);
    return out;
  }

  // The text elements of a paragraph, leaving out those of paragraphs
  // nested in it (text boxes), which are paragraphs of their own.
  std::vector<TSegment> segments(pugi::xml_node paragraph) const {
    std::vector<TSegment> out;
    const std::string t = name("t"), p = name("p");
    size_t position = 0;
    std::function<void(pugi::xml_node)> walk = [&](pugi::xml_node node) {
      for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        if (p.compare(c.name()) == 0) continue;
        if (t.compare(c.name()) == 0) {
          TSegment s;
          s.node = c;
          s.text = c.text().get();
          s.start = position;
          position += s.text.size();
          out.push_back(std::move(s));
        } else {
          walk(c);
        }
      }
    };
    walk(paragraph);
    return out;
  }

  static std::string joined(const std::vector<TSegment> &segments) {
    std::string text;
    for (const TSegment &s : segments) text += s.text;
    return text;
  }

  void setText(pugi::xml_node t, const std::string &text) const {
    t.text().set(text.c_str());
    if (!t.attribute("xml:space")) t.append_attribute("xml:space") = "preserve";
  }

  // Replaces the text from position `at` (length n) of the paragraph's text
  // by the replacement, in the run where it starts; the replacement's line
  // breaks become line breaks of that run. Returns the replacement's length
  // in the paragraph's text.
  size_t replaceAt(pugi::xml_node paragraph, size_t at, size_t n, const std::string &replacement) {
    std::vector<TSegment> segs = segments(paragraph);
    size_t first = 0, last = 0;
    for (size_t i = 0; i < segs.size(); ++i) {
      if (segs[i].start <= at && at < segs[i].start + segs[i].text.size()) first = i;
      if (n > 0 && segs[i].start < at + n && at + n <= segs[i].start + segs[i].text.size()) last = i;
    }
    if (n == 0) last = first;
    const std::string head = segs[first].text.substr(0, at - segs[first].start);
    const std::string tail = segs[last].text.substr(at + n - segs[last].start);
    for (size_t i = first + 1; i < last; ++i) setText(segs[i].node, "");
    if (last != first) setText(segs[last].node, tail);

    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i <= replacement.size(); ++i) {
      if (i == replacement.size() || replacement[i] == '\r' || replacement[i] == '\n') {
        lines.push_back(replacement.substr(start, i - start));
        if (i + 1 < replacement.size() && replacement[i] == '\r' && replacement[i + 1] == '\n') ++i;
        start = i + 1;
      }
    }
    size_t length = 0;
    for (const std::string &l : lines) length += l.size();
    pugi::xml_node current = segs[first].node;
    setText(current, head + lines[0] + (lines.size() == 1 && last == first ? tail : std::string()));
    for (size_t k = 1; k < lines.size(); ++k) {
      pugi::xml_node br = current.parent().insert_child_after(name("br").c_str(), current);
      current = current.parent().insert_child_after(name("t").c_str(), br);
      const bool lastLine = k + 1 == lines.size();
      setText(current, lines[k] + (lastLine && last == first ? tail : std::string()));
    }
    return length;
  }

  std::string serialise() const {
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return out.str();
  }
};

TDocxDocument::TDocxDocument() : impl_(std::make_unique<Impl>()) {}
TDocxDocument::~TDocxDocument() = default;

bool TDocxDocument::open(const std::string &fileName) {
  close();
  impl_->fileName = fileName;
  if (!readWholeFile(fileName, impl_->package, impl_->error)) return false;
  spreadsheet_detail::TZipReader reader;
  TSpreadsheetReadOptions limits;
  limits.maxPartBytes = maxMainPartBytes;
  limits.maxTotalBytes = maxMainPartBytes;
  std::string ignored, xml;
  if (!reader.open(impl_->package, limits, ignored) || !reader.read(mainPart, xml, ignored)) {
    impl_->error = "The file is not a Word document (.docx) that can be read: " + fileName;
    return false;
  }
  pugi::xml_parse_result result = impl_->doc.load_buffer(
      xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_declaration,
      pugi::encoding_utf8);
  if (!result) {
    impl_->error = std::string("The Word document is damaged (") + result.description() + "): " + fileName;
    return false;
  }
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
  impl_->open = false;
}

bool TDocxDocument::isOpen() const { return impl_->open; }
const std::string &TDocxDocument::fileName() const { return impl_->fileName; }
const std::string &TDocxDocument::error() const { return impl_->error; }

bool TDocxDocument::find(const std::string &text) const {
  if (!impl_->open || text.empty()) return false;
  const std::string search = folded(text);
  for (pugi::xml_node p : impl_->paragraphs())
    if (folded(Impl::joined(impl_->segments(p))).find(search) != std::string::npos) return true;
  return false;
}

int32_t TDocxDocument::replaceAll(const std::string &search, const std::string &replacement) {
  if (!impl_->open || search.empty()) return 0;
  const std::string wanted = folded(search);
  int32_t count = 0;
  for (pugi::xml_node p : impl_->paragraphs()) {
    size_t from = 0;
    while (true) {
      const std::string text = folded(Impl::joined(impl_->segments(p)));
      const size_t at = text.find(wanted, from);
      if (at == std::string::npos) break;
      from = at + impl_->replaceAt(p, at, wanted.size(), replacement);
      ++count;
    }
  }
  return count;
}

bool TDocxDocument::insertTableAt(const std::string &search, const TDocxTable &table) {
  if (!impl_->open || search.empty()) return false;
  size_t columns = 0;
  for (const auto &row : table) columns = std::max(columns, row.size());
  if (table.empty() || columns == 0) return false;
  const std::string wanted = folded(search);
  pugi::xml_node paragraph;
  for (pugi::xml_node p : impl_->paragraphs()) {
    const size_t at = folded(Impl::joined(impl_->segments(p))).find(wanted);
    if (at == std::string::npos) continue;
    impl_->replaceAt(p, at, wanted.size(), "");
    paragraph = p;
    break;
  }
  if (!paragraph) return false;
  const Impl &w = *impl_;
  auto element = [&](pugi::xml_node parent, const char *local) { return parent.append_child(w.name(local).c_str()); };
  auto attribute = [&](pugi::xml_node node, const char *local, const std::string &value) {
    node.append_attribute(w.name(local).c_str()) = value.c_str();
  };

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
  for (int64_t v : widths) attribute(element(grid, "gridCol"), "w", std::to_string(total > pageText ? v * pageText / total : v));
  for (const auto &row : table) {
    pugi::xml_node tr = element(tbl, "tr");
    for (size_t c = 0; c < columns; ++c) {
      const TDocxCell cell = c < row.size() ? row[c] : TDocxCell();
      pugi::xml_node tc = element(tr, "tc");
      pugi::xml_node tcW = element(element(tc, "tcPr"), "tcW");
      attribute(tcW, "w", "0");
      attribute(tcW, "type", "auto");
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
  const std::string folder = fsFolderOf(fileName);
  const size_t slash = fileName.find_last_of('/');
  std::string temp = (folder == "/" ? std::string("/") : folder + "/") + ".~" +
                     fileName.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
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
      const std::string xml = impl_->serialise();
      const zip_int64_t index = zip_name_locate(zip, mainPart, ZIP_FL_NOCASE);
      // The buffer is copied, so it outlives nothing here.
      zip_source_t *source = zip_source_buffer(zip, xml.data(), xml.size(), 0);
      ok = index >= 0 && source && zip_file_replace(zip, zip_uint64_t(index), source, ZIP_FL_ENC_UTF_8) == 0;
      if (!ok && source) zip_source_free(source);
      if (ok) {
        ok = zip_close(zip) == 0;
        if (!ok) zip_discard(zip);
      } else {
        zip_discard(zip);
      }
    }
  }
  if (ok) {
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
  if (override && *override) return findProgramInPath(override);
  std::string found = findProgramInPath("soffice");
  if (found.empty()) found = findProgramInPath("libreoffice");
  return found;
}

bool isOfficeConverterInstalled() { return !officeConverterPath().empty(); }

std::string convertWithOffice(const TOfficeConversion &job, std::string &error) {
  error.clear();
  const std::string program = officeConverterPath();
  if (program.empty()) {
    error = "LibreOffice (soffice) is not installed.";
    return std::string();
  }
  std::string work = job.workFolder;
  while (work.size() > 1 && work.back() == '/') work.pop_back();
  std::string outFolder = work + "/office-XXXXXX";
  if (!mkdtemp(outFolder.data())) {
    error = "No folder for the conversion in " + work;
    return std::string();
  }
  const std::string profile = work + "/office-profile";
  std::error_code ec;
  fs::create_directories(profile, ec);
  std::string source = job.sourceFile;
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
    error = "LibreOffice could not be started: " + program;
    return std::string();
  }
  const TProcessResult ended = waitForProcessPumping(started.pid, job.timeoutMs, job.pump);
  if (ended.timedOut) {
    error = "LibreOffice did not finish the conversion in time.";
    return std::string();
  }
  // soffice answers 0 also when it converted nothing: only the file counts.
  const std::string produced = outFolder + "/" + fs::path(job.sourceFile).stem().string() + "." + job.format;
  struct stat st {};
  if (stat(produced.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    error = "LibreOffice did not convert the file: " + job.sourceFile;
    return std::string();
  }
  return produced;
}
