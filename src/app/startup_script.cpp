#include "app/startup_script.h"

#include <algorithm>
#include <utility>

#include "app/away.h"
#include "data/config.h"
#include "app/documents.h"
#include "app/running_timer.h"
#include "app/shell.h"
#include "app/tray.h"
#include "app/webview_host.h"
#include "data/store.h"

namespace tarvelle {

namespace {

Json kept_file(const DamagedDocument& damaged) {
  Json kept = Json::object({{"file", path_text(damaged.kept.filename())}, {"folder", path_text(damaged.kept.parent_path())}});
  // The page opened the backup: it says so, with the backup's time.
  if (damaged.previous_ms) kept["previous"] = *damaged.previous_ms;
  return kept;
}

}  // namespace

Json update_check_json(const UpdateCheckState& check) {
  auto moment = [](const std::optional<int64_t>& ms) { return ms ? Json(*ms) : Json(nullptr); };
  Json out = Json::object({{"lastOk", moment(check.last_ok)}, {"lastFailed", moment(check.last_failed)}});
  if (check.last_failed && (!check.last_ok || *check.last_failed > *check.last_ok)) out["error"] = check.error;
  return out;
}

std::string host_info_json(const AppState& state) {
  Json host = Json::object();
  host["autostart"] = autostart_enabled(state.env.shell);
  host["api"] = state.options.api_base;
  host["discordId"] = std::string(DiscordAppId);
  host["version"] = std::string(AppVersion);
  host["update"] = state.pending_update ? Json(state.pending_update->version) : Json(nullptr);
  host["away"] = away_support_json(state);
  // The system's language by the host's rule, which the page follows on a first start so that
  // both speak the same language (the web engine's own report may follow another variable).
  host["systemLang"] = state.env.system_lang;
  // A build whose updates come with the system's packages: the page says so instead of "latest".
  if (!state.env.self_update) host["selfUpdate"] = false;
  // A build shipped without an update server: About says so instead of "the latest version known".
  if (!update_server_set_up(state.options.api_base)) host["updatesSetUp"] = false;
  // Damaged documents set aside in this run, so the page can say where they are.
  Json damaged = Json::object();
  if (auto app = state.damaged_documents.find("app"); app != state.damaged_documents.end())
    damaged["app"] = kept_file(app->second);
  if (state.current_profile) {
    if (auto profile = state.damaged_documents.find(*state.current_profile); profile != state.damaged_documents.end())
      damaged["profile"] = kept_file(profile->second);
  }
  if (!damaged.empty()) host["damaged"] = std::move(damaged);
  host["updateCheck"] = update_check_json(state.update_check);
  if (!state.missed_notices.empty()) {
    Json missed = Json::array();
    for (const MissedNotice& notice : state.missed_notices)
      missed.push_back(Json::object({{"title", notice.title}, {"text", notice.text}, {"at", notice.at}}));
    host["missedNotices"] = std::move(missed);
  }
  return to_json_text(host);
}

std::string build_startup_script(AppState& state) {
  // A clock set while the window was away: the page computes from the run's start at once,
  // so the stored start moves before the page reads it.
  (void)follow_clock(state, ClockFollow::NewPage);
  std::string data = "null";
  if (state.current_profile && is_valid_id(*state.current_profile))
    data = document_for_page(state, profile_path(state.paths, *state.current_profile), *state.current_profile);
  std::string app = document_for_page(state, state.paths.app_json, "app");
  std::string host = host_info_json(state);
  return "window.__APP__=" + app + ";window.__DATA__=" + data + ";window.__HOST__=" + host + ";";
}

Result<void> install_startup_script(AppState& state, ScriptContinuation then) {
  const uint32_t generation = state.webview_generation;
  std::string previous = std::exchange(state.startup_script_id, std::string());
  if (!previous.empty()) state.desktop.webview_remove_startup_script(previous);
  std::string script = build_startup_script(state);
  if (auto added = state.desktop.webview_add_startup_script(generation, script); !added) return added;
  state.pending_scripts.push_back({generation, then});
  missed_notices_handed_over(state);  // the script carries them to the page
  return {};
}

void startup_script_added(AppState& state, uint32_t generation, bool ok, const std::string& script_id) {
  auto pending = std::find_if(state.pending_scripts.begin(), state.pending_scripts.end(),
                              [&](const PendingScript& p) { return p.generation == generation; });
  if (pending == state.pending_scripts.end()) return;
  ScriptContinuation then = pending->then;
  state.pending_scripts.erase(state.pending_scripts.begin(), pending + 1);
  if (!ok || !webview_is_current(state, generation)) return;
  // Two registrations in flight: the earlier one's id may have been stored meanwhile; keep
  // only the newest script so that one assignment runs per document.
  if (!state.startup_script_id.empty() && state.startup_script_id != script_id)
    state.desktop.webview_remove_startup_script(state.startup_script_id);
  state.startup_script_id = script_id;
  auto loaded = then == ScriptContinuation::Navigate ? state.desktop.webview_navigate(page_address())
                                                     : state.desktop.webview_reload();
  if (!loaded) log_error(loaded.error());
}

}  // namespace tarvelle
