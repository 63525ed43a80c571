#pragma once
// The notification-area icon (Shell_NotifyIconW) and its popup menu.
#include <windows.h>
#include <shellapi.h>

#include <string_view>
#include <vector>

#include "app/desktop.h"

namespace tarvelle::win_edge {

inline constexpr UINT TRAY_ICON_ID = 1;

// The record every call starts from: the whole structure zeroed, then window, icon id 1, the
// callback message, the icon and the tooltip (texts are UTF-8, fitted to their fields).
NOTIFYICONDATAW tray_icon_data(HWND window, UINT callback_message, HICON icon, std::string_view tooltip);
// The same with a balloon: the title, the text and the drawn icon as the balloon's picture.
NOTIFYICONDATAW tray_notice_data(HWND window, UINT callback_message, HICON icon, std::string_view tooltip,
                                 std::string_view title, std::string_view text);

// What a callback message's lParam means: the mouse message is its low word.
TrayMouse tray_mouse_from(LPARAM lparam);

// Builds the menu fresh, shows it at the mouse pointer and waits for the choice; the chosen
// command id, or 0 when it was dismissed or could not be made.
int track_tray_menu(HWND window, const std::vector<MenuItem>& items);

}  // namespace tarvelle::win_edge
