// The store's file operations on POSIX: open/fsync/link/rename/lstat/unlink.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "data/file_io.h"
#include "data/posix_file.h"

namespace tarvelle::file_io {

namespace fs = std::filesystem;

namespace {

std::unexpected<Error> fail(int code, std::string_view operation, const fs::path& path) {
  return posix_file::failure(code, operation, path);
}

}  // namespace

Result<EntryKind> entry_kind(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return EntryKind::Missing;
    return fail(errno, "inspect", path);
  }
  if (S_ISREG(st.st_mode)) return EntryKind::Regular;
  if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
  if (S_ISLNK(st.st_mode)) return EntryKind::Link;
  return EntryKind::Special;
}

Result<int64_t> modified_time(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return fail(errno, "inspect", path);
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

Result<void> write_regular_file(const fs::path& path, std::string_view bytes, bool flush,
                                std::optional<fs::perms> mode) {
  auto fd = posix_file::open_regular(path, O_WRONLY | O_CREAT | O_TRUNC, 0666, posix_file::Links::Refuse, "write");
  if (!fd) return std::unexpected(fd.error());
  int err = mode && ::fchmod(fd->get(), static_cast<mode_t>(*mode & fs::perms::mask)) != 0 ? errno : 0;
  if (err == 0) err = posix_file::write_all(fd->get(), bytes);
  if (err == 0 && flush && ::fsync(fd->get()) != 0) err = errno;
  const int closed = fd->close();
  if (err == 0) err = closed;
  if (err != 0) return fail(err, "write", path);
  return {};
}

Result<std::string> read_regular_file(const fs::path& path) {
  auto opened = posix_file::open_regular(path, O_RDONLY, 0, posix_file::Links::Follow, "read");
  if (!opened) return std::unexpected(opened.error());
  const int fd = opened->get();
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(errno, "read", path);
  std::string text;
  int err = 0;
  try {
    // Read straight into the text's own buffer: no zero fill, no copy through a side buffer.
    size_t size = 0;
    size_t capacity = static_cast<size_t>(st.st_size) + 1;  // one more byte tells the end
    for (;;) {
      if (size == capacity) capacity *= 2;
      ssize_t n = 0;
      text.resize_and_overwrite(capacity, [&](char* buffer, size_t) {
        n = ::read(fd, buffer + size, capacity - size);
        return size + static_cast<size_t>(n > 0 ? n : 0);
      });
      if (n < 0) {
        if (errno == EINTR) continue;
        err = errno;
        break;
      }
      if (n == 0) break;
      size += static_cast<size_t>(n);
    }
  } catch (const std::bad_alloc&) {
    err = ENOMEM;
  }
  if (err != 0) return fail(err, "read", path);
  return text;
}

Result<void> replace_keeping_backup(const fs::path& target, const fs::path& replacement,
                                                  const fs::path& backup) {
  // The current version gets the backup's name through a second link, so target never goes missing.
  fs::path second = backup;
  second += ".tmp";
  ::unlink(second.c_str());
  if (::link(target.c_str(), second.c_str()) == 0 && ::rename(second.c_str(), backup.c_str()) != 0) {
    ::unlink(second.c_str());  // no backup this time; an older one stays
  }
  return rename_replacing(replacement, target);
}

Result<void> rename_replacing(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return fail(errno, "replace", to);
  return {};
}

Result<void> move_aside(const fs::path& from, const fs::path& to) {
  // A second link fails when the name is taken, unlike rename, which would replace it.
  if (::link(from.c_str(), to.c_str()) == 0) {
    if (::unlink(from.c_str()) != 0) return fail(errno, "move aside", from);
    return {};
  }
  int err = errno;
  if (err == EEXIST) return fail(err, "move aside", to);
  if (err != EPERM && err != EOPNOTSUPP && err != EXDEV) return fail(err, "move aside", from);
  // File systems without hard links: a rename, once the name is known to be free.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return fail(EEXIST, "move aside", to);
  if (::rename(from.c_str(), to.c_str()) != 0) return fail(errno, "move aside", from);
  return {};
}

Result<void> remove_file(const fs::path& path) {
  if (::unlink(path.c_str()) != 0) return fail(errno, "remove", path);
  return {};
}

void flush_folder(const fs::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace tarvelle::file_io
