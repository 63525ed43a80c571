/*
 * Puts an AppState straight into a known state: paths under a temporary folder, no presence
 * worker, then the web view or profile a case asks for, without running a start-up.
 */
#include "data_state.h"

namespace tarvelle::test {

namespace {
PresenceOptions no_worker() {
  PresenceOptions options;
  options.start_worker = false;
  return options;
}
}  // namespace

DataState::DataState() : state(desktop, clock, update_events, no_worker()) {
  state.paths = StorePaths::under(dir.path());
  state.env.system_lang = state.lang = "es";  // a Spanish system
  std::filesystem::create_directories(state.paths.profiles);
}

void DataState::open_window(bool visible) {
  // An empty spec is enough, since FakeDesktop refuses posts while webview is unset.
  desktop.webview = WebViewSpec{};
  desktop.visible = visible;
  state.webview_ready = true;
}

void DataState::write_profile(std::string_view text, std::string_view id) {
  state.current_profile = std::string(id);
  write_file(profile_path(state.paths, id), text);
}

std::string DataState::profile_text(std::string_view id) const { return read_file(profile_path(state.paths, id)); }

}  // namespace tarvelle::test
