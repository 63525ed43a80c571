// The shell mechanism on Linux: an XDG Autostart entry, the installer's Desktop Entry files,
// and the desktop's default handler through GIO.
#include <gio/gio.h>

#include <system_error>

#include "app/desktop_entry.h"
#include "app/shell.h"
#include "app/user_folders.h"
#include "data/file_io.h"
#include "data/store.h"
#include "draw/icon.h"

namespace fs = std::filesystem;

namespace tarvelle {
namespace {

// Desktop entries are a few hundred bytes; anything far larger is not one of ours.
constexpr std::uintmax_t ENTRY_SIZE_LIMIT = 1 << 20;
constexpr fs::perms ENTRY_MODE = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                 fs::perms::others_read;

// Entries and icons live in folders the desktop watches: written whole under a dot name its
// watchers skip, with their permission bits, and no backup beside them.
Result<void> replace_file(const fs::path& target, std::string_view bytes, fs::perms mode) {
  return write_atomic(target, bytes, {.mode = mode, .keep_backup = false, .hidden_temp = true});
}

// Hands an absolute path (as a file URI) or an address to the default handler.
Result<void> launch_default_handler(ShellTargetKind kind, const std::string& target) {
  std::string uri = target;
  if (kind == ShellTargetKind::Path) {
    gchar* file_uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
    if (file_uri == nullptr) return fail_with(ErrorKind::Invalid, "open " + target, "not an absolute path");
    uri = file_uri;
    g_free(file_uri);
  } else if (kind != ShellTargetKind::Uri) {
    return fail_with(ErrorKind::Invalid, "open " + target, "not an address or a folder");
  }
  // The handler is started directly by GIO, never through a shell.
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    std::string why = error != nullptr ? error->message : "no handler";
    g_clear_error(&error);
    return fail_with("open " + target, why);
  }
  return {};
}

std::optional<std::string> read_entry(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec || size > ENTRY_SIZE_LIMIT) return std::nullopt;
  auto text = file_io::read_regular_file(path);
  if (!text || text->size() > ENTRY_SIZE_LIMIT || !is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

// Points one shortcut entry at icon when it starts program_file.
shell_edge::ShortcutUpdate update_entry_icon(const fs::path& entry_path, const std::string& program_file,
                                             const std::string& icon) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(entry_path, ec))) return shell_edge::ShortcutUpdate::Unchanged;
  const std::optional<std::string> text = read_entry(entry_path);
  if (!text) return shell_edge::ShortcutUpdate::Unchanged;
  const std::optional<std::string> exec = desktop_entry_value(*text, "Exec");
  if (!exec || !exec_starts_program(*exec, program_file)) return shell_edge::ShortcutUpdate::Unchanged;
  if (desktop_entry_value(*text, "Icon") == icon) return shell_edge::ShortcutUpdate::Unchanged;
  // Entries are UTF-8: another path would make the desktop refuse the whole entry.
  if (!is_valid_utf8(icon)) return shell_edge::ShortcutUpdate::Failed;
  const std::optional<std::string> updated = with_entry_icon(*text, icon);
  if (!updated) return shell_edge::ShortcutUpdate::Unchanged;
  // A linked entry is replaced where it really lies, so the link stays a link.
  const fs::path target = fs::canonical(entry_path, ec);
  if (ec) return shell_edge::ShortcutUpdate::Failed;
  const auto st = fs::status(target, ec);
  if (ec) return shell_edge::ShortcutUpdate::Failed;
  if (auto replaced = replace_file(target, *updated, st.permissions() & fs::perms::mask); !replaced) {
    log_error(replaced.error());
    return shell_edge::ShortcutUpdate::Failed;
  }
  return shell_edge::ShortcutUpdate::Written;
}

}  // namespace

ShellFolders user_shell_folders() {
  const UserFolders& user = user_folders();
  if (user.home.empty()) return {};
  ShellFolders folders;
  folders.autostart = user.config / "autostart";
  folders.shortcuts = {user.data / "applications", user.desktop};
  return folders;
}

namespace shell_edge {

std::string_view shortcut_file_name() { return LAUNCHER_ENTRY_NAME; }

std::string shortcut_icon_name(const ThemeColors& theme) { return icon_png_file_name(theme); }

Result<std::vector<uint8_t>> shortcut_icon_bytes(const ThemeColors& theme) {
  return build_icon_png(SHORTCUT_ICON_SIZE, theme);
}

bool autostart_exists(const ShellFolders& folders) {
  std::error_code ec;
  return fs::exists(folders.autostart / DESKTOP_ENTRY_NAME, ec);
}

Result<void> write_autostart(const ShellFolders& folders, const std::string& program_file) {
  // No entry for an unknown or unwritable path: it would start nothing.
  const std::optional<std::string> text = autostart_entry(program_file);
  if (!text)
    return fail_with(ErrorKind::Invalid, "write the autostart entry",
                     "the program's own path cannot be written into a desktop entry");
  std::error_code ec;
  fs::create_directories(folders.autostart, ec);
  if (ec) return std::unexpected(Error{ErrorKind::Other, ec.value(), "create", folders.autostart, ec.message()});
  return replace_file(folders.autostart / DESKTOP_ENTRY_NAME, *text, ENTRY_MODE);
}

Result<void> remove_autostart(const ShellFolders& folders) {
  const fs::path entry = folders.autostart / DESKTOP_ENTRY_NAME;
  std::error_code ec;
  fs::remove(entry, ec);
  if (ec) return std::unexpected(Error{ErrorKind::Other, ec.value(), "remove", entry, ec.message()});
  return {};
}

ShortcutUpdate point_shortcut_icon(const fs::path& shortcut, const std::string& program_file, const fs::path& icon) {
  return update_entry_icon(shortcut, program_file, icon.string());
}

Result<void> write_icon_file(const fs::path& path, std::string_view bytes) {
  return replace_file(path, bytes, ENTRY_MODE);
}

void shortcuts_changed() {
  // Desktops watch the entry files themselves.
}

Result<void> open_target(const std::string& target) {
  const ShellTargetKind kind = shell_target_kind(target);
  if (kind == ShellTargetKind::Invalid) return fail_with(ErrorKind::Invalid, "open " + target, "not an address or a folder");
  return launch_default_handler(kind, target);
}

}  // namespace shell_edge
}  // namespace tarvelle
