// The shell's OS edge on Linux: atomic file replacement, the user database, GIO launching.
#include <fcntl.h>
#include <gio/gio.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/shell.h"

namespace fs = std::filesystem;

namespace tarvelle {
namespace {

std::unexpected<Error> system_error(const char* operation, const fs::path& path) {
  const int code = errno;
  return std::unexpected(Error{code == ENOSPC || code == EDQUOT ? ErrorKind::NoSpace : ErrorKind::Other, code,
                               operation, path, std::strerror(code)});
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::expected<void, Error> replace_file(const fs::path& target, std::string_view bytes, fs::perms mode) {
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  // A dot name the desktop's folder watchers skip, unlike a name ending in .desktop.
  std::string tmp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return system_error("create", tmp);
  const auto fail = [&](const char* what) {
    auto error = system_error(what, tmp);
    ::close(fd);
    ::unlink(tmp.c_str());
    return error;
  };
  if (!write_all(fd, bytes)) return fail("write");
  if (::fchmod(fd, static_cast<mode_t>(mode & fs::perms::mask)) != 0) return fail("set the permissions of");
  if (::fsync(fd) != 0) return fail("flush");
  if (::close(fd) != 0) {
    auto error = system_error("write", tmp);
    ::unlink(tmp.c_str());
    return error;
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    auto error = system_error("replace", target);
    ::unlink(tmp.c_str());
    return error;
  }
  // The rename itself is made durable by flushing the folder; its failure changes nothing now.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return {};
}

fs::path home_folder_fallback() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buffer(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] != '/') {
    return {};
  }
  return fs::path(found->pw_dir);
}

void launch_default_handler(ShellTargetKind kind, const std::string& target) {
  std::string uri = target;
  if (kind == ShellTargetKind::Path) {
    gchar* file_uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
    if (file_uri == nullptr) return;
    uri = file_uri;
    g_free(file_uri);
  } else if (kind != ShellTargetKind::Uri) {
    return;
  }
  // The handler is started directly by GIO, never through a shell; its result is not reported.
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) g_clear_error(&error);
}

}  // namespace tarvelle
