// Autostart and the shortcuts' icon: the rules, over each desktop's mechanism.
#include "app/shell.h"

#include <system_error>

#include "data/ascii.h"
#include "data/error.h"

namespace fs = std::filesystem;

namespace tarvelle {
namespace {

// Deletes the icon files of earlier themes; folders and failures are left.
void remove_old_icon_files(const fs::path& data_dir, const std::string& keep) {
  std::error_code ec;
  fs::directory_iterator it(data_dir, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    if (!is_old_icon_file(path_text(it->path().filename()), keep)) continue;
    std::error_code kind_ec;
    if (it->is_directory(kind_ec) && !it->is_symlink(kind_ec)) continue;
    std::error_code remove_ec;
    fs::remove(it->path(), remove_ec);
  }
}

}  // namespace

bool is_old_icon_file(std::string_view name, std::string_view keep) {
  if (name == keep || name.size() < 4) return false;
  const std::string lower = ascii_lower(name);
  return lower.starts_with("icon") && (lower.ends_with(".png") || lower.ends_with(".ico"));
}

Result<void> set_autostart(const ShellFolders& folders, const std::string& program_file, bool on) {
  if (folders.autostart.empty())
    return fail_with(ErrorKind::Missing, "change the autostart entry", "the system names no autostart place");
  return on ? shell_edge::write_autostart(folders, program_file) : shell_edge::remove_autostart(folders);
}

bool autostart_enabled(const ShellFolders& folders) {
  return !folders.autostart.empty() && shell_edge::autostart_exists(folders);
}

void update_shortcut_icons(const ShellFolders& folders, const fs::path& data_dir, const std::string& program_file,
                           const ThemeColors& theme) {
  if (data_dir.empty()) return;
  std::error_code ec;
  const std::string name = shell_edge::shortcut_icon_name(theme);
  const fs::path icon_path = fs::absolute(data_dir, ec) / name;
  if (ec) return;
  bool icon_is_new = false;
  // Something already there was drawn earlier for the same three colours: reused unchanged.
  if (!fs::exists(fs::symlink_status(icon_path, ec))) {
    auto bytes = shell_edge::shortcut_icon_bytes(theme);
    if (!bytes) {
      log_error(bytes.error());
      return;
    }
    const std::string_view view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (auto written = shell_edge::write_icon_file(icon_path, view); !written) {
      log_error(written.error());
      return;
    }
    icon_is_new = true;
  }
  bool changed = false;
  bool any_failed = false;
  for (const fs::path& folder : folders.shortcuts) {
    if (folder.empty()) continue;  // a folder the system could not name holds no shortcut of ours
    switch (shell_edge::point_shortcut_icon(folder / shell_edge::shortcut_file_name(), program_file, icon_path)) {
      case shell_edge::ShortcutUpdate::Written: changed = true; break;
      case shell_edge::ShortcutUpdate::Failed: any_failed = true; break;
      case shell_edge::ShortcutUpdate::Unchanged: break;
    }
  }
  // A shortcut that could not be repointed still shows an older file: keep those then.
  if (icon_is_new && !any_failed) remove_old_icon_files(data_dir, name);
  if (changed) shell_edge::shortcuts_changed();
}

Result<void> open_in_shell(const std::string& target) { return shell_edge::open_target(target); }

}  // namespace tarvelle
