/*
 * Points the shell folders below the test's own folder; on Windows autostart is a registry path
 * named after that folder, so tests with different folder names stay apart.
 */
#include "scratch_shell.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace tarvelle::test {

ScratchShell::ScratchShell(const std::filesystem::path& dir) {
#if defined(_WIN32)
  folders_.autostart = std::filesystem::path(L"Software\\Tarvelle-tests") / dir.filename() / L"Run";
#else
  folders_.autostart = dir / "config" / "autostart";
#endif
  folders_.shortcuts = {dir / "applications", dir / "desktop"};
}

ScratchShell::~ScratchShell() {
#if defined(_WIN32)
  // Removes the parent of Run, the key named after this test's folder, and leaves the shared
  // Tarvelle-tests key to other tests.
  RegDeleteTreeW(HKEY_CURRENT_USER, folders_.autostart.parent_path().c_str());
#endif
}

}  // namespace tarvelle::test
