#pragma once
// Autostart, the shortcuts' icon, and opening links and folders: what the program decides.
// How each is done belongs to the desktop's own mechanism, declared at the end and written per
// platform: shell_linux.cpp (an XDG Autostart entry, the launchers' Desktop Entry files, GIO)
// and shell_win.cpp (the registry's Run key, the installer's .lnk files, ShellExecuteW).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "data/error.h"
#include "data/settings.h"

namespace tarvelle {

// Where the desktop keeps what this module touches.
struct ShellFolders {
  // The autostart entry's place: the XDG autostart folder, or the registry key under
  // HKEY_CURRENT_USER (Software\Microsoft\Windows\CurrentVersion\Run).
  std::filesystem::path autostart;
  // The folders holding the installer's shortcuts, in the order they are updated: the
  // applications (Start-menu programs) folder, then the desktop folder.
  std::vector<std::filesystem::path> shortcuts;
};

// The current user's folders (XDG base directories; the known folders on Windows).
ShellFolders user_shell_folders();

// Writes (on) or removes (off) the autostart entry, which starts program_file with --hidden.
// A failure leaves the earlier state and says why.
[[nodiscard]] Result<void> set_autostart(const ShellFolders& folders, const std::string& program_file, bool on);
// True when the autostart entry exists (its content is not looked at).
bool autostart_enabled(const ShellFolders& folders);
// Points the shortcuts that start program_file at the icon file of this theme in data_dir
// (the format the desktop's shortcuts take), drawing that file when it does not exist yet;
// icon files of earlier themes are removed.
void update_shortcut_icons(const ShellFolders& folders, const std::filesystem::path& data_dir,
                           const std::string& program_file, const ThemeColors& theme);
// The desktop's default handler for a web address or a folder, without a shell.
[[nodiscard]] Result<void> open_in_shell(const std::string& target);

// An icon file of an earlier theme: "icon*.png" or "icon*.ico" in any letter case, other than keep.
bool is_old_icon_file(std::string_view name, std::string_view keep);

// ---- The mechanism (shell_linux.cpp, shell_win.cpp) ----
namespace shell_edge {

// The name of the installer's shortcut in each folder of ShellFolders::shortcuts.
std::string_view shortcut_file_name();
// The shortcuts' icon file for a theme: its name and its bytes (a PNG image on Linux, whose
// icon rules take no .ico; the six-image .ico file on Windows).
std::string shortcut_icon_name(const ThemeColors& theme);
[[nodiscard]] Result<std::vector<uint8_t>> shortcut_icon_bytes(const ThemeColors& theme);

bool autostart_exists(const ShellFolders& folders);
[[nodiscard]] Result<void> write_autostart(const ShellFolders& folders, const std::string& program_file);
// Removing an entry that is not there succeeds.
[[nodiscard]] Result<void> remove_autostart(const ShellFolders& folders);

enum class ShortcutUpdate { Unchanged, Written, Failed };
// Points the shortcut at icon when it starts program_file. Unchanged when there is no
// shortcut, when it starts something else or when it shows icon already; Failed when it
// should change and could not.
ShortcutUpdate point_shortcut_icon(const std::filesystem::path& shortcut, const std::string& program_file,
                                   const std::filesystem::path& icon);
// Writes the icon file whole or not at all: a half-written one would pass for finished.
[[nodiscard]] Result<void> write_icon_file(const std::filesystem::path& path, std::string_view bytes);
// Tells the shell that shortcut icons changed, where it needs telling.
void shortcuts_changed();
// Opens a web address or a folder with the default handler.
[[nodiscard]] Result<void> open_target(const std::string& target);

}  // namespace shell_edge
}  // namespace tarvelle
