/*
 * Looks for the window program as a regular file, first in the main program's own folder and then
 * in the given relative folders; the interface folder comes from whichever place matches.
 */
#include "app/linux/layout.h"

#include <system_error>

#include "app/linux/install_layout.h"

namespace fs = std::filesystem;

namespace tarvelle::linux_edge {

ProgramLayout find_program_layout(const fs::path& program_folder, std::string_view window_dir,
                                  std::string_view ui_dir) {
  const ProgramLayout beside{program_folder / "tarvelle-window", program_folder / "ui"};
  std::error_code ec;
  // Passing ec makes a failed check count as absent instead of throwing.
  if (fs::is_regular_file(beside.window_program, ec)) return beside;
  // From /usr/bin, "../lib/x" gives /usr/lib/x/tarvelle-window.
  const ProgramLayout installed{(program_folder / window_dir / "tarvelle-window").lexically_normal(),
                                (program_folder / ui_dir).lexically_normal()};
  if (fs::is_regular_file(installed.window_program, ec)) return installed;
  // Neither is there: what fails later names the folder beside the program.
  return beside;
}

ProgramLayout find_program_layout(const fs::path& program_folder) {
  return find_program_layout(program_folder, INSTALLED_WINDOW_DIR, INSTALLED_UI_DIR);
}

}  // namespace tarvelle::linux_edge
