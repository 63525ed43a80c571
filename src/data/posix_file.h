#pragma once
// Files as every POSIX edge opens and writes them (included by *_posix.cpp and *_linux.cpp
// files only): never waiting on a FIFO or device, never handed to a child process, and with
// the failure's errno as an Error.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "data/error.h"

namespace tarvelle::posix_file {

// A file descriptor closed at the end of its scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd();
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now: 0, or the errno of a delayed write error (NFS, a full disk) close reports.
  [[nodiscard]] int close();

 private:
  int fd_;
};

enum class Links { Refuse, Follow };

// Opens path with flags (O_RDONLY, O_WRONLY | O_CREAT | O_TRUNC, ...) plus O_NONBLOCK and
// O_CLOEXEC, and with Links::Refuse O_NOFOLLOW. Anything but a regular file is refused with
// ErrorKind::NotRegular; operation names the step in the error ("read", "write", ...).
[[nodiscard]] Result<Fd> open_regular(const std::filesystem::path& path, int flags, mode_t mode, Links links,
                                      std::string_view operation);

// Writes every byte, again after an interruption: 0, or the errno of the failure.
[[nodiscard]] int write_all(int fd, std::string_view bytes);

// The Error of a failed call: its kind from the errno, the system's text for it.
ErrorKind error_kind(int code);
std::unexpected<Error> failure(int code, std::string_view operation, const std::filesystem::path& path);

}  // namespace tarvelle::posix_file
