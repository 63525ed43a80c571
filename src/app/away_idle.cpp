#include "app/away_idle.h"

namespace tarvelle {

bool map_away_window_message(DesktopEvents& events, uint32_t message, uint64_t wparam) {
  if (message == WIN32_WM_POWERBROADCAST) {
    if (wparam == WIN32_PBT_APMSUSPEND) {
      events.on_sleep(true);
      return true;
    }
    // Every resume brings the automatic one; a resume by the user brings the other as well.
    if (wparam == WIN32_PBT_APMRESUMEAUTOMATIC || wparam == WIN32_PBT_APMRESUMESUSPEND) {
      events.on_sleep(false);
      return true;
    }
    return false;
  }
  if (message == WIN32_WM_WTSSESSION_CHANGE) {
    if (wparam == WIN32_WTS_SESSION_LOCK || wparam == WIN32_WTS_SESSION_UNLOCK) {
      events.on_session_locked(wparam == WIN32_WTS_SESSION_LOCK);
      return true;
    }
  }
  return false;
}

uint64_t idle_ms_from_ticks(uint32_t now_ticks, uint32_t last_input_ticks) {
  return static_cast<uint32_t>(now_ticks - last_input_ticks);
}

}  // namespace tarvelle
