#pragma once
// One running instance per data folder: a Unix socket in the user's private runtime folder,
// guarded by an flock'd lock file. A second start connects and says "show".
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/desktop.h"

namespace tarvelle::linux_edge {

// $XDG_RUNTIME_DIR when it is a private folder of ours; else a 0700 folder of ours under the
// temporary folder, created when missing; none when neither can be had safely.
std::optional<std::filesystem::path> private_runtime_folder();

class InstanceServer {
 public:
  explicit InstanceServer(std::function<void()> on_show) : on_show_(std::move(on_show)) {}
  ~InstanceServer();
  InstanceServer(const InstanceServer&) = delete;
  InstanceServer& operator=(const InstanceServer&) = delete;

  InstanceRole claim(const std::string& name);

 private:
  static int on_accept(int fd, unsigned condition, void* self);

  std::function<void()> on_show_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  unsigned watch_ = 0;
  std::filesystem::path socket_path_;
};

// One attempt to reach the first instance and ask it to show its window.
bool signal_show(const std::string& name);

}  // namespace tarvelle::linux_edge
