#pragma once
// The script that hands the page its stored documents and the host's facts before it runs.
#include <cstdint>
#include <string>

#include "app/app_state.h"

namespace tarvelle {

// HostInfo as compact JSON: autostart, api, discordId, version, update, updateCheck
// ({"lastOk", "lastFailed", "error" while the last check failed}), "damaged" when a document of
// this run was set aside ({"app"|"profile": {"file", "folder"}}) and "missedNotices" while
// notices nobody could show wait ([{"title", "text", "at"}]).
Json update_check_json(const UpdateCheckState& check);
std::string host_info_json(const AppState& state);
// window.__APP__=...;window.__DATA__=...;window.__HOST__=...; (damaged documents are set aside
// on the way, and named in the host's facts).
std::string build_startup_script(AppState& state);

// Replaces the registered script; the continuation runs once the registration is confirmed.
// Fails (with the desktop's error) when the registration call itself failed; a script on its
// way has handed the page the missed notices.
[[nodiscard]] Result<void> install_startup_script(AppState& state, ScriptContinuation then);
void startup_script_added(AppState& state, uint32_t generation, bool ok, const std::string& script_id);

}  // namespace tarvelle
