#pragma once
// The one error of the store and the shell: what was being done, to which path, and the
// system's own words for why it failed.
#include <filesystem>
#include <string>
#include <string_view>

namespace tarvelle {

// What a caller may need to tell apart; everything else is Other.
enum class ErrorKind {
  Other,
  Missing,     // nothing at the path (or a folder on the way)
  Exists,      // something already has the name
  NoSpace,     // the disk or the user's quota is full
  NotRegular,  // a folder, FIFO, socket, device or link where a file was expected
};

struct Error {
  ErrorKind kind = ErrorKind::Other;
  int code = 0;               // the system's error number (errno here, a Win32 code on Windows)
  std::string operation;      // "write", "replace", "read", ...
  std::filesystem::path path;
  std::string message;        // the system's text for code

  // "cannot write /data/app.json.tmp: No space left on device"
  std::string describe() const;
};

// A path as UTF-8 text, on every platform (path::string() is the ANSI code page on Windows).
std::string path_text(const std::filesystem::path& path);
// The path a UTF-8 text names, on every platform: constructing a path from a char string reads
// it in the ANSI code page on Windows. Ill-formed UTF-8 becomes U+FFFD there.
std::filesystem::path path_from_text(std::string_view text);

// Writes describe() as one line to standard error, which the desktop's journal keeps.
void log_error(const Error& error);
// The same for a failure that is not a file's: "tarvelle: what".
void log_error_text(const std::string& what);

}  // namespace tarvelle
