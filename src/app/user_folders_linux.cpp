// The user's folders from GLib, which keeps what it read for the life of the process.
#include "app/user_folders.h"

#include <glib.h>

#include <cstring>
#include <string_view>

namespace fs = std::filesystem;

namespace tarvelle {
namespace {

// GLib takes a variable's value as it stands; the base directory rules ignore a relative one.
fs::path absolute_or(const char* value, const fs::path& fallback) {
  if (value != nullptr && value[0] == '/') return fs::path(value);
  return fallback;
}

UserFolders read_user_folders() {
  UserFolders f;
  const char* home = g_get_home_dir();
  if (home == nullptr || home[0] != '/') return f;
  f.home = home;
  f.data = absolute_or(g_get_user_data_dir(), f.home / ".local" / "share");
  f.config = absolute_or(g_get_user_config_dir(), f.home / ".config");
  f.state = absolute_or(g_get_user_state_dir(), f.home / ".local" / "state");
  // Without XDG_RUNTIME_DIR GLib answers with the cache folder, which is no runtime folder.
  const char* runtime = g_get_user_runtime_dir();
  if (runtime != nullptr && runtime[0] == '/' && std::strcmp(runtime, g_get_user_cache_dir()) != 0)
    f.runtime = fs::path(runtime);
  f.desktop = absolute_or(g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP), f.home / "Desktop");
  return f;
}

}  // namespace

const UserFolders& user_folders() {
  static const UserFolders folders = read_user_folders();
  return folders;
}

}  // namespace tarvelle
