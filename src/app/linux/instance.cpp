#include "app/linux/instance.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "app/user_folders.h"

namespace tarvelle::linux_edge {

namespace {

constexpr std::string_view SHOW = "show\n";

// lstat does not follow a link, so a symbolic link fails the directory test. Mode 0700 passes,
// while 0750 leaves 050 under the mask and is refused.
bool is_private_folder(const std::filesystem::path& folder) {
  struct stat st {};
  return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
         (st.st_mode & 077) == 0;
}

// sockaddr_un for a path; false when the path does not fit.
bool make_address(const std::filesystem::path& path, sockaddr_un& address, socklen_t& length) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  // The path must leave room for its closing NUL: sun_path holds 108 bytes on Linux, so 107
  // characters is the longest that fits.
  if (text.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, text.data(), text.size());
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + text.size() + 1);
  return true;
}

struct Client {
  int fd;
  std::string received;
  std::function<void()>* on_show;
};

// Gathers the request across reads, so "sh" followed by "ow" still matches; the newline is not
// required. It stops waiting at end of file, on an error or after 16 bytes without a match.
int on_client(int fd, GIOCondition, void* data) {
  auto* client = static_cast<Client*>(data);
  char buffer[64];
  ssize_t n = recv(fd, buffer, sizeof buffer, 0);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return G_SOURCE_CONTINUE;
  if (n > 0) client->received.append(buffer, static_cast<size_t>(n));
  bool asked = client->received.starts_with(SHOW.substr(0, 4));
  if (n > 0 && !asked && client->received.size() < 16) return G_SOURCE_CONTINUE;
  if (asked) (*client->on_show)();
  return G_SOURCE_REMOVE;
}

// Runs as the source's destroy notify, so the descriptor is closed whenever the source goes.
void free_client(void* data) {
  auto* client = static_cast<Client*>(data);
  close(client->fd);
  delete client;
}

}  // namespace

std::optional<std::filesystem::path> private_runtime_folder() {
  if (const auto& runtime = user_folders().runtime; runtime && is_private_folder(*runtime)) return *runtime;
  const char* tmp = std::getenv("TMPDIR");
  std::filesystem::path base = (tmp && tmp[0] == '/') ? tmp : "/tmp";
  auto folder = base / ("tarvelle-" + std::to_string(getuid()));
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  // Someone else's folder, or one others can enter, is never used.
  if (!is_private_folder(folder)) return std::nullopt;
  return folder;
}

InstanceServer::~InstanceServer() {
  if (watch_ != 0) g_source_remove(watch_);
  if (listen_fd_ >= 0) {
    close(listen_fd_);
    unlink(socket_path_.c_str());
  }
  if (lock_fd_ >= 0) close(lock_fd_);
  if (folder_lock_fd_ >= 0) close(folder_lock_fd_);
}

std::filesystem::path folder_lock_path(const std::filesystem::path& data_folder) {
  return data_folder / FOLDER_LOCK_NAME;
}

InstancePlace instance_place(const std::string& name, const std::filesystem::path& data_folder) {
  if (auto runtime = private_runtime_folder()) return {*runtime / (name + ".lock"), *runtime / name};
  // The data folder is this user's own, and it is what the instance guards.
  return {data_folder / ("." + name + ".lock"), data_folder / ("." + name)};
}

namespace {

// An flock'd file: its descriptor, -1 when it could not be made at all, -2 when another
// process holds it.
constexpr int LOCK_HELD = -2;
int take_lock(const std::filesystem::path& path) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    close(fd);
    return error == EWOULDBLOCK ? LOCK_HELD : -1;
  }
  return fd;
}

}  // namespace

InstanceRole InstanceServer::claim(const std::string& name, const std::filesystem::path& data_folder) {
  if (name.empty() || name.find('/') != std::string::npos) return InstanceRole::Unguarded;
  // The data folder's own lock holds whatever the environment: two starts that see different
  // runtime or temporary folders still meet here.
  int folder_fd = take_lock(folder_lock_path(data_folder));
  if (folder_fd == LOCK_HELD) return InstanceRole::Second;
  folder_lock_fd_ = folder_fd;
  // The lock by name as well: the same folder written in another letter case is one instance.
  const InstancePlace place = instance_place(name, data_folder);
  int fd = take_lock(place.lock);
  if (fd == LOCK_HELD) return InstanceRole::Second;
  if (fd < 0) return folder_fd >= 0 ? InstanceRole::First : InstanceRole::Unguarded;
  lock_fd_ = fd;
  // We hold the lock, so a socket left at the name belongs to a dead instance.
  socket_path_ = place.socket;
  unlink(socket_path_.c_str());
  sockaddr_un address{};
  socklen_t length = 0;
  if (!make_address(socket_path_, address, length)) return InstanceRole::First;
  int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0) return InstanceRole::First;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(s, 8) != 0) {
    close(s);
    return InstanceRole::First;
  }
  listen_fd_ = s;
  // Where to wake us, for a second start whose environment puts the socket elsewhere.
  if (folder_fd >= 0) {
    const std::string where = socket_path_.native() + "\n";
    if (ftruncate(folder_fd, 0) != 0 || pwrite(folder_fd, where.data(), where.size(), 0) != static_cast<ssize_t>(where.size()))
      log_error_text("could not note the instance's address in " + folder_lock_path(data_folder).string() + ": " +
                     std::strerror(errno));
  }
  watch_ = g_unix_fd_add(s, G_IO_IN,
                         [](int fd, GIOCondition c, void* self) -> gboolean { return on_accept(fd, c, self); },
                         this);
  return InstanceRole::First;
}

int InstanceServer::on_accept(int fd, unsigned, void* self) {
  auto* server = static_cast<InstanceServer*>(self);
  for (;;) {
    int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) break;
    // Only our own user may ask us to show (the folder is private, this checks anyway).
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) {
      close(client);
      continue;
    }
    auto* data = new Client{client, {}, &server->on_show_};
    g_unix_fd_add_full(G_PRIORITY_DEFAULT, client, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                       on_client, data, free_client);
  }
  return G_SOURCE_CONTINUE;
}

namespace {

constexpr const char* SHOW_WHAT = "ask the running Tarvelle to show itself";

// The socket the first instance noted in the data folder's lock file, when it is one.
std::optional<std::filesystem::path> noted_socket(const std::filesystem::path& data_folder) {
  int fd = open(folder_lock_path(data_folder).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  char buffer[sizeof(sockaddr_un::sun_path) + 1];
  ssize_t n = read(fd, buffer, sizeof buffer);
  close(fd);
  if (n <= 1 || buffer[n - 1] != '\n' || buffer[0] != '/') return std::nullopt;
  std::filesystem::path path(std::string(buffer, static_cast<size_t>(n - 1)));
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != getuid()) return std::nullopt;
  return path;
}

Result<void> send_show(const std::filesystem::path& socket_path) {
  sockaddr_un address{};
  socklen_t length = 0;
  if (!make_address(socket_path, address, length))
    return fail_with(ErrorKind::Invalid, SHOW_WHAT, "the instance's socket path is too long");
  int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return fail_with(SHOW_WHAT, std::strerror(errno), errno);
  bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), length) == 0;
  int code = errno;
  // Only a program of our own user is asked.
  ucred cred{};
  socklen_t len = sizeof cred;
  if (ok && (getsockopt(s, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid())) {
    close(s);
    return fail_with(ErrorKind::Invalid, SHOW_WHAT, "the socket belongs to another user");
  }
  ok = ok && send(s, SHOW.data(), SHOW.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(SHOW.size());
  if (!ok && code == 0) code = errno;
  close(s);
  if (!ok) return fail_with(SHOW_WHAT, std::strerror(code), code);
  return {};
}

}  // namespace

Result<void> signal_show(const std::string& name, const std::filesystem::path& data_folder) {
  if (name.empty() || name.find('/') != std::string::npos)
    return fail_with(ErrorKind::Invalid, SHOW_WHAT, "no valid instance name");
  const auto own = instance_place(name, data_folder).socket;
  if (auto noted = noted_socket(data_folder); noted && *noted != own && send_show(*noted)) return {};
  return send_show(own);
}

}  // namespace tarvelle::linux_edge
