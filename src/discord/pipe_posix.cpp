// Discord endpoints as Unix sockets: non-blocking, close-on-exec, every wait bounded by poll.
#include <errno.h>
#include <poll.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "discord/pipe.h"

namespace tarvelle {
namespace {

// Milliseconds left until the deadline, rounded up so a short remainder is not a busy loop.
int poll_timeout(IoDeadline deadline) {
  auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::min<long long>(ms, 60 * 60 * 1000));
}

std::unexpected<Error> io_failure(ErrorKind kind, int code) {
  return std::unexpected(Error{kind, code, "use the Discord endpoint", {}, std::strerror(code)});
}

std::unexpected<Error> timed_out() {
  return fail_with(ErrorKind::TimedOut, "use the Discord endpoint", "Discord did not answer in time");
}

// Waits until the socket is ready for `events`; fails on time-out.
Result<void> wait_ready(int fd, short events, IoDeadline deadline) {
  for (;;) {
    pollfd entry{fd, events, 0};
    int timeout = poll_timeout(deadline);
    int ready = ::poll(&entry, 1, timeout);
    if (ready > 0) return {};
    if (ready == 0) {
      if (timeout == 0) return timed_out();
      continue;  // woke a little early: wait out the rest
    }
    if (errno != EINTR) return io_failure(ErrorKind::Other, errno);
  }
}

// A socket left by someone else in a shared folder such as /tmp must not receive what the
// user works on: only a peer running as this user is accepted.
bool peer_is_this_user(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
  return size == sizeof credentials && credentials.uid == ::geteuid();
}

std::optional<Pipe> connect_socket(const std::filesystem::path& path) {
  const std::string& name = path.native();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (name.empty() || name.size() >= sizeof address.sun_path) return std::nullopt;
  ::memcpy(address.sun_path, name.data(), name.size());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return std::nullopt;
  Pipe pipe(fd);
  auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
  // A Unix socket connects at once or not at all (a full backlog is EAGAIN): never a wait.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) return std::nullopt;
  if (!peer_is_this_user(fd)) return std::nullopt;
  return pipe;
}

}  // namespace

void Pipe::close() noexcept {
  if (handle_ == INVALID) return;
  ::close(static_cast<int>(handle_));
  handle_ = INVALID;
}

Result<void> Pipe::write_all(std::span<const char> bytes, IoDeadline deadline) {
  if (!is_open()) return io_failure(ErrorKind::Closed, EBADF);
  int fd = static_cast<int>(handle_);
  while (!bytes.empty()) {
    if (auto ready = wait_ready(fd, POLLOUT, deadline); !ready) return ready;
    // MSG_NOSIGNAL: a peer that went away is a failed write, not a SIGPIPE for the program.
    ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      bytes = bytes.subspan(static_cast<size_t>(sent));
    } else if (sent == 0) {
      return fail_with("use the Discord endpoint", "the endpoint took nothing");
    } else if (errno == EPIPE || errno == ECONNRESET) {
      return io_failure(ErrorKind::Closed, errno);
    } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      return io_failure(ErrorKind::Other, errno);
    }
  }
  return {};
}

Result<void> Pipe::read_exact(std::span<char> bytes, IoDeadline deadline) {
  if (!is_open()) return io_failure(ErrorKind::Closed, EBADF);
  int fd = static_cast<int>(handle_);
  while (!bytes.empty()) {
    if (auto ready = wait_ready(fd, POLLIN, deadline); !ready) return ready;
    ssize_t got = ::recv(fd, bytes.data(), bytes.size(), 0);
    if (got > 0) {
      bytes = bytes.subspan(static_cast<size_t>(got));
    } else if (got == 0) {
      return fail_with(ErrorKind::Closed, "use the Discord endpoint", "the endpoint closed");
    } else if (errno == ECONNRESET) {
      return io_failure(ErrorKind::Closed, errno);
    } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      return io_failure(ErrorKind::Other, errno);
    }
  }
  return {};
}

std::optional<Pipe> open_discord_endpoint(int n, const std::vector<std::filesystem::path>& folders) {
  std::string name = "discord-ipc-" + std::to_string(n);
  for (const auto& folder : folders) {
    if (auto pipe = connect_socket(folder / name)) return pipe;
  }
  return std::nullopt;
}

std::vector<std::filesystem::path> discord_endpoint_folders(const EnvLookup& env) {
  std::vector<std::filesystem::path> folders;
  auto add = [&](const char* value) {
    if (value == nullptr || *value == '\0') return;
    std::filesystem::path folder(value);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  };
  for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) add(env(variable));
  add("/tmp");
  return folders;
}

std::vector<std::filesystem::path> discord_endpoint_folders() {
  return discord_endpoint_folders([](const char* name) -> const char* { return ::getenv(name); });
}

std::uint64_t current_process_id() { return static_cast<std::uint64_t>(::getpid()); }

}  // namespace tarvelle
