// The program entry on Windows. The Win32 desktop (window, tray, single instance) is not part
// of this build yet, so the program says so instead of starting without a window.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  MessageBoxW(nullptr, L"This build of Tarvelle has no Windows desktop yet.", L"Tarvelle", MB_ICONERROR | MB_OK);
  return 1;
}
