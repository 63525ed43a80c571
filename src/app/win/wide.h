#pragma once
// Texts at Windows calls: fixed fields, and the system's text for an error. The conversions
// themselves are utf8_to_wide and wide_to_utf8 (data/utf16.h).
#include <windows.h>

#include <string>
#include <string_view>

#include "data/utf16.h"

namespace tarvelle::win_edge {

// Copies text into a fixed field of `units` units with its terminating zero, never splitting a
// surrogate pair; the core fits texts already, this only guards the field.
template <size_t N>
void copy_to_field(WCHAR (&field)[N], std::wstring_view text) {
  size_t n = text.size() < N - 1 ? text.size() : N - 1;
  if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  for (size_t i = 0; i < n; ++i) field[i] = text[i];
  field[n] = L'\0';
}

// The system's description of an HRESULT (a Win32 code goes in as 0x8007xxxx), without the
// trailing line break; the code in hexadecimal when the system has no text for it.
std::string system_error_text(HRESULT result);
inline std::string last_error_text() { return system_error_text(HRESULT_FROM_WIN32(GetLastError())); }

}  // namespace tarvelle::win_edge
