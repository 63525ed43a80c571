#include "app/win/tray_win.h"

#include "app/win/wide.h"

namespace tarvelle::win_edge {

NOTIFYICONDATAW tray_icon_data(HWND window, UINT callback_message, HICON icon, std::string_view tooltip) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;  // the full layout, up to hBalloonIcon
  data.hWnd = window;
  data.uID = TRAY_ICON_ID;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = callback_message;
  data.hIcon = icon;
  copy_to_field(data.szTip, utf8_to_wide(tooltip));
  return data;
}

NOTIFYICONDATAW tray_notice_data(HWND window, UINT callback_message, HICON icon, std::string_view tooltip,
                                 std::string_view title, std::string_view text) {
  NOTIFYICONDATAW data = tray_icon_data(window, callback_message, icon, tooltip);
  data.uFlags |= NIF_INFO;
  copy_to_field(data.szInfoTitle, utf8_to_wide(title));
  copy_to_field(data.szInfo, utf8_to_wide(text));
  // The notice carries the program's own drawn icon, as the notification area shows it.
  data.dwInfoFlags = NIIF_USER;
  data.hBalloonIcon = icon;
  return data;
}

TrayMouse tray_mouse_from(LPARAM lparam) {
  switch (LOWORD(lparam)) {
    case WM_MOUSEMOVE:
      return TrayMouse::Move;
    case WM_LBUTTONUP:
      return TrayMouse::LeftClick;
    case WM_RBUTTONUP:
      return TrayMouse::MenuRequest;
    default:
      return TrayMouse::Other;
  }
}

int track_tray_menu(HWND window, const std::vector<MenuItem>& items) {
  HMENU menu = CreatePopupMenu();
  if (!menu) return 0;
  UINT default_command = 0;
  bool has_default = false;
  for (const MenuItem& item : items) {
    if (item.kind == MenuItem::Kind::Separator) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    UINT flags = MF_STRING | (item.grayed ? MF_GRAYED : 0);
    AppendMenuW(menu, flags, static_cast<UINT_PTR>(item.command), utf8_to_wide(item.text).c_str());  // a failed item is left out
    if (item.is_default && !has_default) {
      default_command = static_cast<UINT>(item.command);
      has_default = true;
    }
  }
  if (has_default) SetMenuDefaultItem(menu, default_command, FALSE);
  POINT at{0, 0};
  if (!GetCursorPos(&at)) at = POINT{0, 0};
  // Without the foreground the menu would not close when the user clicks elsewhere.
  SetForegroundWindow(window);
  int command = static_cast<int>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, window, nullptr));
  // Lets the menu's own loop finish its switch away from us (the documented companion step).
  PostMessageW(window, WM_NULL, 0, 0);
  DestroyMenu(menu);
  return command;
}

}  // namespace tarvelle::win_edge
