#pragma once
// What a shell command line of a test writes to its standard output, for
// checks through outside tools (pdftotext, pdfinfo, pdfimages); '' when it
// cannot start.

#include <cstdio>
#include <string>

inline std::string runCommandText(const std::string &command) {
  std::string out;
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}
