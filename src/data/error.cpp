// Error texts and their one line on standard error.
#include "data/error.h"

#include <cstdio>

namespace tarvelle {

std::string path_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string Error::describe() const {
  std::string out = "cannot " + (operation.empty() ? std::string("use") : operation);
  if (!path.empty()) out += " " + path_text(path);
  if (!message.empty()) out += ": " + message;
  return out;
}

void log_error_text(const std::string& what) {
  // One write per line, so lines of several threads never interleave.
  std::string line = "tarvelle: " + what;
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void log_error(const Error& error) { log_error_text(error.describe()); }

}  // namespace tarvelle
