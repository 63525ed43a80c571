// The log on Windows: the debugger's output always, and tarvelle.log in the data folder once
// it is known, so a user can send it with a report.
#include <windows.h>

#include <mutex>
#include <string>

#include "data/log_sink.h"
#include "data/utf16.h"

namespace tarvelle {
namespace {

std::mutex log_mutex;
std::filesystem::path log_folder;  // guarded by log_mutex

void append_to_file(const std::filesystem::path& folder, std::string_view line) {
  const std::filesystem::path file = folder / std::filesystem::path(utf8_to_wide(LOG_FILE_NAME));
  WIN32_FILE_ATTRIBUTE_DATA info{};
  if (GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &info)) {
    const uint64_t size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (log_file_full(size, line.size())) {
      const std::filesystem::path previous = folder / std::filesystem::path(utf8_to_wide(LOG_PREVIOUS_NAME));
      MoveFileExW(file.c_str(), previous.c_str(), MOVEFILE_REPLACE_EXISTING);  // kept growing when refused
    }
  }
  HANDLE handle = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;  // the debugger's output still has the line
  DWORD written = 0;
  WriteFile(handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(handle);
}

}  // namespace

void write_log_line(std::string_view line) {
  OutputDebugStringW(utf8_to_wide(line).c_str());
  std::lock_guard lock(log_mutex);
  if (!log_folder.empty()) append_to_file(log_folder, line);
}

void set_log_folder(const std::filesystem::path& folder) {
  std::lock_guard lock(log_mutex);
  log_folder = folder;
}

}  // namespace tarvelle
