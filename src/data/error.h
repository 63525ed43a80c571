#pragma once
// The one error of the whole program: what was being done, to which path, and the system's own
// (or our) words for why it failed. Every fallible call returns Result<T>.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace tarvelle {

// What a caller may need to tell apart; everything else is Other.
enum class ErrorKind {
  Other,
  Missing,     // nothing at the path (or a folder on the way); no endpoint, server or engine
  Exists,      // something already has the name
  NoSpace,     // the disk or the user's quota is full
  NotRegular,  // a folder, FIFO, socket, device or link where a file was expected
  TimedOut,    // a deadline passed before the work was done
  Closed,      // end of data, or the peer went away
  TooLarge,    // over a limit we or the peer set
  Refused,     // the peer or a rule said no (a close frame, a status, a policy)
  Invalid,     // the input is not what the call takes
};

struct [[nodiscard]] Error {
  ErrorKind kind = ErrorKind::Other;
  int code = 0;               // the system's error number (errno, a Win32 code or an HRESULT)
  std::string operation;      // "write", "replace", "read", "download", ...
  std::filesystem::path path;
  std::string message;        // the system's text for code, or our own reason

  // "cannot write /data/app.json.tmp: No space left on device"
  std::string describe() const;
};

// The outcome of every fallible call: the value, or the one Error. The compiler refuses a
// result that is dropped unread.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using Base = std::expected<T, Error>;
  using Base::Base;
  Result(const Base& other) : Base(other) {}
  Result(Base&& other) : Base(std::move(other)) {}
};

// A failure that is not a file's: kind, the step that failed and the reason.
inline std::unexpected<Error> fail_with(ErrorKind kind, std::string operation, std::string message, int code = 0) {
  return std::unexpected(Error{kind, code, std::move(operation), {}, std::move(message)});
}
inline std::unexpected<Error> fail_with(std::string operation, std::string message, int code = 0) {
  return fail_with(ErrorKind::Other, std::move(operation), std::move(message), code);
}

// A path as UTF-8 text, on every platform (path::string() is the ANSI code page on Windows).
std::string path_text(const std::filesystem::path& path);
// The path a UTF-8 text names, on every platform: constructing a path from a char string reads
// it in the ANSI code page on Windows. Ill-formed UTF-8 becomes U+FFFD there.
std::filesystem::path path_from_text(std::string_view text);

// Writes describe() as one line to the platform's log (log_sink.h).
void log_error(const Error& error);
// The same for a failure that is not a file's: "tarvelle: what".
void log_error_text(const std::string& what);

}  // namespace tarvelle
