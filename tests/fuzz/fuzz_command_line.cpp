// The command line on any arguments (the bytes split at NUL): never crashes; the scan and the
// options agree on which arguments are values, and only a valid number changes the delay.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty()) {
    const size_t nul = rest.find('\0');
    args.emplace_back(rest.substr(0, nul));
    rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
  }
  const tarvelle::CommandLineScan scan = tarvelle::scan_command_line(args);
  for (const std::string& unknown : scan.unknown) fuzz::check(unknown.starts_with("--"));
  if (scan.request != tarvelle::CommandLineRequest::Start) return 0;

  tarvelle::StartupOptions options;
  options.shot_delay = 7;
  tarvelle::parse_startup_options(args, options);
  bool delay_given = false;
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--data" || args[i] == "--api" || args[i] == "--shot" || args[i] == "--eval") {
      ++i;  // a value, whatever it says
    } else if (args[i] == "--shot-delay") {
      if (tarvelle::parse_u32(args[++i])) delay_given = true;
    }
  }
  if (!delay_given) fuzz::check(options.shot_delay == 7);
  // A value is never taken for an option: "--data --hidden" names a folder.
  bool hidden = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--hidden") hidden = true;
    else if (args[i] == "--data" || args[i] == "--api" || args[i] == "--shot" || args[i] == "--eval" ||
             args[i] == "--shot-delay")
      ++i;
  }
  fuzz::check(options.hidden == hidden);
  return 0;
}
