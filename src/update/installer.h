#pragma once
// The operating system's side of installing: the temporary folder, the file, the process.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "data/error.h"

namespace tarvelle {

// What the system's programs carry after their name: "" on POSIX, ".exe" on Windows.
extern const std::string_view INSTALLER_SUFFIX;

// The installer's start in both forms the systems take: an argument vector (program path
// first) and one command line (Windows).
struct InstallerCommand {
  std::vector<std::string> arguments;
  std::string command_line;
};

// The system's temporary folder; empty when there is none.
std::filesystem::path system_temp_folder();

// Writes the whole installer to path, creating it or truncating our own earlier one, and makes
// it executable for the user only. Refuses a symbolic link or a file someone else owns.
[[nodiscard]] Result<void> write_installer(const std::filesystem::path& path, std::string_view bytes);

// Starts the installer as a process of its own (no shell), in working_folder, with our
// environment; does not wait for it.
[[nodiscard]] Result<void> start_installer(const std::filesystem::path& path, const InstallerCommand& command,
                                          const std::filesystem::path& working_folder);

}  // namespace tarvelle
