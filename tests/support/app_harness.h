#pragma once
// An App on the fake desktop and a fake clock, with its folders in a fresh temporary folder.
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/webview_host.h"
#include "data/error.h"
#include "fake_clock.h"
#include "fake_desktop.h"
#include "scratch_shell.h"
#include "temp_dir.h"

namespace tarvelle::test {

class AppHarness {
 public:
  TempDir dir;
  ScratchShell shell{dir.path()};
  FakeDesktop desktop;
  FakeClock clock;
  std::unique_ptr<App> app;
  std::shared_ptr<int> launched_workers = std::make_shared<int>(0);
  // The cases are written for a Spanish system unless they say otherwise.
  std::string system_lang = "es";

  AppHarness() { std::filesystem::create_directories(data()); }

  HostEnvironment env() const {
    HostEnvironment e;
    e.roaming_base = dir / "roaming";
    e.local_base = dir / "local";
    e.program_file = path_text(dir / "program" / "tarvelle");
    e.shell = shell.folders();
    e.update.temp_folder = dir / "tmp";
    e.instance_retry_ms = 0;
    e.system_lang = system_lang;
    // Update workers are counted, never run: no test of the host reaches for the network.
    e.update.launch = [launched = launched_workers](std::move_only_function<void()>) { ++*launched; };
    return e;
  }

  // The data folder of a start without "--data".
  std::filesystem::path data() const { return dir / "roaming" / "Tarvelle"; }

  App& make() {
    PresenceOptions presence;
    presence.start_worker = false;  // record what is wanted, never talk to Discord
    app = std::make_unique<App>(desktop, clock, env(), std::move(presence));
    desktop.set_events(app.get());
    return *app;
  }

  StartupOutcome start(const std::vector<std::string>& args = {}) {
    make();
    return app->startup(args);
  }

  AppState& state() { return app->state(); }

  // Completes the current web view start: the view is made and its script registered.
  void finish_webview() {
    uint32_t generation = state().webview_generation;
    app->on_webview_started(generation, {});
    app->on_startup_script_added(generation, true, "script-" + std::to_string(++script_ids_));
  }

  // A message from the interface's own page.
  void page(const std::string& json) { app->on_page_message(PageMessage{json, page_address(), true, std::nullopt}); }

  void write(const std::string& name, std::string_view bytes) {
    auto path = data() / name;
    std::filesystem::create_directories(path.parent_path());
    write_file(path, bytes);
  }
  std::string read(const std::string& name) const { return read_file(data() / name); }
  bool exists(const std::string& name) const { return std::filesystem::exists(data() / name); }

 private:
  int script_ids_ = 0;
};

}  // namespace tarvelle::test
