// Stands in for the downloaded installer in the end-to-end tests: writes the command line it
// was started with and its working folder, as UTF-8 lines, to its own path + ".run.txt".
#include <windows.h>

#include <cstdio>
#include <string>

#include "data/utf16.h"

int wmain(int, wchar_t**) {
  wchar_t self[32768];
  DWORD length = GetModuleFileNameW(nullptr, self, 32768);
  if (length == 0 || length >= 32768) return 2;
  wchar_t folder[32768];
  DWORD folder_length = GetCurrentDirectoryW(32768, folder);
  const std::wstring record = std::wstring(self, length) + L".run.txt";
  FILE* out = _wfopen(record.c_str(), L"wb");
  if (!out) return 3;
  const std::string text = tarvelle::wide_to_utf8(GetCommandLineW()) + "\n" +
                           tarvelle::wide_to_utf8(std::wstring_view(folder, folder_length)) + "\n";
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
  return 0;
}
