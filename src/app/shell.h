#pragma once
// Autostart, the shortcut entries' icon, and opening links and folders.
#include <filesystem>
#include <string>
#include <vector>

#include "data/settings.h"

namespace tarvelle {

// Where the desktop keeps what this module touches.
struct ShellFolders {
  std::filesystem::path autostart;               // $XDG_CONFIG_HOME/autostart
  std::vector<std::filesystem::path> shortcuts;  // applications folder, then the desktop folder
};

// The user's folders by the XDG standards (HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, user-dirs).
ShellFolders user_shell_folders();

void set_autostart(const ShellFolders& folders, const std::string& program_file, bool on);
bool autostart_enabled(const ShellFolders& folders);
void update_shortcut_icons(const ShellFolders& folders, const std::filesystem::path& data_dir,
                           const std::string& program_file, const ThemeColors& theme);
// The desktop's default handler for a web address or a folder, without a shell.
void open_in_shell(const std::string& target);

}  // namespace tarvelle
