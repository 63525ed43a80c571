// Stands in for Tarvelle.exe inside the test installers: appends "started <its own path>" to the
// file named by TARVELLE_TEST_LOG, then keeps running while the file named by
// TARVELLE_TEST_HOLD exists, as the old program does until it quits for an update.
#include <windows.h>

#include <cstdio>
#include <iterator>

int wmain(int, wchar_t**) {
  wchar_t exe[MAX_PATH * 4];
  wchar_t path[MAX_PATH * 4];
  GetModuleFileNameW(nullptr, exe, static_cast<DWORD>(std::size(exe)));
  if (GetEnvironmentVariableW(L"TARVELLE_TEST_LOG", path, static_cast<DWORD>(std::size(path)))) {
    if (FILE* log = _wfopen(path, L"a, ccs=UTF-8")) {
      fwprintf(log, L"started %ls\n", exe);
      fclose(log);
    }
  }
  if (GetEnvironmentVariableW(L"TARVELLE_TEST_HOLD", path, static_cast<DWORD>(std::size(path)))) {
    while (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) Sleep(100);
  }
  return 0;
}
