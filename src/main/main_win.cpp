// The program entry on Windows: a GUI program (no console) that waits in the notification area.
#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <gdiplus.h>

#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/shell.h"
#include "app/win/entry_win.h"
#include "app/win/win_desktop.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  // The main thread is a single-threaded apartment: the shell's objects and the web view need it.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // the result is ignored

  // Version 1, no debug callback, with its background thread; started once for the process.
  Gdiplus::GdiplusStartupInput gdiplus_input;
  ULONG_PTR gdiplus_token = 0;
  Gdiplus::GdiplusStartup(&gdiplus_token, &gdiplus_input, nullptr);

  tarvelle::HostEnvironment env;
  env.roaming_base = tarvelle::win_edge::known_folder(FOLDERID_RoamingAppData);
  env.local_base = tarvelle::win_edge::known_folder(FOLDERID_LocalAppData);
  env.program_file = tarvelle::win_edge::module_file_name();
  env.shell = tarvelle::user_shell_folders();

  std::vector<std::string> args = tarvelle::win_edge::split_command_line(GetCommandLineW());
  if (!args.empty()) args.erase(args.begin());

  // Never freed: detached workers may still post to the desktop while the process ends.
  auto* desktop = new tarvelle::win_edge::WinDesktop(instance);
  auto* app = new tarvelle::App(*desktop, tarvelle::system_clock(), std::move(env));
  desktop->set_events(app);
  const tarvelle::StartupOutcome outcome = app->startup(args);
  if (!outcome.run_loop) return outcome.exit_code;
  return desktop->run();
}
