// Error texts and their one line in the platform's log.
#include "data/error.h"

#include <type_traits>

#include "data/log_sink.h"
#include "data/utf16.h"

namespace tarvelle {

namespace {

// Paths hold bytes (POSIX) or UTF-16 (Windows, where an unpaired surrogate would make
// path::u8string() throw); one of these fits.
[[maybe_unused]] std::string native_text(const std::string& native) { return native; }
[[maybe_unused]] std::string native_text(const std::wstring& native) { return wide_to_utf8(native); }

}  // namespace

std::string path_text(const std::filesystem::path& path) { return native_text(path.native()); }

std::filesystem::path path_from_text(std::string_view text) {
  if constexpr (std::is_same_v<std::filesystem::path::value_type, wchar_t>) {
    return std::filesystem::path(utf8_to_wide(text));
  } else {
    return std::filesystem::path(std::string(text));
  }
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
  write_log_line(line);
}

void log_error(const Error& error) { log_error_text(error.describe()); }

}  // namespace tarvelle
