// The shell mechanism on Windows: the registry's Run key, the installer's .lnk shortcuts
// through the shell's ShellLink object, and ShellExecuteW.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>
#include <system_error>

#include "app/shell.h"
#include "data/file_io.h"
#include "data/lower_case.h"
#include "data/system_text.h"
#include "data/utf16.h"
#include "draw/icon.h"

namespace fs = std::filesystem;

namespace tarvelle {
namespace {

// Checking, writing and removing autostart share this name, so they reach the same registry value.
constexpr wchar_t AUTOSTART_VALUE[] = L"Tarvelle";
constexpr DWORD PATH_UNITS = 1024;

// Gives an empty path when the shell cannot name the folder.
fs::path known_folder(REFKNOWNFOLDERID id) {
  PWSTR text = nullptr;
  fs::path folder;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &text)) && text != nullptr) folder = fs::path(text);
  // The caller must free this text even after a failed call; a null pointer is allowed.
  CoTaskMemFree(text);
  return folder;
}

// COM for the calls of one operation. The main thread's apartment is already there (this
// only counts it once more); another thread gets one of its own for the time of the call.
class ComScope {
 public:
  ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComScope() {
    // A failed CoInitializeEx, as on a thread already in the other apartment model, counted
    // nothing, so there is nothing to balance.
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT result_;
};

// Owns one COM reference and releases it on destruction; a holder that was never filled releases
// nothing. put() and put_void() do not release an earlier pointer, so they need an empty holder.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() {
    if (p_) p_->Release();
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  T** put() { return &p_; }
  void** put_void() { return reinterpret_cast<void**>(&p_); }
  T* operator->() const { return p_; }

 private:
  T* p_ = nullptr;
};

// Paths of the file system compared as the shell does: ignoring letter case.
bool same_path_ignoring_case(const std::wstring& a, const std::string& b_utf8) {
  // Only the text is compared: C:\Apps\A.exe equals c:\apps\a.exe, but a short 8.3 name of the
  // same file counts as different.
  return to_lower_full(wide_to_utf8(a)) == to_lower_full(b_utf8);
}

// The limit ends the scan when a full buffer holds no terminating zero.
std::wstring text_until_zero(const wchar_t* buffer, size_t units) {
  size_t length = 0;
  while (length < units && buffer[length] != L'\0') ++length;
  return std::wstring(buffer, length);
}

}  // namespace

ShellFolders user_shell_folders() {
  ShellFolders folders;
  folders.autostart = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  folders.shortcuts = {known_folder(FOLDERID_Programs), known_folder(FOLDERID_Desktop)};
  return folders;
}

namespace shell_edge {

std::string_view shortcut_file_name() { return "Tarvelle.lnk"; }

std::string shortcut_icon_name(const ThemeColors& theme) { return icon_file_name(theme); }

Result<std::vector<uint8_t>> shortcut_icon_bytes(const ThemeColors& theme) {
  return build_icon_file(theme);
}

bool autostart_exists(const ShellFolders& folders) {
  // Without buffers this only asks whether the value exists, whatever its type or content.
  return RegGetValueW(HKEY_CURRENT_USER, folders.autostart.c_str(), AUTOSTART_VALUE, RRF_RT_ANY, nullptr, nullptr,
                      nullptr) == ERROR_SUCCESS;
}

Result<void> write_autostart(const ShellFolders& folders, const std::string& program_file) {
  // The quotes keep a path with spaces in one piece: C:\My Apps\a.exe is stored as "C:\My
  // Apps\a.exe" --hidden.
  const std::wstring data = L"\"" + utf8_to_wide(program_file) + L"\" --hidden";
  const auto bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));  // with its terminating zero
  const LSTATUS status =
      RegSetKeyValueW(HKEY_CURRENT_USER, folders.autostart.c_str(), AUTOSTART_VALUE, REG_SZ, data.c_str(), bytes);
  if (status != ERROR_SUCCESS)
    return fail_with("write the autostart value", system_error_text(static_cast<DWORD>(status)), static_cast<int>(status));
  return {};
}

Result<void> remove_autostart(const ShellFolders& folders) {
  const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, folders.autostart.c_str(), AUTOSTART_VALUE);
  // A value that is already absent counts as removed, so calling this twice succeeds.
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
    return fail_with("remove the autostart value", system_error_text(static_cast<DWORD>(status)), static_cast<int>(status));
  return {};
}

ShortcutUpdate point_shortcut_icon(const fs::path& shortcut, const std::string& program_file, const fs::path& icon) {
  // Having no shortcut is an ordinary state, not a failure.
  if (GetFileAttributesW(shortcut.c_str()) == INVALID_FILE_ATTRIBUTES) return ShortcutUpdate::Unchanged;
  // Declared before the two references because destruction runs in reverse: both interfaces must
  // be released before CoUninitialize.
  ComScope com;
  ComRef<IShellLinkW> link;
  ComRef<IPersistFile> file;
  // One shell object seen through two interfaces: IShellLinkW reads and changes the fields,
  // IPersistFile loads and saves the .lnk. Load has to succeed before the target or the icon can
  // be read.
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void())) ||
      FAILED(link->QueryInterface(IID_IPersistFile, file.put_void())) ||
      FAILED(file->Load(shortcut.c_str(), STGM_READWRITE))) {
    return ShortcutUpdate::Failed;
  }
  wchar_t target[PATH_UNITS] = {};
  if (FAILED(link->GetPath(target, PATH_UNITS, nullptr, 0))) return ShortcutUpdate::Failed;
  // A shortcut to another copy of the program is left alone.
  if (program_file.empty() || !same_path_ignoring_case(text_until_zero(target, PATH_UNITS), program_file)) {
    return ShortcutUpdate::Unchanged;
  }
  wchar_t location[PATH_UNITS] = {};
  int index = 0;
  if (FAILED(link->GetIconLocation(location, PATH_UNITS, &index))) return ShortcutUpdate::Failed;
  if (same_path_ignoring_case(text_until_zero(location, PATH_UNITS), wide_to_utf8(icon.native()))) {
    return ShortcutUpdate::Unchanged;
  }
  // SetIconLocation changes only the loaded object; the .lnk on disk stays as it was until Save.
  // Index 0 is the first icon in the file.
  if (FAILED(link->SetIconLocation(icon.c_str(), 0)) || FAILED(file->Save(shortcut.c_str(), TRUE))) {
    return ShortcutUpdate::Failed;
  }
  return ShortcutUpdate::Written;
}

// Writes a sibling file and renames it over the target, so a failed write leaves the earlier icon
// in place. The error returned is that of the write or the rename, since the result of the cleanup
// is dropped.
Result<void> write_icon_file(const fs::path& path, std::string_view bytes) {
  fs::path tmp = path;
  tmp += L".tmp";
  // Flushed before the rename, so that the final name does not come to stand for content still
  // waiting to be written.
  auto done = file_io::write_regular_file(tmp, bytes, /*flush=*/true);
  if (done) done = file_io::rename_replacing(tmp, path);
  if (!done) (void)file_io::remove_file(tmp);
  return done;
}

// Makes the shell drop its cached icons; without it a changed icon could keep its old look. This
// event takes no items, hence the two nulls.
void shortcuts_changed() { SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); }

Result<void> open_target(const std::string& target) {
  const std::wstring wide = utf8_to_wide(target);
  // Values above 32 are success; the others are the old error numbers.
  const auto result =
      reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result <= 32) return fail_with("open " + target, system_error_text(GetLastError()), static_cast<int>(result));
  return {};
}

}  // namespace shell_edge
}  // namespace tarvelle
