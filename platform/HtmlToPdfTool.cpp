#include "platform/HtmlToPdfTool.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdlib>
#include <cstring>

#include "platform/Files.h"
#include "platform/Process.h"

std::string htmlToPdfToolPath() {
  const char *override = std::getenv("VAULTRA_WKHTMLTOPDF");
  std::string name = override && *override ? override : "wkhtmltopdf";
  return findProgramInPath(name);
}

bool isHtmlToPdfToolInstalled() { return !htmlToPdfToolPath().empty(); }

std::vector<std::string> htmlToPdfToolArguments(const std::vector<std::string> &pages,
                                                const THtmlToPdfToolSettings &s) {
  std::vector<std::string> args = {
      "--quiet",
      "--disable-javascript",
      "--disable-local-file-access",
  };
  for (const std::string &folder : s.allowedFolders) {
    args.push_back("--allow");
    args.push_back(folder);
  }
  const std::vector<std::string> rest = {
      "--image-dpi", "300",
      "--image-quality", "90",
      "--orientation", s.landscape ? "Landscape" : "Portrait",
      "--margin-left", s.marginLeft + "mm",
      "--margin-right", s.marginRight + "mm",
      "--margin-top", s.marginTop + "mm",
      "--margin-bottom", s.marginBottom + "mm",
      "--header-font-size", "10",
      "--header-left", s.headerLeft,
      "--header-right", s.headerRight,
      "--header-spacing", s.headerSpacing,
      "--footer-right", s.footerRight,
      "--footer-spacing", s.footerSpacing,
  };
  args.insert(args.end(), rest.begin(), rest.end());
  for (const std::string &page : pages) {
    // A page path that starts with "-" would read as an option.
    args.push_back(!page.empty() && page[0] == '-' ? "./" + page : page);
  }
  args.push_back(!s.outFile.empty() && s.outFile[0] == '-' ? "./" + s.outFile : s.outFile);
  return args;
}

namespace {

// The PDF the command wrote into the temporary file: a regular file that is
// not empty and starts as a PDF does.
bool looksLikePdf(const std::string &file) {
  struct stat st {};
  if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 5) return false;
  const int fd = fsOpen(file, O_RDONLY, 0, nullptr);
  if (fd < 0) return false;
  char head[5] = {};
  const int64_t n = fsReadAll(fd, head, sizeof head, file, nullptr);
  fsClose(fd, file, nullptr);
  return n == 5 && std::memcmp(head, "%PDF-", 5) == 0;
}

}  // namespace

bool runHtmlToPdfTool(const std::vector<std::string> &pages, const THtmlToPdfToolSettings &settings) {
  const std::string tool = htmlToPdfToolPath();
  const std::string &target = settings.outFile;
  if (tool.empty() || pages.empty() || target.empty()) return false;
  // An existing target we may not write, or one marked read-only (no write
  // bit, which even a privileged user respects here), stays as it is; the
  // rename below would otherwise replace it regardless of its mode.
  struct stat old {};
  const bool hadOld = stat(target.c_str(), &old) == 0;
  if (hadOld && (!S_ISREG(old.st_mode) || (old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
                 access(target.c_str(), W_OK) != 0))
    return false;

  // The command writes a fresh file beside the target; only a whole PDF
  // replaces the target, so a failed or silent run leaves the old file.
  const std::string folder = fsFolderOf(target);
  const size_t slash = target.find_last_of('/');
  std::string temp = (folder == "/" ? std::string("/") : folder + "/") + ".~" +
                     target.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX.pdf";
  const int fd = mkostemps(temp.data(), 4, O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);

  THtmlToPdfToolSettings run = settings;
  run.outFile = temp;
  const TProcessResult started = startProcess(tool, htmlToPdfToolArguments(pages, run), std::string(), kNoWait);
  const TProcessResult result = started.started
                                    ? waitForProcessPumping(started.pid, run.timeoutMs > 0 ? run.timeoutMs : 120000,
                                                            run.pump)
                                    : started;
  bool ok = result.started && !result.timedOut;
  // 1 is also what it answers when a resource of the page failed to load
  // (a missing picture); the PDF is made all the same.
  if (ok && (!result.exited || (result.exitCode != 0 && result.exitCode != 1))) ok = false;
  ok = ok && looksLikePdf(temp);
  if (ok) {
    const int tfd = fsOpen(temp, O_RDONLY, 0, nullptr);
    ok = tfd >= 0 && fsFsync(tfd, temp, nullptr);
    if (tfd >= 0) fsClose(tfd, temp, nullptr);
  }
  if (ok && hadOld) chmod(temp.c_str(), old.st_mode & 07777);
  ok = ok && fsRename(temp, target, nullptr);
  if (!ok) {
    fsRemove(temp, nullptr);
    return false;
  }
  fsSyncFolder(folder, nullptr);
  return true;
}
