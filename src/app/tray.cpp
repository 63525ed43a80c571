/*
 * Keeps the tray icon, its tooltip, its menu and its notices in step with the application state.
 * tray_add comes first: until it sets tray_added, tooltip refreshes, menu refreshes and notices do
 * nothing. The menu last handed out stays in served_menu, so that a refresh sends only a changed
 * one, and the chosen command comes back through run_tray_command. A notice the desktop could not
 * show waits in missed_notices and leads the tooltip until the page has received it.
 */
#include "app/tray.h"

#include "app/app_settings.h"
#include "app/away.h"
#include "app/running_timer.h"
#include "app/texts.h"
#include "app/updates.h"
#include "app/window.h"
#include "data/json.h"
#include "data/settings.h"
#include "data/timer.h"
#include "data/utf16.h"
#include "draw/icon.h"
#include "update/update.h"

namespace tarvelle {

namespace {

constexpr std::string_view PRODUCT = "Tarvelle";

// Menus take a single ampersand as the mark of an access key, so a label such as R&D has to be
// passed as R&&D.
std::string doubled_ampersands(std::string_view text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '&') out += '&';
  }
  return out;
}

MenuItem text_item(std::string_view text, int command) {
  return MenuItem{MenuItem::Kind::Text, std::string(text), command, false, false};
}

MenuItem separator() { return MenuItem{MenuItem::Kind::Separator, "", 0, false, false}; }

}  // namespace

// Cuts UTF-8 text to a field of the given number of UTF-16 units, one of them kept for the
// terminating zero. It stops before a code point that does not fit whole: with 4 units, two
// letters use 2, and an emoji needing 2 more would exceed 3, so only the letters stay.
std::string to_wide_field(std::string_view text, size_t units) {
  std::string out;
  if (units == 0) return out;
  size_t used = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp = next_utf8_code_point(text, pos);
    // Code points above U+FFFF take a surrogate pair in UTF-16.
    size_t need = cp > 0xFFFF ? 2 : 1;
    if (used + need > units - 1) break;
    used += need;
    append_utf8_code_point(out, cp);
  }
  return out;
}

// No value means that no timer runs; the menu also relies on this to choose its status line and to
// offer the pause.
std::optional<std::string> tray_tooltip_text(AppState& state) {
  if (!state.running_timer) return std::nullopt;
  // Has to come before the elapsed time is computed, since following a changed clock can move the
  // timer's stored start.
  follow_clock(state);
  const RunningTimer& timer = *state.running_timer;
  return timer.label + " \u00B7 " + format_duration(running_elapsed(timer, state.clock.now_ms()));
}

std::string tray_tooltip(AppState& state) {
  auto text = tray_tooltip_text(state);
  std::string tip = text ? *text : std::string(PRODUCT);
  // Time waiting for the user's answer comes first, so a long label cannot cut it off.
  if (auto away = away_tooltip_line(state)) tip = *away + "\n" + tip;
  // Before that, the latest notice nobody saw, in a part of the field of its own.
  if (!state.missed_notices.empty()) {
    const MissedNotice& last = state.missed_notices.back();
    // Cut on its own first, so that a long notice leaves room for the lines after it.
    tip = to_wide_field(last.title + ": " + last.text, MISSED_LINE_UNITS) + "\n" + tip;
  }
  return to_wide_field(tip, TOOLTIP_UNITS);
}

void tray_add(AppState& state) {
  state.desktop.tray_add(state.small_icon, tray_tooltip(state));
  // Set before the menu refresh below, which returns at once without it.
  state.tray_added = true;
  // Forgetting the earlier menu makes the refresh send one to the new icon even if the items are
  // the same.
  state.served_menu.reset();
  refresh_tray_menu(state);
}

void tray_refresh_tooltip(AppState& state) {
  if (!state.tray_added) return;
  state.desktop.tray_modify(state.small_icon, tray_tooltip(state));
}

void tray_remove(AppState& state) {
  state.desktop.tray_remove();
  state.tray_added = false;
  state.served_menu.reset();
}

void refresh_icons(AppState& state) {
  auto large = create_program_icon(64, state.theme_colors);
  auto small = create_program_icon(32, state.theme_colors);
  // Either drawing failing keeps the icons in use; the one that was drawn is simply dropped.
  if (!large || !small || large->empty() || small->empty()) return;
  // Both are replaced together, so the window and the tray do not mix old and new colours.
  state.large_icon = std::move(*large);
  state.small_icon = std::move(*small);
  state.desktop.window_set_icons(state.large_icon, state.small_icon);
  tray_refresh_tooltip(state);
}

// A notice is dropped without being kept when there is no tray icon; only one the desktop failed
// to show is stored.
void show_balloon(AppState& state, std::string_view title, std::string_view text) {
  if (!state.tray_added) return;
  const std::string fitted_title = to_wide_field(title, NOTICE_TITLE_UNITS);
  const std::string fitted_text = to_wide_field(text, NOTICE_TEXT_UNITS);
  auto shown = state.desktop.tray_notice(state.small_icon, tray_tooltip(state), fitted_title, fitted_text);
  if (shown) return;
  // Nothing showed it: kept for the tooltip and for the page, which says it when next open.
  log_error(shown.error());
  // The list is full, so the oldest at the front makes way; the newest goes to the back, where the
  // tooltip reads it.
  if (state.missed_notices.size() == MISSED_NOTICES_KEPT) state.missed_notices.erase(state.missed_notices.begin());
  state.missed_notices.push_back({fitted_title, fitted_text, state.clock.now_ms()});
  tray_refresh_tooltip(state);
}

// To be called once the page's script carries the notices, because clearing them here also takes
// them out of the tooltip.
void missed_notices_handed_over(AppState& state) {
  if (state.missed_notices.empty()) return;
  state.missed_notices.clear();
  tray_refresh_tooltip(state);
}

void tray_mouse(AppState& state, TrayMouse what) {
  switch (what) {
    case TrayMouse::Move: {
      away_user_present(state);
      int64_t now = state.clock.now_ms();
      // Pointer moves come in quick succession, so the tooltip is rebuilt only after the interval
      // has passed.
      if (saturating_sub(now, state.tooltip_refreshed_at) > TOOLTIP_THROTTLE_MS) {
        state.tooltip_refreshed_at = now;
        tray_refresh_tooltip(state);
      }
      break;
    }
    case TrayMouse::LeftClick:
      away_user_present(state);
      show_window(state);
      break;
    case TrayMouse::MenuRequest:
      away_user_present(state);
      show_tray_menu(state);
      break;
    case TrayMouse::Other:
      break;
  }
}

std::vector<MenuItem> tray_menu_items(AppState& state) {
  // Asked once, so the status line and the pause item agree on whether a timer runs.
  auto tooltip = tray_tooltip_text(state);
  std::vector<MenuItem> items;
  MenuItem status = text_item(tooltip ? host_text(state, Text::TrayWorking, {{"run", doubled_ampersands(*tooltip)}})
                                      : std::string(host_text(state, Text::TrayIdle)),
                              0);
  status.grayed = true;
  items.push_back(std::move(status));
  items.push_back(separator());
  MenuItem open = text_item(host_text(state, Text::TrayOpen), TRAY_CMD_OPEN);
  open.is_default = true;
  items.push_back(std::move(open));
  if (tooltip) items.push_back(text_item(host_text(state, Text::TrayPause), TRAY_CMD_PAUSE));
  if (state.pending_update) {
    items.push_back(text_item(host_text(state, Text::TrayUpdateTo, {{"version", state.pending_update->version}}),
                              TRAY_CMD_UPDATE));
  }
  items.push_back(separator());
  items.push_back(text_item(host_text(state, Text::TrayQuit), TRAY_CMD_QUIT));
  return items;
}

void show_tray_menu(AppState& state) {
  tray_refresh_tooltip(state);
  // Stored before it is shown, so that a later refresh compares with the menu the user has in
  // front of them.
  state.served_menu = tray_menu_items(state);
  state.desktop.tray_show_menu(*state.served_menu);
}

void refresh_tray_menu(AppState& state) {
  if (!state.tray_added || state.window_destroyed) return;
  auto items = tray_menu_items(state);
  // Equal items are not sent again. With a timer running, the status line holds the elapsed time,
  // so a change in its text counts as a change of the menu.
  if (state.served_menu == items) return;
  state.served_menu = items;
  state.desktop.tray_menu_changed(items);
}

void run_tray_command(AppState& state, int command) {
  switch (command) {
    case TRAY_CMD_OPEN:
      show_window(state);
      break;
    case TRAY_CMD_PAUSE:
      pause_running_timer(state);
      break;
    case TRAY_CMD_UPDATE:
      start_update_install(state);
      break;
    case TRAY_CMD_QUIT:
      quit_app(state);
      break;
    default:
      break;
  }
}

}  // namespace tarvelle
