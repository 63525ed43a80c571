#pragma once
// The start-up options and their rules over the command line's arguments.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/number_text.h"

namespace tarvelle {

struct StartupOptions {
  std::filesystem::path data_dir;          // DataDir
  std::filesystem::path webview_data_dir;  // WebViewDataDir
  std::string api_base;                    // ApiBase
  std::optional<std::string> shot_path;
  std::optional<std::string> eval_script;
  uint32_t shot_delay = 2500;
  bool hidden = false;
  bool shot_mode() const { return shot_path.has_value(); }
};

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

}  // namespace tarvelle
