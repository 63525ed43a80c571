/*
 * Carries out what the page asks for: a parsed message comes in, its "type" picks a branch, and
 * the branch checks the members it needs before it touches files, the desktop or the shared
 * AppState. Messages that fail those checks are mostly dropped without a reply. Saves, autostart
 * changes and failed deletions are answered to the page, while other failures go to the log. The
 * address check and the Discord activity builder at the end take no state, so their results rest
 * on their arguments alone.
 */
#include "app/ui_messages.h"

#include <filesystem>
#include <system_error>

#include "app/app_settings.h"
#include "app/away.h"
#include "data/config.h"
#include "app/documents.h"
#include "app/running_timer.h"
#include "app/shell.h"
#include "app/startup_script.h"
#include "app/tray.h"
#include "app/updates.h"
#include "app/webview_host.h"
#include "app/window.h"
#include "data/error.h"
#include "data/settings.h"
#include "data/store.h"
#include "data/timer.h"
#include "discord/presence.h"
#include "update/update.h"

namespace tarvelle {

namespace {

// Counted in code points, not bytes, so accented or non-Latin text keeps as many characters as
// plain ASCII.
constexpr size_t PRESENCE_TEXT_LIMIT = 120;

// Only a JSON true counts: a missing member, the number 1 and the string "true" all read as false.
bool is_true(const Json& message, std::string_view name) {
  const Json* value = json_member(message, name);
  return value && value->is_boolean() && value->get<bool>();
}

// Null means missing or not a string, which callers can tell from an empty string. The pointer
// refers into the message, so it must not outlive it.
const std::string* string_member(const Json& message, std::string_view name) {
  const Json* value = json_member(message, name);
  return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

void save_profile(AppState& state, const std::string& id, const Json& message) {
  // The id becomes part of a file path below, so it is checked first; a bad one ends here without
  // an answer.
  if (!is_valid_id(id)) return;
  const std::string* text = string_member(message, "json");
  if (!text) return;
  auto stored = store_document(state, profile_path(state.paths, id), *text);
  // Answered before the failure check, so the page hears of a failed save as well as a good one.
  answer_save(state, "profile", id, stored);
  if (!stored) return;
  // Saving a profile other than the current one must not change the running timer.
  if (!state.current_profile || *state.current_profile != id) return;
  const Json* run = json_member(message, "run");
  if (run && run->is_object()) {
    set_running_timer(state, RunningTimer{json_text(*run, "name"), json_int(*run, "start"), json_int(*run, "base")});
  } else {
    // A saved current profile without a "run" object means that no timer runs, so the old one is
    // cleared.
    set_running_timer(state, std::nullopt);
  }
}

// All four colours are parsed before anything changes, so one bad colour leaves the previous theme
// whole.
void apply_theme(AppState& state, const Json& message) {
  const std::string color = json_text(message, "color");
  const std::string accent = json_text(message, "accent");
  const std::string on = json_text(message, "on");
  const Json* accent2_member = json_member(message, "accent2");
  // The fallback covers only a missing accent2; one that is present but does not parse rejects the
  // whole theme.
  const std::string accent2 = accent2_member ? json_text(accent2_member) : accent;

  auto background = parse_color(color);
  if (!background) return;
  const bool dark = is_true(message, "dark");
  auto accent_rgb = parse_color(accent);
  if (!accent_rgb) return;
  auto accent2_rgb = parse_color(accent2);
  if (!accent2_rgb) return;
  auto on_rgb = parse_color(on);
  if (!on_rgb) return;

  // Stored before the calls below that receive only the state. A web view started later also takes
  // its background from here.
  state.theme_colors = ThemeColors{*background, *accent_rgb, *accent2_rgb, *on_rgb, dark};
  set_background(state, *background);
  state.desktop.window_set_background(*background);
  apply_title_bar_theme(state);
  refresh_icons(state);
  if (!state.options.shot_mode()) {
    std::error_code ec;
    auto marker = path_from_text(program_folder(state)) / "installed.txt";
    // symlink_status looks at the entry itself without following a link, and with ec a failed
    // lookup reads as "not there" instead of throwing.
    if (std::filesystem::exists(std::filesystem::symlink_status(marker, ec)))
      update_shortcut_icons(state.env.shell, state.options.data_dir, state.env.program_file, state.theme_colors);
  }
  if (auto written = write_theme_file(state, color, dark, accent, on, accent2); !written) log_error(written.error());
}

void reload(AppState& state) {
  load_current_profile(state);
  reload_running_timer(state);
  // With no view ready there is no page to reload; webview_started installs the script itself when
  // a view comes up.
  if (state.webview_ready) {
    // A failure leaves the page as it is; the web view is gone or going, and says so itself.
    if (auto installed = install_startup_script(state, ScriptContinuation::Reload); !installed)
      log_error(installed.error());
  }
}

void save_app(AppState& state, const Json& message) {
  const std::string* text = string_member(message, "json");
  if (!text) return;
  // The id is empty because there is one app document, not one per profile. The settings are
  // loaded again whether or not the store succeeded.
  answer_save(state, "app", "", store_document(state, state.paths.app_json, *text));
  load_app_settings(state);
}

// The page's checkbox follows the state in force, with the system's words when the change failed.
void answer_autostart(AppState& state, const Result<void>& changed) {
  // Read back after the attempt, since the caller's set_autostart has already run, so a refused
  // change shows the old state.
  Json answer = Json::object({{"type", "autostart"}, {"on", autostart_enabled(state.env.shell)}});
  if (!changed) {
    log_error(changed.error());
    answer["error"] = changed.error().message;
  }
  post_to_ui(state, answer);
}

// The page said the data is gone: when a file stayed, it says so instead.
void answer_delete(AppState& state, const std::string& id, const Result<void>& deleted) {
  if (deleted) return;
  log_error(deleted.error());
  post_to_ui(state, Json::object({{"type", "deleteFailed"},
                                  {"id", id},
                                  {"error", deleted.error().message},
                                  {"path", path_text(deleted.error().path)}}));
}

void presence(AppState& state, const Json& message) {
  const Json* p = json_member(message, "presence");
  if (!p || !p->is_object()) {
    // No presence object means no activity: nullopt is passed on instead of an empty activity.
    set_presence(state.presence, std::string(DiscordAppId), std::nullopt);
    return;
  }
  set_presence(state.presence, std::string(DiscordAppId), build_activity(state.options.api_base, *p));
}

}  // namespace

bool url_allowed(std::string_view api_base, std::string_view url) {
  for (std::string_view link : FIXED_LINKS)
    if (url == link) return true;
  // The added slash ends the match at a whole path segment: with a base ending in "/api", an
  // address going on as "/apix" is refused.
  if (!url.starts_with(std::string(api_base) + "/")) return false;
  // Checked as the browser will read it: no control character, and a path that stays under
  // the API's own once its dot segments are gone ("/api/tl/../../x" leaves it).
  if (has_control_character(url)) return false;
  auto parts = split_url(url);
  auto base = split_url(api_base);
  if (!parts || !base) return false;
  auto path = normalized_url_path(parts->rest);
  auto base_path = normalized_url_path(base->rest);
  if (!path || !base_path) return false;
  std::string inside = *base_path;
  // Added only when missing: a base path of "/" would otherwise become "//" and match no ordinary
  // path.
  if (!inside.ends_with('/')) inside += '/';
  return path->starts_with(inside);
}

std::string clip_presence_text(std::string_view text) {
  // Count code points by their lead bytes; the text comes from a parsed JSON string.
  size_t count = 0;
  size_t end = 0;
  for (; end < text.size(); ++end) {
    // Continuation bytes (10xxxxxx) belong to the character before them and are not counted.
    if ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) continue;
    // Tested at a lead byte before counting it, so the cut never splits a character: with 121
    // two-byte characters, the loop stops at byte 240, keeping 120.
    if (count == PRESENCE_TEXT_LIMIT) break;
    ++count;
  }
  std::string out(text.substr(0, end));
  if (count < 2) out += ' ';
  return out;
}

std::string build_activity(std::string_view api_base, const Json& p) {
  // The origin, not the whole API base, so images may lie anywhere on the API's host.
  const std::string prefix = url_origin(api_base) + "/";
  const std::string image = json_text(p, "image");
  const std::string small = json_text(p, "small");
  const std::string hover = json_text(p, "hover");
  const int64_t start = json_int(p, "start");
  const bool own_image = image.starts_with(prefix);

  Json activity = Json::object();
  activity["details"] = clip_presence_text(json_text(p, "details"));
  activity["state"] = clip_presence_text(json_text(p, "state"));
  Json assets = Json::object();
  assets["large_image"] = own_image ? image : std::string("logo");
  assets["large_text"] = hover.empty() ? std::string("Tarvelle") : clip_presence_text(hover);
  // The small picture is used only beside a large one of our own, never next to the "logo"
  // fallback.
  if (own_image && small.starts_with(prefix)) {
    assets["small_image"] = small;
    assets["small_text"] = "Tarvelle";
  }
  activity["assets"] = std::move(assets);
  // A start of zero or below leaves the timestamps out altogether.
  if (start > 0) {
    Json timestamps = Json::object();
    // Milliseconds to whole seconds, the fraction dropped: 90999 becomes 90.
    timestamps["start"] = start / 1000;
    activity["timestamps"] = std::move(timestamps);
  }
  return to_json_text(activity);
}

// The types are compared in turn and an unknown one matches nothing, so it is ignored.
void dispatch_ui_message(AppState& state, const Json& message) {
  const std::string id = json_text(message, "id");
  const std::string type = json_text(message, "type");
  if (type == "save") {
    save_profile(state, id, message);
  } else if (type == "theme") {
    apply_theme(state, message);
  } else if (type == "reload") {
    reload(state);
  } else if (type == "saveApp") {
    save_app(state, message);
  } else if (type == "openUrl") {
    std::string url = json_text(message, "url");
    if (url_allowed(state.options.api_base, url)) {
      if (auto opened = state.desktop.open_in_shell(url); !opened) log_error(opened.error());
    }
  } else if (type == "presence") {
    presence(state, message);
  } else if (type == "openData") {
    if (auto opened = state.desktop.open_in_shell(path_text(state.options.data_dir)); !opened)
      log_error(opened.error());
  } else if (type == "autostart") {
    // A message without "on" reads as false and so asks for autostart to be turned off.
    answer_autostart(state, set_autostart(state.env.shell, state.env.program_file, is_true(message, "on")));
  } else if (type == "applyUpdate") {
    // Nothing from the message is used: what gets installed is the update already held in the
    // state.
    start_update_install(state);
  } else if (type == "deleteProfile") {
    if (is_valid_id(id)) answer_delete(state, id, delete_profile_files(state.paths, id));
  } else if (type == "awayReady") {
    post_pending_away(state);  // the page listens now: every span it has not answered yet
  } else if (type == "awayDone") {
    away_done(state, json_int(message, "from"), json_int(message, "to"));
  } else if (type == "quit") {
    // As the tray menu's Quit, once this message's handling is over: quitting drains the
    // page and releases the web view that is delivering it.
    state.desktop.post([&state] {
      // Checked when the posted call runs, because the window may have been destroyed since it was
      // queued.
      if (!state.window_destroyed) quit_app(state);
    });
  }
}

}  // namespace tarvelle
