#pragma once
// Autostart, the shortcut entries' icon, and opening links and folders.
//
// On Linux these follow the freedesktop standards: autostart is the XDG Autostart entry
// $XDG_CONFIG_HOME/autostart/Tarvelle.desktop, the shortcuts are the installer's
// tarvelle.desktop launchers in the applications folder and in the desktop folder (the name of
// the packaged launcher too, so a per-user one takes its place in the menu), and links open
// with the desktop's default handler.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/error.h"
#include "data/settings.h"

namespace tarvelle {

// Where the desktop keeps what this module touches.
struct ShellFolders {
  std::filesystem::path autostart;               // $XDG_CONFIG_HOME/autostart
  std::vector<std::filesystem::path> shortcuts;  // applications folder, then the desktop folder
};

inline constexpr std::string_view DESKTOP_ENTRY_NAME = "Tarvelle.desktop";  // the autostart entry
inline constexpr std::string_view LAUNCHER_ENTRY_NAME = "tarvelle.desktop";

// The user's folders by the XDG standards (HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, user-dirs).
ShellFolders user_shell_folders();

// Writes (on) or deletes (off) the autostart entry; it starts program_file with --hidden.
// Failures leave the earlier state and are not reported.
void set_autostart(const ShellFolders& folders, const std::string& program_file, bool on);
// True when the autostart entry exists.
bool autostart_enabled(const ShellFolders& folders);
// Points the Icon key of the launcher entries that start program_file at the PNG icon of this
// theme in data_dir, drawing that file when it does not exist yet.
void update_shortcut_icons(const ShellFolders& folders, const std::filesystem::path& data_dir,
                           const std::string& program_file, const ThemeColors& theme);
// The desktop's default handler for a web address or a folder, without a shell.
void open_in_shell(const std::string& target);

// ---- Desktop Entry rules (portable; exposed for the tests) ----

// The escapes of a value of type string: \s, \n, \t, \r and \\ (writing escapes every
// backslash, tab, newline and carriage return, and a leading space).
std::string escape_entry_string(std::string_view text);
// Reading undoes the five escapes; any other backslash pair is kept as it stands.
std::string unescape_entry_string(std::string_view value);

// One Exec argument in double quotes, with ", `, $ and \ escaped by a backslash and % doubled.
// The result still needs escape_entry_string to become part of the Exec value.
std::string quote_exec_argument(std::string_view argument);
// The arguments of an Exec value (already string-unescaped): quoting undone, then field codes
// expanded with no files (%% gives %, other codes vanish). None when the value is malformed.
std::optional<std::vector<std::string>> split_exec(std::string_view exec);

// The value of key in the [Desktop Entry] group (string-unescaped), or none.
std::optional<std::string> desktop_entry_value(std::string_view entry, std::string_view key);
// The entry with its Icon key set to icon (added after the group header when missing);
// every other byte stays as it was. None when the entry has no [Desktop Entry] group.
std::optional<std::string> with_entry_icon(std::string_view entry, std::string_view icon);

// The autostart entry for program_file, or none when the path cannot be written into an
// entry (empty, or not UTF-8).
std::optional<std::string> autostart_entry(const std::string& program_file);

// True when the Exec value (string-unescaped) starts program_file: the same path after
// lexical normalisation, or the same file on disk; a bare name is looked up in PATH.
bool exec_starts_program(std::string_view exec, const std::string& program_file);

// An icon file of an earlier theme: "icon*.png" or "icon*.ico" in any letter case, other than keep.
bool is_old_icon_file(std::string_view name, std::string_view keep);

// XDG_DESKTOP_DIR from the text of user-dirs.dirs, or none when it is not set there.
std::optional<std::filesystem::path> desktop_dir_from_user_dirs(std::string_view text,
                                                                const std::filesystem::path& home);

// What open_in_shell hands to the desktop: a file system path or an address with a scheme.
enum class ShellTargetKind { Path, Uri, Invalid };
ShellTargetKind shell_target_kind(std::string_view target);

// ---- OS edge (shell_linux.cpp) ----

// Replaces target with bytes through a temporary file in its folder, flushed and renamed
// over it, with the given permission bits; the target is never partly written.
std::expected<void, Error> replace_file(const std::filesystem::path& target, std::string_view bytes,
                                              std::filesystem::perms mode);
// The home folder from the user database, for when HOME is unset; "" when unknown.
std::filesystem::path home_folder_fallback();
// Hands an absolute path (as a file URI) or an address to the default handler.
void launch_default_handler(ShellTargetKind kind, const std::string& target);

}  // namespace tarvelle
