#include "platform/HtmlToPdfTool.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/Process.h"

std::string htmlToPdfToolPath() {
  const char *override = std::getenv("VAULTRA_WKHTMLTOPDF");
  std::string name = override && *override ? override : "wkhtmltopdf";
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : std::string();
  const char *path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t colon = dirs.find(':', start);
    if (colon == std::string::npos) colon = dirs.size();
    std::string dir = dirs.substr(start, colon - start);
    if (!dir.empty()) {
      std::string candidate = dir + "/" + name;
      struct stat st {};
      if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    start = colon + 1;
  }
  return std::string();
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

bool runHtmlToPdfTool(const std::vector<std::string> &pages, const THtmlToPdfToolSettings &settings) {
  const std::string tool = htmlToPdfToolPath();
  if (tool.empty() || pages.empty() || settings.outFile.empty()) return false;
  TProcessResult result = startProcess(tool, htmlToPdfToolArguments(pages, settings), std::string(),
                                       settings.timeoutMs > 0 ? settings.timeoutMs : 120000);
  if (!result.started) return false;
  if (result.timedOut) {
    kill(result.pid, SIGKILL);
    int code = 0;
    waitForProcess(result.pid, 5000, code);
    return false;
  }
  // 1 is also what it answers when a resource of the page failed to load
  // (a missing picture); the PDF is made all the same.
  if (!result.exited || (result.exitCode != 0 && result.exitCode != 1)) return false;
  struct stat st {};
  return stat(settings.outFile.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}
