// Stand-in until the shell integration lands.
#include "app/shell.h"

namespace tarvelle {

ShellFolders user_shell_folders() { return {}; }
void set_autostart(const ShellFolders&, const std::string&, bool) {}
bool autostart_enabled(const ShellFolders&) { return false; }
void update_shortcut_icons(const ShellFolders&, const std::filesystem::path&, const std::string&, const ThemeColors&) {}
void open_in_shell(const std::string&) {}

}  // namespace tarvelle
