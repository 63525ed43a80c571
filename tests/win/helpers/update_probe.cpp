// What an update left behind, printed as UTF-8:
//   update_probe.exe version FILE   the file's product version ("1.0.6")
//   update_probe.exe running FILE   exit code 0 when a process runs that program file, else 1
//   update_probe.exe end FILE       ends every process running that file; 0 when there was one
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "data/utf16.h"

namespace {

int print_version(const wchar_t* file) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(file, &ignored);
  if (size == 0) return 1;
  std::vector<unsigned char> info(size);
  if (!GetFileVersionInfoW(file, 0, size, info.data())) return 1;
  wchar_t* version = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\ProductVersion", reinterpret_cast<void**>(&version),
                      &length))
    return 1;
  const std::string text = tarvelle::wide_to_utf8(std::wstring(version, length ? length - 1 : 0)) + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

// Visits every process running `file` (compared ignoring case); the count of those visited.
template <typename Visit>
int each_process_of(const wchar_t* file, DWORD access, Visit visit) {
  DWORD ids[4096];
  DWORD bytes = 0;
  if (!EnumProcesses(ids, sizeof ids, &bytes)) return 0;
  int found = 0;
  for (DWORD i = 0; i < bytes / sizeof(DWORD); ++i) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | access, FALSE, ids[i]);
    if (!process) continue;
    wchar_t image[MAX_PATH * 4];
    DWORD length = MAX_PATH * 4;
    if (QueryFullProcessImageNameW(process, 0, image, &length) && lstrcmpiW(image, file) == 0) {
      ++found;
      visit(process);
    }
    CloseHandle(process);
  }
  return found;
}

int running(const wchar_t* file) { return each_process_of(file, 0, [](HANDLE) {}) > 0 ? 0 : 1; }

int end(const wchar_t* file) {
  int ended = each_process_of(file, PROCESS_TERMINATE | SYNCHRONIZE, [](HANDLE process) {
    TerminateProcess(process, 1);
    WaitForSingleObject(process, 10000);
  });
  return ended > 0 ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  const std::wstring command = argv[1];
  if (command == L"version") return print_version(argv[2]);
  if (command == L"running") return running(argv[2]);
  if (command == L"end") return end(argv[2]);
  return 2;
}
