#pragma once
// The notification-area icon: picture, tooltip, notices and its menu.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"

namespace tarvelle {

inline constexpr int TRAY_CMD_OPEN = 1;
inline constexpr int TRAY_CMD_PAUSE = 2;
inline constexpr int TRAY_CMD_UPDATE = 3;
inline constexpr int TRAY_CMD_QUIT = 4;

inline constexpr size_t TOOLTIP_UNITS = 128;
inline constexpr size_t NOTICE_TITLE_UNITS = 64;
inline constexpr size_t NOTICE_TEXT_UNITS = 256;
// The tooltip line of a notice nobody could show, and how many such notices are kept.
inline constexpr size_t MISSED_LINE_UNITS = 64;
inline constexpr size_t MISSED_NOTICES_KEPT = 20;
inline constexpr int64_t TOOLTIP_THROTTLE_MS = 2000;

// The text fitted into a UTF-16 field of `units` units with its terminating zero: whole
// characters only, at most units - 1 of them. Ill-formed UTF-8 becomes U+FFFD.
std::string to_wide_field(std::string_view text, size_t units);

// "label · duration" while a timer runs; none otherwise.
std::optional<std::string> tray_tooltip_text(AppState& state);
// Fitted; "Tarvelle" without a timer; away time waiting for an answer on a line of its own,
// and before it the latest notice nobody could show.
std::string tray_tooltip(AppState& state);

void tray_add(AppState& state);
void tray_refresh_tooltip(AppState& state);
void tray_remove(AppState& state);
void refresh_icons(AppState& state);
// A notice; one that nothing could show is kept in missed_notices instead.
void show_balloon(AppState& state, std::string_view title, std::string_view text);
// A page has been handed the missed notices: the list and the tooltip's line are cleared.
void missed_notices_handed_over(AppState& state);

void tray_mouse(AppState& state, TrayMouse what);
std::vector<MenuItem> tray_menu_items(AppState& state);
void show_tray_menu(AppState& state);
// Hands the desktop the menu as it would show now, when that differs from what it has.
void refresh_tray_menu(AppState& state);
void run_tray_command(AppState& state, int command);

}  // namespace tarvelle
