// The Windows desktop's idle time: GetLastInputInfo, the time of the session's last input.
#include <windows.h>

#include "app/away_idle.h"

namespace tarvelle {

std::optional<uint64_t> system_idle_ms() {
  LASTINPUTINFO info{};
  info.cbSize = sizeof info;
  if (!GetLastInputInfo(&info)) return std::nullopt;
  return idle_ms_from_ticks(GetTickCount(), info.dwTime);
}

}  // namespace tarvelle
