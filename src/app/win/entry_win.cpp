#include "app/win/entry_win.h"

#include <shellapi.h>

#include "app/win/wide.h"

namespace tarvelle::win_edge {

std::vector<std::string> split_command_line(const wchar_t* line) {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(line, &count);
  if (!argv) return args;
  for (int i = 0; i < count; ++i) args.push_back(from_wide(argv[i]));
  LocalFree(argv);
  return args;
}

std::filesystem::path known_folder(REFKNOWNFOLDERID id) {
  wchar_t* path = nullptr;
  std::filesystem::path result;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)) && path) result = to_wide(from_wide(path));
  CoTaskMemFree(path);  // also after a failure, as the function documents
  return result;
}

std::string module_file_name() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return "";
    if (length < buffer.size()) {
      buffer.resize(length);
      return from_wide(buffer);
    }
    if (buffer.size() >= 32768) return "";  // longer than any path the system allows
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace tarvelle::win_edge
