#pragma once
// Reading the zip packages of xlsx and ods from memory, and the XML helpers
// their readers share.

#include <zip.h>

#include <pugixml.hpp>
#include <string>
#include <unordered_map>

#include "platform/Spreadsheet.h"
#include "platform/spreadsheet/SheetCommon.h"

namespace spreadsheet_detail {

// A zip read from memory. Parts are looked up by their normalised name
// (case-insensitive, as package part names are). Entries whose names could
// point outside a folder (".." segments, a leading "/" or a drive) are never
// offered: nothing of this class writes files, and such names have no place
// in a spreadsheet package.
class TZipReader {
 public:
  ~TZipReader() {
    if (zip_) zip_discard(zip_);
  }

  bool open(const std::string &bytes, const TSpreadsheetReadOptions &options, std::string &error) {
    options_ = &options;
    zip_error_t zerr;
    zip_error_init(&zerr);
    zip_source_t *source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zerr);
    if (!source) {
      error = "The spreadsheet file could not be opened as a zip container.";
      zip_error_fini(&zerr);
      return false;
    }
    zip_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zerr);
    if (!zip_) {
      zip_ = zip_open_from_source(source, ZIP_RDONLY, &zerr);
    }
    if (!zip_) {
      zip_source_free(source);
      error = std::string("The spreadsheet file is damaged or truncated (zip: ") + zip_error_strerror(&zerr) + ").";
      zip_error_fini(&zerr);
      return false;
    }
    zip_error_fini(&zerr);
    zip_int64_t count = zip_get_num_entries(zip_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      const char *name = zip_get_name(zip_, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
      if (!name) continue;
      std::string n = name;
      if (!safeName(n)) continue;
      index_.emplace(lowerAscii(n), zip_uint64_t(i));
    }
    return true;
  }

  static bool safeName(const std::string &name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    if (name.size() >= 2 && name[1] == ':') return false;
    size_t start = 0;
    while (start <= name.size()) {
      size_t end = name.find_first_of("/\\", start);
      if (end == std::string::npos) end = name.size();
      if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
      start = end + 1;
    }
    return true;
  }

  bool has(const std::string &name) const { return index_.count(lowerAscii(name)) > 0; }

  // Why the last read was refused: rfNone, rfPassword, rfPartTooLarge
  // (faultLimit the part limit), rfTooMuchText (the text limit).
  TSpreadsheetFault fault() const { return fault_; }
  int64_t faultLimit() const { return faultLimit_; }

  // Reads one part. False with a message when it is missing (only when
  // required), damaged, encrypted or too big.
  bool read(const std::string &name, std::string &out, std::string &error, bool required = true) {
    out.clear();
    auto it = index_.find(lowerAscii(name));
    if (it != index_.end()) {
      zip_stat_t st;
      zip_stat_init(&st);
      if (zip_stat_index(zip_, it->second, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
          int64_t(st.size) >= 0 && int64_t(st.size) <= options_->maxPartBytes &&
          totalRead_ + int64_t(st.size) <= options_->maxTotalBytes)
        out.reserve(size_t(st.size));
    }
    const bool ok = readChunks(name, [&out](const char *data, size_t size) {
      out.append(data, size);
      return true;
    }, error, required);
    if (!ok) out.clear();
    return ok;
  }

  // The same, giving the unpacked bytes piece by piece to `sink` as they
  // come, with the same checks, so a large part never has to be held whole.
  // When `sink` gives false, reading stops and gives false without a
  // message.
  template <class Sink>
  bool readChunks(const std::string &name, Sink &&sink, std::string &error, bool required = true) {
    auto it = index_.find(lowerAscii(name));
    if (it == index_.end()) {
      if (required) error = "The spreadsheet file is damaged: its part " + name + " is missing.";
      return false;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip_, it->second, 0, &st) != 0) {
      error = "The spreadsheet file is damaged: its part " + name + " cannot be read.";
      return false;
    }
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
      error = "The spreadsheet file is password-protected and cannot be read.";
      fault_ = rfPassword;
      return false;
    }
    int64_t limit = options_->maxPartBytes;
    if ((st.valid & ZIP_STAT_SIZE) && (int64_t(st.size) > limit || int64_t(st.size) < 0 ||
                                       totalRead_ + int64_t(st.size) > options_->maxTotalBytes)) {
      error = bombMessage(name, int64_t(st.size));
      return false;
    }
    // Every part read here is XML: what stands outside its tags is the
    // text the cells will hold (and a little white space), so more of it
    // than the text limit can never be read; stop there while unpacking.
    bool inTag = false;
    int64_t characterData = 0;
    int64_t unpacked = 0;
    zip_file_t *file = zip_fopen_index(zip_, it->second, 0);
    if (!file) {
      zip_error_t *ze = zip_get_error(zip_);
      if (zip_error_code_zip(ze) == ZIP_ER_NOPASSWD || zip_error_code_zip(ze) == ZIP_ER_WRONGPASSWD) {
        error = "The spreadsheet file is password-protected and cannot be read.";
        fault_ = rfPassword;
      } else
        error = "The spreadsheet file is damaged: its part " + name + " cannot be unpacked (" + zip_error_strerror(ze) + ").";
      return false;
    }
    char buffer[65536];
    for (;;) {
      zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
      if (n < 0) {
        error = "The spreadsheet file is damaged or truncated: its part " + name + " cannot be unpacked (" +
                zip_error_strerror(zip_file_get_error(file)) + ").";
        zip_fclose(file);
        return false;
      }
      if (n == 0) break;
      for (zip_int64_t i = 0; i < n; ++i) {
        const char c = buffer[i];
        if (inTag) inTag = c != '>';
        else if (c == '<') inTag = true;
        else ++characterData;
      }
      if (characterData > options_->maxTextBytes) {
        zip_fclose(file);
        error = "The spreadsheet file is refused: its part " + name + " holds more than " +
                std::to_string(options_->maxTextBytes) + " bytes of text.";
        fault_ = rfTooMuchText;
        faultLimit_ = options_->maxTextBytes;
        return false;
      }
      unpacked += n;
      // The declared size may lie: count what really comes out.
      if (unpacked > limit || totalRead_ + unpacked > options_->maxTotalBytes) {
        zip_fclose(file);
        error = bombMessage(name, -1);
        return false;
      }
      if (!sink(static_cast<const char *>(buffer), size_t(n))) {
        zip_fclose(file);
        return false;
      }
    }
    zip_fclose(file);
    totalRead_ += unpacked;
    return true;
  }

  // What the reader has counted and refused so far, to go back to when a
  // part read piece by piece is read once more another way.
  struct TMark {
    int64_t totalRead;
    TSpreadsheetFault fault;
    int64_t faultLimit;
  };
  TMark mark() const { return {totalRead_, fault_, faultLimit_}; }
  void restore(const TMark &m) {
    totalRead_ = m.totalRead;
    fault_ = m.fault;
    faultLimit_ = m.faultLimit;
  }

 private:
  std::string bombMessage(const std::string &name, int64_t declared) {
    fault_ = rfPartTooLarge;
    faultLimit_ = options_->maxPartBytes;
    std::string s = "The spreadsheet file is refused: its part " + name + " would unpack to ";
    s += declared >= 0 ? std::to_string(declared) + " bytes" : "more";
    s += " than the limit of " + std::to_string(options_->maxPartBytes) + " bytes for one part (" +
         std::to_string(options_->maxTotalBytes) + " bytes for the whole file).";
    return s;
  }

  zip_t *zip_ = nullptr;
  std::unordered_map<std::string, zip_uint64_t> index_;
  const TSpreadsheetReadOptions *options_ = nullptr;
  int64_t totalRead_ = 0;
  TSpreadsheetFault fault_ = rfNone;
  int64_t faultLimit_ = 0;
};

// Resolves a relationship target against the folder of its source part.
// False when the target leaves the package.
bool resolvePartName(const std::string &baseFolder, const std::string &target, std::string &out);
// A name without its namespace prefix.
const char *localName(const char *name);
// `extraOptions`: pugixml parse flags added to the usual ones.
bool parseXml(pugi::xml_document &doc, const std::string &text, const std::string &part, std::string &error,
              unsigned extraOptions = 0);
// The first child element with this local name.
pugi::xml_node child(pugi::xml_node node, const char *name);
// An attribute by its local name; '' when absent.
const char *attr(pugi::xml_node node, const char *name);

}  // namespace spreadsheet_detail
