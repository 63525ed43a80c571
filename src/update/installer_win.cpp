// Writing and starting the installer on Windows.
#include <windows.h>

#include <vector>

#include "data/file_io.h"
#include "data/system_text.h"
#include "data/utf16.h"
#include "update/installer.h"

namespace tarvelle {
namespace {

// GetTempPath2W (newer systems: a folder that processes running as SYSTEM keep to
// themselves) is missing from older systems and import libraries: looked up at run time.
using GetTempPath2Function = DWORD(WINAPI*)(DWORD, LPWSTR);

GetTempPath2Function find_get_temp_path2() {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return nullptr;
  return reinterpret_cast<GetTempPath2Function>(reinterpret_cast<void*>(GetProcAddress(kernel, "GetTempPath2W")));
}

std::unexpected<Error> failure(const char* what, const std::filesystem::path& path, DWORD code) {
  return std::unexpected(Error{ErrorKind::Other, static_cast<int>(code), what, path, system_error_text(code)});
}

}  // namespace

const std::string_view INSTALLER_SUFFIX = ".exe";

std::filesystem::path system_temp_folder() {
  static const GetTempPath2Function get_temp_path2 = find_get_temp_path2();
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto size = static_cast<DWORD>(buffer.size());
    const DWORD length = get_temp_path2 ? get_temp_path2(size, buffer.data()) : GetTempPathW(size, buffer.data());
    if (length == 0) return {};
    if (length < size) return std::filesystem::path(std::wstring(buffer.data(), length));
    buffer.resize(length + 1);  // the length needed, its terminating zero included
  }
  return {};
}

Result<void> write_installer(const std::filesystem::path& path, std::string_view bytes) {
  // The temporary folder is the user's own here; a link or folder planted under the name is
  // still refused rather than followed.
  return file_io::write_regular_file(path, bytes, /*flush=*/false);
}

Result<void> start_installer(const std::filesystem::path& path, const InstallerCommand& command,
                            const std::filesystem::path& working_folder) {
  // CreateProcessW may write into the command line: it gets a copy of its own.
  std::wstring command_line = utf8_to_wide(command.command_line);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(path.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      working_folder.c_str(), &startup, &process)) {
    return failure("start the installer", path, GetLastError());
  }
  // Nobody waits for the installer.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return {};
}

}  // namespace tarvelle
