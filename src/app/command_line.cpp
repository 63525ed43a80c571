// The start-up options: pure rules over the arguments, so that any bytes can be tried on them.
#include "app/command_line.h"

#include "app/number_text.h"
#include "data/error.h"

namespace tarvelle {

namespace {

// The value made absolute against the current folder (the system's full-path resolution),
// or unchanged when that fails.
std::filesystem::path absolute_or_same(const std::string& value) {
  const std::filesystem::path path = path_from_text(value);
  // An empty value is never resolved and stays an empty path.
  if (value.empty()) return path;
  return system_full_path(path).value_or(path);
}

struct OptionName {
  std::string_view name;
  bool takes_value;
};
// `takes_value` must agree with what parse_startup_options consumes; otherwise the scan would read
// a value as an option, or skip an option as a value.
constexpr OptionName OPTIONS[] = {
    {"--hidden", false}, {"--data", true},        {"--api", true},   {"--shot", true},
    {"--eval", true},    {"--shot-delay", true},  {"--help", false}, {"--version", false},
};

const OptionName* find_option(std::string_view arg) {
  for (const OptionName& option : OPTIONS)
    if (option.name == arg) return &option;
  return nullptr;
}

}  // namespace

// Stops at the first --help or --version, so unknown options after it are not collected.
CommandLineScan scan_command_line(const std::vector<std::string>& args) {
  CommandLineScan scan;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "--version") {
      scan.request = arg == "--help" ? CommandLineRequest::Help : CommandLineRequest::Version;
      return scan;
    }
    const OptionName* option = find_option(arg);
    if (option && option->takes_value) {
      // Steps over the value unread: in "--data --help" the loop never tests "--help". If the
      // value is missing, the index passes the end and the loop stops.
      ++i;
    } else if (!option && arg.starts_with("--")) {
      scan.unknown.push_back(arg);
    }
  }
  return scan;
}

// Arguments apply from left to right, so a repeated option overrides the earlier one. As the last
// argument, without a value, --data, --api and --shot-delay change nothing, while --shot and
// --eval clear what was set.
void parse_startup_options(const std::vector<std::string>& args, StartupOptions& options) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool has_value = i + 1 < args.size();
    if (arg == "--hidden") {
      options.hidden = true;
    } else if (arg == "--data") {
      if (!has_value) continue;
      options.data_dir = absolute_or_same(args[++i]);
      options.webview_data_dir = options.data_dir / "webview";
    } else if (arg == "--api") {
      if (!has_value) continue;
      options.api_base = args[++i];
    } else if (arg == "--shot") {
      if (!has_value) {
        options.shot_path.reset();
        continue;
      }
      options.shot_path = path_text(absolute_or_same(args[++i]));
    } else if (arg == "--eval") {
      if (!has_value) {
        options.eval_script.reset();
        continue;
      }
      options.eval_script = args[++i];
    } else if (arg == "--shot-delay") {
      if (!has_value) continue;
      // The value is consumed even when it is no number; the delay set before then stays.
      if (auto delay = parse_u32(args[++i])) options.shot_delay = *delay;
    }
  }
}

}  // namespace tarvelle
