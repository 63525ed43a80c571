// Writing and starting the installer on POSIX systems.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

#include "update/installer.h"

#include "data/posix_file.h"

extern char** environ;

namespace tarvelle {
namespace {

std::unexpected<Error> failure(const char* what, const std::filesystem::path& path, int error) {
  const ErrorKind kind = error == ENOSPC || error == EDQUOT ? ErrorKind::NoSpace : ErrorKind::Other;
  return std::unexpected(Error{kind, error, what, path, strerror(error)});
}

}  // namespace

const std::string_view INSTALLER_SUFFIX = "";

std::filesystem::path system_temp_folder() {
  const char* dir = std::getenv("TMPDIR");
  if (dir != nullptr && dir[0] == '/') return dir;
  return "/tmp";
}

Result<void> write_installer(const std::filesystem::path& path, std::string_view bytes) {
  // The temporary folder is shared with every other user and the name is known in advance:
  // follow no link, and take over an existing file only when it is our own regular file.
  auto fd = posix_file::open_regular(path, O_WRONLY | O_CREAT, 0700, posix_file::Links::Refuse, "open the installer");
  if (!fd) return std::unexpected(fd.error());
  struct stat info {};
  if (::fstat(fd->get(), &info) != 0) return failure("inspect the installer", path, errno);
  if (info.st_uid != ::geteuid()) {
    return std::unexpected(Error{ErrorKind::NotRegular, 0, "write the installer", path,
                                 "the file belongs to someone else"});
  }
  if (::fchmod(fd->get(), 0700) != 0) return failure("make executable", path, errno);
  if (::ftruncate(fd->get(), 0) != 0) return failure("empty the installer", path, errno);
  if (int error = posix_file::write_all(fd->get(), bytes)) return failure("write the installer", path, error);
  if (int error = fd->close()) return failure("write the installer", path, error);
  return {};
}

Result<void> start_installer(const std::filesystem::path& path, const InstallerCommand& command,
                            const std::filesystem::path& working_folder) {
  std::vector<char*> argv;
  for (const auto& argument : command.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (int error = posix_spawn_file_actions_init(&actions)) return failure("prepare the installer", path, error);
  posix_spawnattr_t attributes;
  if (int error = posix_spawnattr_init(&attributes)) {
    posix_spawn_file_actions_destroy(&actions);
    return failure("prepare the installer", path, error);
  }
  // A session of its own, so it outlives us and our terminal; default signal handling, since
  // the installer should not inherit what this program blocks or ignores.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  int error = posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());
  if (!error) error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                                                POSIX_SPAWN_SETSIGDEF);
  if (!error) error = posix_spawnattr_setsigmask(&attributes, &none);
  if (!error) error = posix_spawnattr_setsigdefault(&attributes, &all);
  pid_t pid = -1;
  if (!error) {
    // Another thread forking while our file was open for writing can make the kernel call it
    // busy for a moment; that passes once the other child has exec'd.
    for (int attempt = 0; attempt < 10; ++attempt) {
      error = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
      if (error != ETXTBSY) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error) return failure("start the installer", path, error);

  // Nobody waits for the installer; collect its exit status so it leaves no zombie behind.
  try {
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  } catch (const std::exception&) {
  }
  return {};
}

}  // namespace tarvelle
