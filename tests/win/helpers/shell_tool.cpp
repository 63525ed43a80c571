// What the end-to-end tests look at in the shell, printed as UTF-8 (Wine's own reg.exe prints
// in the console's code page, which loses letters):
//   shell_tool.exe create LINK TARGET    makes a shortcut to TARGET, as the installer does
//   shell_tool.exe show LINK             prints its target, icon location and icon index
//   shell_tool.exe run-value NAME        prints the data of the current user's Run value NAME;
//                                        exit code 1 when there is none
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <string>

#include "data/utf16.h"

namespace {

int print_run_value(const wchar_t* name) {
  wchar_t data[4096];
  DWORD size = sizeof data;
  DWORD type = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", name, RRF_RT_ANY, &type,
                   data, &size) != ERROR_SUCCESS)
    return 1;
  if (type != REG_SZ) return 3;
  const std::string text = tarvelle::wide_to_utf8(data) + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const std::wstring command = argv[1];
  if (command == L"run-value") return print_run_value(argv[2]);
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 3;
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))))
    return 4;
  IPersistFile* file = nullptr;
  if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) return 5;
  int rc = 0;
  if (command == L"create" && argc >= 4) {
    if (FAILED(link->SetPath(argv[3])) || FAILED(file->Save(argv[2], TRUE))) rc = 6;
  } else if (command == L"show") {
    wchar_t target[1024] = {};
    wchar_t icon[1024] = {};
    int index = 0;
    if (FAILED(file->Load(argv[2], STGM_READ)) || FAILED(link->GetPath(target, 1024, nullptr, 0)) ||
        FAILED(link->GetIconLocation(icon, 1024, &index))) {
      rc = 7;
    } else {
      const std::string text =
          tarvelle::wide_to_utf8(target) + "\n" + tarvelle::wide_to_utf8(icon) + "\n" + std::to_string(index) + "\n";
      std::fwrite(text.data(), 1, text.size(), stdout);
    }
  } else {
    rc = 2;
  }
  file->Release();
  link->Release();
  CoUninitialize();
  return rc;
}
