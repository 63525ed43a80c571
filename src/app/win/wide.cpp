/*
 * Builds the text shown for a failed Windows call: the system's own message in UTF-8, or the code
 * in hexadecimal when that message is missing or blank.
 */
#include "app/win/wide.h"

#include <cstdio>

namespace tarvelle::win_edge {

std::string system_error_text(HRESULT result) {
  wchar_t* buffer = nullptr;
  DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text;
  if (length && buffer) text.assign(buffer, length);
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text, so LocalFree must return
  // it.
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(result));
  if (text.empty()) return std::string("Error ") + hex;
  return wide_to_utf8(text);
}

}  // namespace tarvelle::win_edge
