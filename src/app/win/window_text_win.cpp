/*
 * Puts a centred text and an optional link on a parent window as child controls, and answers the
 * parent's colour and notify messages for them. show starts from clear, makes the font and
 * controls, then calls layout, which can run again whenever the parent changes size. The controls,
 * font and address live from show to clear, while the background brush outlives clear and goes in
 * the destructor. color and notify compare window handles first, so messages from other controls
 * are left alone.
 */
#include "app/win/window_text_win.h"

#include <commctrl.h>

#include "app/shell.h"
#include "app/win/wide.h"
#include "data/error.h"

namespace tarvelle::win_edge {

namespace {

constexpr int MARGIN_DIP = 24;
constexpr int GAP_DIP = 8;
constexpr int MAX_WIDTH_DIP = 560;

// The window's message font at its DPI.
HFONT message_font(HWND window) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  const UINT dpi = GetDpiForWindow(window);
  // GetDpiForWindow gives 0 for an invalid window, so 96, the unscaled DPI, stands in. If the
  // per-DPI query fails, the second call settles for the system-wide metrics.
  if (!SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi ? dpi : 96) &&
      !SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
    return nullptr;
  return CreateFontIndirectW(&metrics.lfMessageFont);
}

// Light words on a dark background, dark words on a light one.
COLORREF readable_on(uint32_t rgb) {
  const unsigned r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  // The weights add up to 1000, so the result is a brightness from 0 to 255: 0x7F7F7F gives 127
  // and light words, 0x808080 gives 128 and dark ones.
  return (r * 299 + g * 587 + b * 114) / 1000 < 128 ? RGB(0xEE, 0xEE, 0xEE) : RGB(0x22, 0x22, 0x22);
}

// The height the text takes at width, in the control's font.
int text_height(HWND control, HFONT font, const std::wstring& text, int width) {
  HDC dc = GetDC(control);
  if (!dc) return 0;
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  RECT r{0, 0, width, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
  if (old) SelectObject(dc, old);
  ReleaseDC(control, dc);
  return r.bottom - r.top;
}

std::wstring window_text(HWND control) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  // The buffer had one extra place for the terminator; the count returned here leaves it out, so
  // resize cuts it off.
  text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

}  // namespace

WindowText::~WindowText() {
  clear();
  if (brush_) DeleteObject(brush_);
}

void WindowText::show(HWND parent, const std::string& text, const std::string& link) {
  clear();
  if (text.empty() || !parent) return;
  parent_ = parent;
  url_ = link;
  HINSTANCE module = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE));
  font_ = message_font(parent);
  text_ = CreateWindowExW(0, L"STATIC", utf8_to_wide(text).c_str(), WS_CHILD | WS_VISIBLE | SS_CENTER | SS_NOPREFIX, 0, 0,
                          0, 0, parent, nullptr, module, nullptr);
  if (!link.empty()) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LINK_CLASS};
    InitCommonControlsEx(&controls);
    // The address as the link's words too: a user without a working link can still type it.
    const std::wstring address = utf8_to_wide(link);
    const std::wstring markup = L"<a href=\"" + address + L"\">" + address + L"</a>";
    link_ = CreateWindowExW(0, WC_LINK, markup.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | LWS_TRANSPARENT, 0, 0, 0,
                            0, parent, nullptr, module, nullptr);
  }
  for (HWND control : {text_, link_})
    if (control && font_) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  layout();
}

void WindowText::clear() {
  for (HWND* control : {&text_, &link_}) {
    if (*control) DestroyWindow(*control);
    *control = nullptr;
  }
  // Deleted after the controls: WM_SETFONT only lends them the font, so it has to outlive them.
  if (font_) DeleteObject(font_);
  font_ = nullptr;
  parent_ = nullptr;
  url_.clear();
}

void WindowText::layout() {
  if (!parent_ || !text_) return;
  RECT client{};
  if (!GetClientRect(parent_, &client)) return;
  const UINT dpi = GetDpiForWindow(parent_) ? GetDpiForWindow(parent_) : 96;
  const int margin = MulDiv(MARGIN_DIP, static_cast<int>(dpi), 96);
  const int gap = MulDiv(GAP_DIP, static_cast<int>(dpi), 96);
  // At 144 DPI the margin is 36, the gap 12 and the widest text 840: a client area 1000 pixels
  // wide leaves 928, which is cut to 840, and left becomes 80.
  int width = client.right - 2 * margin;
  if (width > MulDiv(MAX_WIDTH_DIP, static_cast<int>(dpi), 96)) width = MulDiv(MAX_WIDTH_DIP, static_cast<int>(dpi), 96);
  if (width < 1) width = 1;
  const int words = text_height(text_, font_, window_text(text_), width);
  int link_height = 0, link_width = 0;
  if (link_) {
    SIZE ideal{};
    // LM_GETIDEALSIZE: the same message, which also fills in the width.
    const LRESULT height = SendMessageW(link_, LM_GETIDEALHEIGHT, static_cast<WPARAM>(width), reinterpret_cast<LPARAM>(&ideal));
    if (ideal.cy <= 0) ideal.cy = static_cast<LONG>(height);
    link_width = ideal.cx > 0 && ideal.cx < width ? ideal.cx : width;
    link_height = ideal.cy > 0 ? ideal.cy : words;
  }
  const int total = words + (link_ ? gap + link_height : 0);
  // Centres the block but keeps it at least a margin from the top, so text too tall for the window
  // runs off at the bottom and its start stays visible.
  const int top = (client.bottom - total) / 2 > margin ? (client.bottom - total) / 2 : margin;
  const int left = (client.right - width) / 2;
  MoveWindow(text_, left, top, width, words, TRUE);
  if (link_) MoveWindow(link_, (client.right - link_width) / 2, top + words + gap, link_width, link_height, TRUE);
}

HBRUSH WindowText::color(HDC dc, HWND control, uint32_t background_rgb) {
  // link_ is null when there is no link, so a null control has to be refused before the
  // comparison.
  if (!control || (control != text_ && control != link_)) return nullptr;
  if (!brush_ || brush_rgb_ != background_rgb) {
    // The system does not free a brush returned for WM_CTLCOLORSTATIC, so one is kept and replaced
    // only when the background changes.
    if (brush_) DeleteObject(brush_);
    brush_ = CreateSolidBrush(RGB((background_rgb >> 16) & 0xFF, (background_rgb >> 8) & 0xFF, background_rgb & 0xFF));
    brush_rgb_ = background_rgb;
  }
  SetTextColor(dc, readable_on(background_rgb));
  SetBkMode(dc, TRANSPARENT);
  return brush_;
}

bool WindowText::notify(const NMHDR& header) {
  if (!link_ || header.hwndFrom != link_ || (header.code != NM_CLICK && header.code != NM_RETURN)) return false;
  // Our own address, never one read back from the control; the words above still show it.
  if (url_.empty()) return true;
  if (auto opened = open_in_shell(url_); !opened) log_error(opened.error());
  return true;
}

}  // namespace tarvelle::win_edge
