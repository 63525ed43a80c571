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

namespace tarvelle::linux_edge {

namespace {

constexpr std::string_view SHOW = "show\n";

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

void free_client(void* data) {
  auto* client = static_cast<Client*>(data);
  close(client->fd);
  delete client;
}

}  // namespace

std::optional<std::filesystem::path> private_runtime_folder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    if (is_private_folder(runtime)) return std::filesystem::path(runtime);
  }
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
}

InstancePlace instance_place(const std::string& name, const std::filesystem::path& data_folder) {
  if (auto runtime = private_runtime_folder()) return {*runtime / (name + ".lock"), *runtime / name};
  // The data folder is this user's own, and it is what the instance guards.
  return {data_folder / ("." + name + ".lock"), data_folder / ("." + name)};
}

InstanceRole InstanceServer::claim(const std::string& name, const std::filesystem::path& data_folder) {
  if (name.empty() || name.find('/') != std::string::npos) return InstanceRole::Unguarded;
  const InstancePlace place = instance_place(name, data_folder);
  const auto& lock_path = place.lock;
  int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return InstanceRole::Unguarded;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    close(fd);
    return error == EWOULDBLOCK ? InstanceRole::Second : InstanceRole::Unguarded;
  }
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

Result<void> signal_show(const std::string& name, const std::filesystem::path& data_folder) {
  constexpr const char* WHAT = "ask the running Tarvelle to show itself";
  if (name.empty() || name.find('/') != std::string::npos)
    return fail_with(ErrorKind::Invalid, WHAT, "no valid instance name");
  sockaddr_un address{};
  socklen_t length = 0;
  if (!make_address(instance_place(name, data_folder).socket, address, length))
    return fail_with(ErrorKind::Invalid, WHAT, "the instance's socket path is too long");
  int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return fail_with(WHAT, std::strerror(errno), errno);
  bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            send(s, SHOW.data(), SHOW.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(SHOW.size());
  const int code = errno;
  close(s);
  if (!ok) return fail_with(WHAT, std::strerror(code), code);
  return {};
}

}  // namespace tarvelle::linux_edge
