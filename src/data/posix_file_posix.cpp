#include "data/posix_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarvelle::posix_file {

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

int Fd::close() {
  const int fd = release();
  // EINTR leaves the descriptor closed on Linux: nothing to retry.
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return errno;
  return 0;
}

ErrorKind error_kind(int code) {
  switch (code) {
    case ENOENT:
    case ENOTDIR:
      return ErrorKind::Missing;
    case EEXIST:
      return ErrorKind::Exists;
    case ENOSPC:
    case EDQUOT:
      return ErrorKind::NoSpace;
    case EISDIR:
    case ELOOP:  // O_NOFOLLOW met a link
    case ENXIO:  // a FIFO without a reader, opened without waiting
      return ErrorKind::NotRegular;
    default:
      return ErrorKind::Other;
  }
}

std::unexpected<Error> failure(int code, std::string_view operation, const std::filesystem::path& path) {
  return std::unexpected(Error{error_kind(code), code, std::string(operation), path, std::strerror(code)});
}

Result<Fd> open_regular(const std::filesystem::path& path, int flags, mode_t mode, Links links,
                        std::string_view operation) {
  // A FIFO with a reader, or a device, still opens and is refused by the check that follows.
  flags |= O_NONBLOCK | O_CLOEXEC | (links == Links::Refuse ? O_NOFOLLOW : 0);
  Fd fd(::open(path.c_str(), flags, mode));
  if (fd.get() < 0) return failure(errno, operation, path);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return std::unexpected(Error{ErrorKind::NotRegular, EINVAL, std::string(operation), path, "Not a regular file"});
  return fd;
}

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

}  // namespace tarvelle::posix_file
