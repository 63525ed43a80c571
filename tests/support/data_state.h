#pragma once
// An AppState over a fresh data folder, a recording desktop and a fake clock.
#include <filesystem>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "fake_clock.h"
#include "fake_desktop.h"
#include "temp_dir.h"

namespace tarvelle::test {

class NoUpdateEvents : public UpdateEvents {
 public:
  void on_update_found(UpdateInfo) override {}
  void on_update_checked(Result<void>) override {}
  void on_update_done(Result<void>) override {}
};

struct DataState {
  DataState();
  TempDir dir;
  FakeDesktop desktop;
  FakeClock clock;
  NoUpdateEvents update_events;
  AppState state;

  // A started web view that accepts posts, the window shown or hidden.
  void open_window(bool visible = true);
  // The active profile "main" with this document text.
  void write_profile(std::string_view text, std::string_view id = "main");
  std::string profile_text(std::string_view id = "main") const;
  std::filesystem::path beat() const { return state.paths.beat; }
};

}  // namespace tarvelle::test
