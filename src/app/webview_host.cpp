// Stand-in until the host core lands.
#include "app/app_state.h"

namespace tarvelle {

std::string program_folder(const AppState& state) {
  auto parent = std::filesystem::path(state.env.program_file).parent_path();
  return parent.string();
}

bool post_to_ui(AppState& state, const Json& message) {
  if (!state.webview_ready) return false;
  return state.desktop.webview_post_json(to_json_text(message));
}

}  // namespace tarvelle
