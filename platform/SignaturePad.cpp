/*
 * Finds an installed signing program through the registry, checks its file on disk and starts it;
 * separate helpers make the job text and search the running processes. A failed lookup, whether
 * for a missing key or a file that may not be run, ends as an empty string, and
 * startSignaturePadProgram answers that with false. Nothing is kept between calls, so each lookup
 * reads the registry and the file system again.
 */
#include "platform/SignaturePad.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/Process.h"
#include "platform/Registry.h"

namespace {

// A string value of the open key ('' when missing or of another type).
std::string stringValue(TRegistry &reg, const std::string &name) {
  TRegValue value;
  if (!reg.readValue(name, value)) return std::string();
  return value.type == rdString || value.type == rdExpandString ? value.data : std::string();
}

std::string readValueOfKey(const std::string &keyPath, const std::string &name) {
  TRegistry reg(rhLocalMachine);
  if (!reg.openKeyReadOnly(keyPath)) return std::string();
  return stringValue(reg, name);
}

// A program file that exists and may be run; '' otherwise. Paths stored by
// an installer may use either separator.
std::string runnable(std::string file) {
  for (char &c : file)
    if (c == '\\') c = '/';
  struct stat st {};
  // The test for a regular file is needed beside access, because a directory usually carries
  // execute permission too and would pass.
  if (file.empty() || stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(file.c_str(), X_OK) != 0)
    return std::string();
  return file;
}

std::string stepOverProgram() {
  TRegistry reg(rhLocalMachine);
  // The word is the outer loop, so an eSignatureOffice key under either base is preferred to an
  // eSignatureSuite key. The first match ends the search, whatever runnable then says of its path.
  for (const char *word : {"eSignatureOffice", "eSignatureSuite"}) {
    for (const char *base : {"\\SOFTWARE\\WOW6432Node\\StepOver", "\\SOFTWARE\\StepOver"}) {
      std::vector<std::string> subKeys;
      reg.getKeyNames(base, subKeys);
      for (const std::string &sub : subKeys) {
        if (sub.find(word) == std::string::npos) continue;
        // The first sub-key of that kind decides for its base key.
        return runnable(readValueOfKey(std::string(base) + "\\" + sub, "Path"));
      }
    }
  }
  return std::string();
}

}  // namespace

std::string locateSignaturePadProgram(TSignaturePadVendor vendor) {
  switch (vendor) {
    case spStepOver:
      return stepOverProgram();
    case spWacom:
      return runnable(
          readValueOfKey("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\WacomGSS_signpro.exe", ""));
    case spSignotec:
      return runnable(readValueOfKey("\\SOFTWARE\\signotec\\signoSign2", ""));
    case spPDocSigner: {
      std::string folder = readValueOfKey("\\SOFTWARE\\WOW6432Node\\pDoc Signer", "Setup Path");
      // Without this test back() would be called on an empty string. The path may end in either
      // separator, so one is added only when both are absent.
      if (folder.empty()) return std::string();
      if (folder.back() != '/' && folder.back() != '\\') folder += '/';
      return runnable(folder + "pDoc Signer.exe");
    }
  }
  return std::string();
}

bool startSignaturePadProgram(const std::string &program, const std::vector<std::string> &args) {
  if (program.empty()) return false;
  const std::string folder = std::filesystem::path(program).parent_path().string();
  return startProcess(program, args, folder, kNoWait).started;
}

std::string jsonStringLiteral(const std::string &text) {
  std::string out = "\"";
  // The bytes are taken as unsigned: as negative values, the bytes of UTF-8 letters would fall
  // below 32 and be escaped one by one.
  for (unsigned char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 32) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04X", c);
          out += buffer;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// Only the two file names vary, and both go through jsonStringLiteral because a quote or backslash
// in a path would break the JSON. "/a/b.pdf" names "/a/b.pdf.out.pdf" as its output. The bytes are
// copied unconverted, so pdfFile must already be UTF-8.
std::string wacomJobText(const std::string &pdfFile) {
  const std::string crlf = "\r\n";
  std::string t;
  t += "{ \"file\": {" + crlf;
  t += "\"input\": {" + crlf;
  t += "\"filesystem\": " + jsonStringLiteral(pdfFile) + "," + crlf;
  t += "\"http_get\": null" + crlf;
  t += "}," + crlf;
  t += "\"output\": {" + crlf;
  t += "\"filesystem\": " + jsonStringLiteral(pdfFile + ".out.pdf") + "," + crlf;
  t += "\"http_post\": null" + crlf;
  t += "}," + crlf;
  t += "\"authentication\": {" + crlf;
  t += "\"pdf_user_password\": null," + crlf;
  t += "\"http_user\": null," + crlf;
  t += "\"http_password\": null" + crlf;
  t += "}" + crlf;
  t += "}," + crlf;
  t += "\"configuration\": {" + crlf;
  t += "\"show_annotate\": true," + crlf;
  t += "\"show_manual_signature\": true," + crlf;
  t += "\"error_handler_url\": null," + crlf;
  t += "\"process_text_tags\": false" + crlf;
  t += "}," + crlf;
  t += "\"initials\": null }";
  return t;
}

std::vector<std::string> runningProcessesWith(const std::vector<std::string> &words) {
  std::vector<std::string> found;
  DIR *proc = opendir("/proc");
  if (!proc) return found;
  const uid_t me = getuid();
  const pid_t self = getpid();
  while (dirent *entry = readdir(proc)) {
    const std::string name = entry->d_name;
    // /proc also lists entries that are not processes, such as meminfo. Letting only digits
    // through also means std::stoll is given a number.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    // This process is left out, as its own command line could hold one of the words.
    if (std::stoll(name) == self) continue;
    const std::string folder = "/proc/" + name;
    struct stat st {};
    // A process may end between the listing and this call; stat then fails and the entry is
    // skipped.
    if (stat(folder.c_str(), &st) != 0 || st.st_uid != me) continue;
    std::ifstream cmdlineFile(folder + "/cmdline", std::ios::binary);
    std::string cmdline((std::istreambuf_iterator<char>(cmdlineFile)), std::istreambuf_iterator<char>());
    // The kernel separates the arguments by NUL bytes; as blanks they let a word containing a
    // blank match across two arguments.
    for (char &c : cmdline)
      if (c == '\0') c = ' ';
    std::ifstream commFile(folder + "/comm");
    std::string comm;
    std::getline(commFile, comm);
    for (const std::string &word : words) {
      if (word.empty()) continue;
      // Linux cuts comm to 15 characters, so a longer program name can be matched in full only
      // through the command line. The comparison is case-sensitive.
      if (comm.find(word) != std::string::npos || cmdline.find(word) != std::string::npos) {
        found.push_back(comm.empty() ? cmdline : comm);
        break;
      }
    }
  }
  closedir(proc);
  return found;
}
