#pragma once
// The command line, the instance name and the first window placement.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"

namespace tarvelle {

// The option rules over the arguments after the program name; `options` holds the defaults.
void parse_startup_options(const std::vector<std::string>& args, StartupOptions& options);

// The system's full-path resolution of a path against the current folder: GetFullPathNameW on
// Windows (which also folds "." and ".." as the system does), the lexical absolute path
// elsewhere (full_path_*.cpp). None when it fails.
std::optional<std::filesystem::path> system_full_path(const std::filesystem::path& path);

// What the command line asks for before anything else happens. Values of options are skipped
// by the same rules as above, so "--data --help" names a folder and asks for no help.
enum class CommandLineRequest { Start, Help, Version };
struct CommandLineScan {
  CommandLineRequest request = CommandLineRequest::Start;  // the first of --help, --version
  std::vector<std::string> unknown;  // arguments beginning with "--" that name no option
};
CommandLineScan scan_command_line(const std::vector<std::string>& args);

// An unsigned 32-bit decimal with an optional leading "+"; none for anything else.
std::optional<uint32_t> parse_u32(std::string_view text);

// "Tarvelle-" + FNV-1a 64 (lower-case hex) of the full lower-case mapping of the folder text.
std::string instance_name_for(std::string_view data_dir_text);
uint64_t fnv1a64(std::string_view bytes);

struct WindowSizes {
  Size default_size;
  Size min_track_size;
};
WindowSizes compute_window_sizes(const WorkArea& work);

// Truncated toward zero, saturated to 32 bits, NaN as 0.
int32_t to_pixels(double value);

// window.txt: five comma-separated signed 32-bit integers, white space around each allowed.
struct StoredPlacement {
  Rect rect;
  bool maximized = false;
};
std::optional<StoredPlacement> parse_window_placement(std::string_view text);
std::string format_window_placement(const Rect& rect, bool maximized);

// The stored placement when it is usable, else the default size centred in the work area.
Rect initial_window_rect(const Desktop& desktop, const std::optional<StoredPlacement>& stored, const WorkArea& work,
                         Size default_size, bool& restore_maximized);

}  // namespace tarvelle
