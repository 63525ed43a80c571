// Holds a file open without sharing, as a program using it would:
//   lock_file PATH SECONDS        for that many seconds
//   lock_file PATH --while FILE   while FILE exists; FILE.held is created once the file is open
#include <windows.h>

#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3 && argc != 4) return 2;
  HANDLE file = CreateFileW(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  if (argc == 4 && std::wstring(argv[2]) == L"--while") {
    const std::wstring held = std::wstring(argv[3]) + L".held";
    CloseHandle(CreateFileW(held.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    while (GetFileAttributesW(argv[3]) != INVALID_FILE_ATTRIBUTES) Sleep(100);
  } else {
    Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)) * 1000);
  }
  CloseHandle(file);
  return 0;
}
