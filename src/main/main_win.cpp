// The program entry on Windows: a GUI program (no console) that waits in the notification area.
#include <windows.h>
#include <objbase.h>

#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/shell.h"
#include "app/win/entry_win.h"
#include "app/win/win_desktop.h"
#include "data/settings.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  // The main thread is a single-threaded apartment: the shell's objects and the web view need it.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // the result is ignored

  // GDI+ starts with the first drawing (draw/raster_gdiplus.cpp), once this is known to be
  // the first instance.

  tarvelle::HostEnvironment env;
  env.roaming_base = tarvelle::win_edge::known_folder(FOLDERID_RoamingAppData);
  env.local_base = tarvelle::win_edge::known_folder(FOLDERID_LocalAppData);
  env.program_file = tarvelle::win_edge::module_file_name();
  env.shell = tarvelle::user_shell_folders();
  env.system_lang = tarvelle::language_of_ui_langid(GetUserDefaultUILanguage());
  env.log_in_data_folder = true;  // a GUI program has no standard error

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
