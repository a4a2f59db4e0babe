#include "platform/spreadsheet/SheetCommon.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

bool TReadBudget::take(int64_t cellCount, int64_t bytes, std::string &error) {
  cells += cellCount;
  textBytes += bytes;
  if (cells > options.maxCells) {
    error = "The spreadsheet file holds more cells than can be read (" + std::to_string(options.maxCells) + ").";
    return false;
  }
  if (textBytes > options.maxTextBytes) {
    error = "The spreadsheet file is refused: its cells would hold more than " +
            std::to_string(options.maxTextBytes) + " bytes of text.";
    return false;
  }
  return true;
}

// Serial day number of an ISO date-time text ("2024-03-05T10:20:30").
bool isoToSerial(const std::string &text, double &serial) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double s = 0;
  int n = std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%lf", &y, &mo, &d, &h, &mi, &s);
  if (n < 3) {
    n = std::sscanf(text.c_str(), "%d:%d:%lf", &h, &mi, &s);
    if (n < 2) return false;
    serial = (h * 3600.0 + mi * 60.0 + s) / 86400.0;
    return true;
  }
  TDateTime date;
  if (!tryEncodeDate(y, mo, d, date)) return false;
  serial = date + (h * 3600.0 + mi * 60.0 + s) / 86400.0;
  return true;
}

bool parseDouble(const char *text, double &value) {
  if (!text || !*text) return false;
  char *end = nullptr;
  value = std::strtod(text, &end);
  while (end && (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n')) ++end;
  return end && *end == 0;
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
