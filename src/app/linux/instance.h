#pragma once
// One running instance per data folder: an flock'd lock file in the data folder itself (so two
// starts meet whatever their environment), and a Unix socket in the user's private runtime
// folder guarded by a lock file of its name there; where no private folder can be had, both go
// into the data folder too. The data folder's lock file notes where the socket is. A second
// start connects and says "show".
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/desktop.h"

namespace tarvelle::linux_edge {

// $XDG_RUNTIME_DIR when it is a private folder of ours; else a 0700 folder of ours under the
// temporary folder, created when missing; none when neither can be had safely (a folder of
// that name made first by someone else, or a link, is never used).
std::optional<std::filesystem::path> private_runtime_folder();

// Where the lock file and the socket of an instance go: <name>.lock and <name> in the private
// runtime folder, else .<name>.lock and .<name> in the data folder.
struct InstancePlace {
  std::filesystem::path lock;
  std::filesystem::path socket;
};
InstancePlace instance_place(const std::string& name, const std::filesystem::path& data_folder);

// The lock file inside the data folder, held while the instance runs; it holds the path of the
// instance's socket and a line break.
inline constexpr const char* FOLDER_LOCK_NAME = ".instance.lock";
std::filesystem::path folder_lock_path(const std::filesystem::path& data_folder);

class InstanceServer {
 public:
  explicit InstanceServer(std::function<void()> on_show) : on_show_(std::move(on_show)) {}
  ~InstanceServer();
  InstanceServer(const InstanceServer&) = delete;
  InstanceServer& operator=(const InstanceServer&) = delete;

  InstanceRole claim(const std::string& name, const std::filesystem::path& data_folder);

 private:
  static int on_accept(int fd, unsigned condition, void* self);

  std::function<void()> on_show_;
  int lock_fd_ = -1;
  int folder_lock_fd_ = -1;
  int listen_fd_ = -1;
  unsigned watch_ = 0;
  std::filesystem::path socket_path_;
};

// One attempt to reach the first instance and ask it to show its window.
[[nodiscard]] Result<void> signal_show(const std::string& name, const std::filesystem::path& data_folder);

}  // namespace tarvelle::linux_edge
