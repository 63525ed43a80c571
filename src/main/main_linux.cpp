// The program entry on Linux: the main process, which waits in the tray.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/linux/linux_desktop.h"
#include "app/shell.h"

namespace {

std::filesystem::path xdg_base(const char* variable, const char* fallback_under_home) {
  if (const char* value = std::getenv(variable); value && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  if (!home || !home[0]) return {};
  return std::filesystem::path(home) / fallback_under_home;
}

bool has_display() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && x[0]) || (wayland && wayland[0]);
}

}  // namespace

int main(int argc, char** argv) {
  if (!has_display()) {
    std::fputs("tarvelle: no graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set)\n", stderr);
    return 2;
  }
  std::error_code ec;
  auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
  std::string program_file = ec ? std::string() : program.string();
  auto folder = ec ? std::filesystem::path(".") : program.parent_path();

  tarvelle::HostEnvironment env;
  env.roaming_base = xdg_base("XDG_DATA_HOME", ".local/share");
  env.local_base = xdg_base("XDG_STATE_HOME", ".local/state");
  env.program_file = program_file;
  env.shell = tarvelle::user_shell_folders();

  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  tarvelle::linux_edge::LinuxDesktop desktop((folder / "tarvelle-window").string());
  // A start that will show the window loads the toolkit meanwhile; a wrong guess costs only
  // a short-lived process.
  desktop.prestart_window(std::find(args.begin(), args.end(), "--hidden") == args.end());
  tarvelle::App app(desktop, tarvelle::system_clock(), std::move(env));
  desktop.set_events(&app);
  auto outcome = app.startup(args);
  if (!outcome.run_loop) return outcome.exit_code;
  return desktop.run();
}
