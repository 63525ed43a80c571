/*
 * Resolves a path with GetFullPathNameW, growing the buffer until the result fits; a failed call
 * gives nullopt.
 */
#include <windows.h>

#include <string>

#include "app/command_line.h"

namespace tarvelle {

std::optional<std::filesystem::path> system_full_path(const std::filesystem::path& path) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) return std::nullopt;
    // On success the length leaves out the terminating zero, so it is below the buffer's size.
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    buffer.resize(length);  // the size it needs, its terminating zero included
  }
}

}  // namespace tarvelle
