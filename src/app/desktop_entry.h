#pragma once
// The Desktop Entry format (freedesktop.org): the portable rules
// under the Linux shell mechanism (shell_linux.cpp), kept apart so the tests can reach them.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelle {

// The autostart entry, and the launchers in the applications and desktop folders (the name of
// the packaged launcher too, so a per-user one takes its place in the menu).
inline constexpr std::string_view DESKTOP_ENTRY_NAME = "Tarvelle.desktop";
inline constexpr std::string_view LAUNCHER_ENTRY_NAME = "tarvelle.desktop";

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

// What open_in_shell hands to the desktop: a file system path or an address with a scheme.
enum class ShellTargetKind { Path, Uri, Invalid };
ShellTargetKind shell_target_kind(std::string_view target);

}  // namespace tarvelle
