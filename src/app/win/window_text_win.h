#pragma once
// Words on the main window's background while it shows no page: a static text and, below it,
// a link (a SysLink control) that the shell opens when clicked. Colours follow the window's
// background; the controls go away when the text is cleared.
#include <windows.h>

#include <string>

namespace tarvelle::win_edge {

class WindowText {
 public:
  WindowText() = default;
  ~WindowText();
  WindowText(const WindowText&) = delete;
  WindowText& operator=(const WindowText&) = delete;

  // Shows text and link (UTF-8) on parent, or removes both when text is empty.
  void show(HWND parent, const std::string& text, const std::string& link);
  void clear();
  // Centres the controls in the parent's client area (after WM_SIZE, WM_DPICHANGED).
  void layout();
  // WM_CTLCOLORSTATIC from one of ours: the brush of the background, the text in a readable
  // colour; nullptr for another control.
  HBRUSH color(HDC dc, HWND control, uint32_t background_rgb);
  // WM_NOTIFY: a click or Return on the link opens it; true when it was ours.
  bool notify(const NMHDR& header);

 private:
  HWND parent_ = nullptr;
  HWND text_ = nullptr;
  HWND link_ = nullptr;
  HFONT font_ = nullptr;
  HBRUSH brush_ = nullptr;
  uint32_t brush_rgb_ = 0;
  std::string url_;
};

}  // namespace tarvelle::win_edge
