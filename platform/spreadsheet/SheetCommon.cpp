#include "platform/spreadsheet/SheetCommon.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/Files.h"
#include "platform/RtlDate.h"

namespace spreadsheet_detail {

std::string lowerAscii(std::string s) {
  for (char &c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string formatDouble(double value, std::chars_format format, int precision) {
  char buffer[400];  // "%.15f" of the largest double has 325 characters
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
  if (result.ec != std::errc()) return std::string();
  return std::string(buffer, result.ptr);
}

namespace {
// from_chars leaves the value alone when it is out of range; strtod gives
// infinity for too large and 0 for too small a number.
double outOfRangeValue(const char *begin, const char *end) {
  const char *e = std::find_if(begin, end, [](char c) { return c == 'e' || c == 'E'; });
  return (e + 1 < end && e[1] == '-') ? 0.0 : HUGE_VAL;
}
}  // namespace

int scanNumbers(std::string_view text, std::string_view pattern, double *out, int maxOut) {
  const char *p = text.data(), *end = text.data() + text.size();
  int count = 0;
  for (char want : pattern) {
    if (want != 'i' && want != 'r') {
      if (p == end || *p != want) break;
      ++p;
      continue;
    }
    if (count >= maxOut) break;
    while (p != end && std::isspace(static_cast<unsigned char>(*p))) ++p;
    // a sign as sscanf takes it; from_chars knows only "-"
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
      negative = *p == '-';
      ++p;
    }
    double value = 0;
    if (want == 'i') {
      int64_t whole = 0;
      auto r = std::from_chars(p, end, whole);
      // an integer beyond 64 bits is no date part: the text does not match
      if (r.ec != std::errc() || whole < 0) break;
      value = double(whole);
      p = r.ptr;
    } else {
      if (p != end && *p == '-') break;
      auto r = std::from_chars(p, end, value, std::chars_format::general);
      if (r.ec != std::errc() && r.ec != std::errc::result_out_of_range) break;
      if (r.ec == std::errc::result_out_of_range) value = outOfRangeValue(p, r.ptr);
      p = r.ptr;
    }
    out[count++] = negative ? -value : value;
  }
  return count;
}

// Serial day number of an ISO date-time text ("2024-03-05T10:20:30").
bool isoToSerial(const std::string &text, double &serial) {
  double v[6] = {0, 0, 0, 0, 0, 0};
  int n = scanNumbers(text, "i-i-iTi:i:r", v, 6);
  if (n < 3) {
    n = scanNumbers(text, "i:i:r", v, 3);
    if (n < 2) return false;
    if (n < 3) v[2] = 0;
    serial = (v[0] * 3600.0 + v[1] * 60.0 + v[2]) / 86400.0;
    return std::isfinite(serial);
  }
  // years, months and days out of range are no date (tryEncodeDate checks)
  if (std::fabs(v[0]) > 1e6 || std::fabs(v[1]) > 1e6 || std::fabs(v[2]) > 1e6) return false;
  TDateTime date;
  if (!tryEncodeDate(int(v[0]), int(v[1]), int(v[2]), date)) return false;
  serial = date + (v[3] * 3600.0 + v[4] * 60.0 + v[5]) / 86400.0;
  return std::isfinite(serial);
}

bool parseDouble(const char *text, double &value) {
  if (!text) return false;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  const char *p = text;
  while (blank(*p)) ++p;
  const char *end = p + std::strlen(p);
  while (end > p && blank(end[-1])) --end;
  if (p == end) return false;
  bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  if (p == end || *p == '-' || *p == '+') return false;
  auto r = std::from_chars(p, end, value, std::chars_format::general);
  if (r.ptr != end || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)) return false;
  if (r.ec == std::errc::result_out_of_range) value = outOfRangeValue(p, end);
  if (negative) value = -value;
  return true;
}

// Empties the cells a merged range covers; its first cell keeps its text.
// Only the rows and columns of the range are looked at, so sheets with many
// merged ranges read quickly.
void clearMergedRange(TSpreadsheetSheet &sheet, uint32_t r1, uint32_t r2, uint32_t c1, uint32_t c2) {
  std::vector<std::pair<uint32_t, uint32_t>> covered;
  const auto &rows = sheet.rows();
  auto it = std::lower_bound(rows.begin(), rows.end(), r1, [](const TSheetRow &r, uint32_t v) { return r.row < v; });
  for (; it != rows.end() && it->row <= r2; ++it) {
    auto c = std::lower_bound(it->cells.begin(), it->cells.end(), c1,
                              [](const TSheetCell &x, uint32_t v) { return x.col < v; });
    for (; c != it->cells.end() && c->col <= c2; ++c)
      if (!(it->row == r1 && c->col == c1)) covered.emplace_back(it->row, c->col);
  }
  for (const auto &[r, c] : covered) sheet.removeCell(r, c);
}

bool looksNumeric(const std::string &text, double &value) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  return parseDouble(text.c_str(), value) && std::isfinite(value);
}

// Writing
// A temporary file beside the target, renamed over it once complete. The
// folder may be shared with other users, so the name is random and the file
// is created here exclusively: the writers that open it afterwards by name
// then open our own empty file, never a link or file somebody placed under a
// name they could foresee. '' when no such file can be made.
std::string tempNameBeside(const std::string &target) {
  const std::string folder = fsFolderOf(target);
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char bytes[12];
    if (::getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) return std::string();
    std::string name = folder + "/.~";
    for (unsigned char b : bytes) name += digits[b % 36];
    name += ".tmp";
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    if (errno != EEXIST) return std::string();
  }
  return std::string();
}

bool commitTemp(const std::string &temp, const std::string &target, std::string &error) {
  TFsError err;
  int fd = fsOpen(temp, O_RDONLY, 0, &err);
  if (fd < 0 || !fsFsync(fd, temp, &err)) {
    if (fd >= 0) fsClose(fd, temp, nullptr);
    fsRemove(temp, nullptr);
    error = "The file could not be written: " + err.text();
    return false;
  }
  fsClose(fd, temp, nullptr);
  // keep the mode an existing file had
  TFsStamp old;
  if (fsGetStamp(target, old, true, nullptr) && old.exists) ::chmod(temp.c_str(), old.mode & 07777);
  if (!fsRename(temp, target, &err)) {
    fsRemove(temp, nullptr);
    error = "The file could not be written: " + err.text();
    return false;
  }
  fsSyncFolder(fsFolderOf(target), nullptr);
  return true;
}

}  // namespace spreadsheet_detail
