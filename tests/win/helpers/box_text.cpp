// What the message boxes titled Tarvelle say, printed as UTF-8 JSON: {"boxes": [text, ...],
// "module_not_found": the system's text for a missing module}. Read from another process,
// as a user reads the screen.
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

BOOL CALLBACK collect(HWND window, LPARAM param) {
  wchar_t name[256] = L"";
  wchar_t title[256] = L"";
  GetClassNameW(window, name, 256);
  GetWindowTextW(window, title, 256);
  if (std::wstring(name) == L"#32770" && std::wstring(title) == L"Tarvelle" && IsWindowVisible(window)) {
    wchar_t text[4096] = L"";
    GetDlgItemTextW(window, BOX_TEXT_ID, text, 4096);
    reinterpret_cast<std::vector<std::string>*>(param)->push_back(tarvelle::wide_to_utf8(text));
  }
  return TRUE;
}

}  // namespace

int wmain() {
  std::vector<std::string> boxes;
  EnumWindows(collect, reinterpret_cast<LPARAM>(&boxes));
  tarvelle::Json out = tarvelle::Json::object();
  out["boxes"] = boxes;
  out["module_not_found"] = tarvelle::system_error_text(static_cast<DWORD>(HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)));
  const std::string text = tarvelle::to_json_text(out) + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
