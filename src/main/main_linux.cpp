// The program entry on Linux: the main process, which waits in the tray.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "data/config.h"
#include "app/linux/layout.h"
#include "app/linux/linux_desktop.h"
#include "app/shell.h"
#include "app/startup.h"
#include "app/user_folders.h"
#include "data/settings.h"

namespace {

// Runs one start of the program from command line to event loop. Help and version requests are
// answered first, then a missing display ends the start with code 2, so neither path builds a
// desktop or an App. After that the program's own location yields the layout, the layout and the
// user's folders fill the environment, and the desktop and App are built and tied together. App
// startup then decides whether the desktop's loop runs or its exit code is returned at once.
constexpr const char* USAGE =
    "Usage: tarvelle [OPTION]...\n"
    "Keeps your commissions, clients and delivery deadlines, and times the work on each\n"
    "commission from the notification area.\n"
    "\n"
    "  --hidden           start in the notification area, without opening the window\n"
    "  --data FOLDER      keep the documents in FOLDER (default: $XDG_DATA_HOME/Tarvelle,\n"
    "                     that is ~/.local/share/Tarvelle); one program runs per folder\n"
    "  --api ADDRESS      use ADDRESS as the web API (its server also offers the updates)\n"
    "  --shot FILE        write a PNG picture of the interface to FILE, then quit\n"
    "  --eval SCRIPT      with --shot: run SCRIPT in the page before the picture\n"
    "  --shot-delay MS    with --shot: wait MS milliseconds before the picture (default 2500)\n"
    "  --help             show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "A second start with the same data folder opens the window of the running one.\n"
    "The manual page, tarvelle(1), describes the files and the exit codes.\n";

// A variable that is set but empty counts as unset. Only the text is looked at and no connection
// is tried, so a stale value such as DISPLAY=:9 still passes.
bool has_display() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && x[0]) || (wayland && wayland[0]);
}

}  // namespace

int main(int argc, char** argv) {
  // Skips the program name; with argc 0 both ends are argv, which gives an empty list instead of a
  // range running backwards.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  // Answered before anything else: no display needed, no file touched.
  const tarvelle::CommandLineScan scan = tarvelle::scan_command_line(args);
  if (scan.request == tarvelle::CommandLineRequest::Help) {
    std::fputs(USAGE, stdout);
    // The text may still sit in stdio's buffer, so a full disk or closed output can first show at
    // this flush; it then gives exit code 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (scan.request == tarvelle::CommandLineRequest::Version) {
    std::printf("Tarvelle %.*s\n", static_cast<int>(tarvelle::AppVersion.size()), tarvelle::AppVersion.data());
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  for (const std::string& unknown : scan.unknown)
    std::fprintf(stderr, "tarvelle: unknown option %s ignored (tarvelle --help lists the options)\n", unknown.c_str());

  if (!has_display()) {
    std::fputs("tarvelle: no graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set)\n", stderr);
    return 2;
  }
  std::error_code ec;
  // The link gives the running binary's real path whatever the working directory:
  // /opt/x/bin/tarvelle gives the folder /opt/x/bin. If it can't be read, program_file stays empty
  // and the layout search starts from the current folder.
  auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
  std::string program_file = ec ? std::string() : program.string();
  auto folder = ec ? std::filesystem::path(".") : program.parent_path();
  const tarvelle::linux_edge::ProgramLayout layout = tarvelle::linux_edge::find_program_layout(folder);

  tarvelle::HostEnvironment env;
  env.roaming_base = tarvelle::user_folders().data;
  env.local_base = tarvelle::user_folders().state;
  env.program_file = program_file;
  env.ui_folder = layout.ui_folder.string();
  env.shell = tarvelle::user_shell_folders();
  // Passed in the order of POSIX precedence, LC_ALL first; getenv gives null for an unset one.
  env.system_lang = tarvelle::language_of_locale_variables(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                                                           std::getenv("LANG"));

  tarvelle::linux_edge::LinuxDesktop desktop(layout.window_program.string());
  // A start that will show the window loads the toolkit meanwhile; a wrong guess costs only
  // a short-lived process.
  desktop.prestart_window(std::find(args.begin(), args.end(), "--hidden") == args.end());
  tarvelle::App app(desktop, tarvelle::system_clock(), std::move(env));
  // App needs the desktop at construction, so its own address can only be handed back here, before
  // startup and the loop.
  desktop.set_events(&app);
  auto outcome = app.startup(args);
  if (!outcome.run_loop) return outcome.exit_code;
  return desktop.run();
}
