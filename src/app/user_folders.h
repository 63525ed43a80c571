#pragma once
// The user's own folders on a freedesktop.org desktop, as its base directory and user-dirs
// rules name them. Resolved by GLib (user_folders_linux.cpp), which reads the environment and
// user-dirs.dirs once per process, as every GLib program on the desktop does.
#include <filesystem>
#include <optional>

namespace tarvelle {

struct UserFolders {
  std::filesystem::path home;     // empty when the user has no home folder that can be named
  std::filesystem::path data;     // $XDG_DATA_HOME, else ~/.local/share
  std::filesystem::path config;   // $XDG_CONFIG_HOME, else ~/.config
  std::filesystem::path state;    // $XDG_STATE_HOME, else ~/.local/state
  std::optional<std::filesystem::path> runtime;  // $XDG_RUNTIME_DIR; none when it is not set
  std::filesystem::path desktop;  // XDG_DESKTOP_DIR from user-dirs.dirs, else ~/Desktop
};

// The folders of this process's user; an XDG variable that is empty or relative is ignored.
// With no home folder every member is empty.
const UserFolders& user_folders();

}  // namespace tarvelle
