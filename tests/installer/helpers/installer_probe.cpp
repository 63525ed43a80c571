// What an installation left in the user's profile, as UTF-8 JSON in the file it is given:
//   installer_probe OUT.json            the uninstall entry, the autostart value, both shortcuts
//   installer_probe OUT.json set-run V  first sets the autostart value to V
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace {

// Converts in two passes: the first call has no output buffer and returns just the byte count, the
// second fills a string of that size. The length is passed explicitly, so no terminator is
// counted, and empty text gives 0 bytes and an empty string.
std::string utf8(const std::wstring& text) {
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), bytes, nullptr, nullptr);
  return out;
}

// Nothing becomes the bare word null, while empty text becomes "", so the JSON keeps a missing
// value apart from an empty one.
std::string quoted(const std::optional<std::wstring>& text) {
  if (!text) return "null";
  std::string out = "\"";
  // Going byte by byte works because UTF-8 never uses the byte of a quote or backslash inside a
  // longer character. C:\a comes out as "C:\\a".
  for (char c : utf8(*text)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::optional<std::wstring> reg_text(const wchar_t* key, const wchar_t* name) {
  wchar_t value[4096];
  // The size goes in as bytes, not characters: 4096 two-byte units make 8192. A longer value fails
  // the call and is reported like a missing one.
  DWORD size = sizeof(value);
  if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) return std::nullopt;
  return std::wstring(value);
}

std::optional<std::wstring> known_folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::optional<std::wstring> out;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path))) out = path;
  // Freed on both paths, since the shell asks for it even after a failed call; freeing null does
  // nothing.
  CoTaskMemFree(path);
  return out;
}

// The shortcut's target, or nothing when there is no such shortcut.
std::optional<std::wstring> shortcut_target(const std::optional<std::wstring>& folder) {
  if (!folder) return std::nullopt;
  std::wstring file = *folder + L"\\Tarvelle.lnk";
  if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  IShellLinkW* link = nullptr;
  // From here on the shortcut file exists, so a failure to read it returns empty text rather than
  // nothing: "" in the JSON means present but unreadable, null means absent.
  std::optional<std::wstring> out = L"";
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, reinterpret_cast<void**>(&link)))) {
    IPersistFile* persist = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
      wchar_t target[MAX_PATH * 4] = L"";
      if (SUCCEEDED(persist->Load(file.c_str(), STGM_READ)) &&
          SUCCEEDED(link->GetPath(target, static_cast<int>(std::size(target)), nullptr, 0)))
        out = target;
      persist->Release();
    }
    link->Release();
  }
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const wchar_t* uninstall = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarvelle";
  const wchar_t* run = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  if (argc == 4 && std::wstring(argv[2]) == L"set-run") {
    std::wstring value = argv[3];
    // Written before the values are read below, so the same run reports the new value. The byte
    // count includes the terminator: "abc" is stored as (3 + 1) * 2 = 8 bytes.
    RegSetKeyValueW(HKEY_CURRENT_USER, run, L"Tarvelle", REG_SZ, value.c_str(),
                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }
  // COM has to be running before shortcut_target creates its shell link object.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::string json = "{";
  for (const wchar_t* name : {L"DisplayName", L"DisplayVersion", L"DisplayIcon", L"InstallLocation", L"UninstallString",
                              L"QuietUninstallString"})
    json += quoted(std::wstring(name)) + ":" + quoted(reg_text(uninstall, name)) + ",";
  json += "\"Run\":" + quoted(reg_text(run, L"Tarvelle")) + ",";
  json += "\"StartMenuShortcut\":" + quoted(shortcut_target(known_folder(FOLDERID_Programs))) + ",";
  json += "\"DesktopShortcut\":" + quoted(shortcut_target(known_folder(FOLDERID_Desktop))) + "}";
  std::ofstream(argv[1], std::ios::binary) << json;
  CoUninitialize();
  return 0;
}
