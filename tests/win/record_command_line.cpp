// A stand-in installer for the update tests: writes the command line it was started with and
// its working folder, as UTF-8, into the folder named by TARVELLE_TEST_RECORD, then ends.
#include <windows.h>

#include <string>

#include "write_whole.h"

namespace {

std::string utf8(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace

int wmain() {
  wchar_t folder[32768];
  if (GetEnvironmentVariableW(L"TARVELLE_TEST_RECORD", folder, 32768) == 0) return 2;
  wchar_t cwd[32768];
  const DWORD cwd_length = GetCurrentDirectoryW(32768, cwd);
  const std::wstring base(folder);
  // The command line last, under a temporary name first: the test waits for "args".
  if (!write_whole(base + L"\\cwd", utf8(std::wstring(cwd, cwd_length)))) return 3;
  if (!write_whole(base + L"\\args.tmp", utf8(GetCommandLineW()))) return 3;
  if (!MoveFileExW((base + L"\\args.tmp").c_str(), (base + L"\\args").c_str(), MOVEFILE_REPLACE_EXISTING)) return 3;
  return 0;
}
