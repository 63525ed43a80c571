/*
 * Wraps three Windows calls so that their buffers are sized, copied to owned values and released
 * here.
 */
#include "app/win/entry_win.h"

#include <shellapi.h>

#include "app/win/wide.h"

namespace tarvelle::win_edge {

std::vector<std::string> split_command_line(const wchar_t* line) {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(line, &count);
  if (!argv) return args;
  for (int i = 0; i < count; ++i) args.push_back(wide_to_utf8(argv[i]));
  // The array and its strings are one block, so one call frees both, after the copies.
  LocalFree(argv);
  return args;
}

std::filesystem::path known_folder(REFKNOWNFOLDERID id) {
  wchar_t* path = nullptr;
  std::filesystem::path result;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)) && path) result = utf8_to_wide(wide_to_utf8(path));
  CoTaskMemFree(path);  // also after a failure, as the function documents
  return result;
}

std::string module_file_name() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return "";
    // A cut-off name returns the full buffer size, so only a smaller length is complete. The
    // buffer grows 260, 520, 1040 and so on up to 33280.
    if (length < buffer.size()) {
      buffer.resize(length);
      return wide_to_utf8(buffer);
    }
    if (buffer.size() >= 32768) return "";  // longer than any path the system allows
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace tarvelle::win_edge
