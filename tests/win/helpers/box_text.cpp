// What the message boxes titled Tarvelle say and what the main window shows in its child
// controls, printed as UTF-8 JSON: {"boxes": [text, ...], "window": [text, ...],
// "module_not_found" and "file_not_found": the system's texts for a missing module and file}.
// Read from another process, as a user reads the screen.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "data/json.h"
#include "data/system_text.h"
#include "data/utf16.h"

namespace {

// A message box's text is its static control with this id.
constexpr int BOX_TEXT_ID = 0xFFFF;

struct Seen {
  std::vector<std::string> boxes;
  std::vector<std::string> window;
};

BOOL CALLBACK collect_child(HWND child, LPARAM param) {
  if (!IsWindowVisible(child)) return TRUE;
  wchar_t text[4096] = L"";
  SendMessageW(child, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text));
  reinterpret_cast<Seen*>(param)->window.push_back(tarvelle::wide_to_utf8(text));
  return TRUE;
}

BOOL CALLBACK collect(HWND window, LPARAM param) {
  wchar_t name[256] = L"";
  wchar_t title[256] = L"";
  GetClassNameW(window, name, 256);
  GetWindowTextW(window, title, 256);
  if (std::wstring(name) == L"#32770" && std::wstring(title) == L"Tarvelle" && IsWindowVisible(window)) {
    wchar_t text[4096] = L"";
    GetDlgItemTextW(window, BOX_TEXT_ID, text, 4096);
    reinterpret_cast<Seen*>(param)->boxes.push_back(tarvelle::wide_to_utf8(text));
  } else if (std::wstring(title) == L"Tarvelle" && IsWindowVisible(window)) {
    EnumChildWindows(window, collect_child, param);
  }
  return TRUE;
}

}  // namespace

int wmain() {
  Seen seen;
  EnumWindows(collect, reinterpret_cast<LPARAM>(&seen));
  tarvelle::Json out = tarvelle::Json::object();
  out["boxes"] = seen.boxes;
  out["window"] = seen.window;
  out["file_not_found"] = tarvelle::system_error_text(static_cast<DWORD>(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)));
  out["module_not_found"] = tarvelle::system_error_text(static_cast<DWORD>(HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)));
  const std::string text = tarvelle::to_json_text(out) + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
