#pragma once
// The page's commands: the one entry point and the Discord activity it builds.
#include <string>
#include <string_view>

#include "app/app_state.h"

namespace tarvelle {

void dispatch_ui_message(AppState& state, const Json& message);

// The activity object for Discord as compact JSON, from the page's "presence" member.
std::string build_activity(std::string_view api_base, const Json& presence);
// The first 120 code points, padded with a space to at least two.
std::string clip_presence_text(std::string_view text);
// "openUrl" opens only addresses under ApiBase and the fixed links.
bool url_allowed(std::string_view api_base, std::string_view url);

}  // namespace tarvelle
