/*
 * Has Windows word an error code, strips what trails the message and converts it to UTF-8.
 */
#include <windows.h>

#include "data/system_text.h"
#include "data/utf16.h"

namespace tarvelle {

std::string system_error_text(unsigned long code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message(text != nullptr ? text : L"", length);
  // FormatMessageW allocated this buffer; it is freed after the copy, and LocalFree accepts null.
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
    message.pop_back();
  }
  if (message.empty()) return "error " + std::to_string(code);
  return wide_to_utf8(message);
}

}  // namespace tarvelle
