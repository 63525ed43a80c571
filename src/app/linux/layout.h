#pragma once
// Where the main program finds the window program and the interface: beside itself (the build
// folder, the per-user installation) or in their places under an installation prefix.
#include <filesystem>
#include <string_view>

namespace tarvelle::linux_edge {

struct ProgramLayout {
  std::filesystem::path window_program;
  std::filesystem::path ui_folder;
};

// window_dir and ui_dir are relative to the folder of the installed main program.
ProgramLayout find_program_layout(const std::filesystem::path& program_folder, std::string_view window_dir,
                                  std::string_view ui_dir);
// The same with the folders this build installs to.
ProgramLayout find_program_layout(const std::filesystem::path& program_folder);

}  // namespace tarvelle::linux_edge
