#pragma once
// Away time as Windows reports it, by number and in portable code (tested on every platform),
// so that the desktop's window procedure only hands messages over (away_idle_win.cpp asks the
// system for the idle time): WM_WTSSESSION_CHANGE (after WTSRegisterSessionNotification) for the lock,
// WM_POWERBROADCAST for sleep, and GetLastInputInfo's ticks for the idle time.
#include <cstdint>
#include <optional>

#include "app/desktop.h"

namespace tarvelle {

// The values of winuser.h and wtsapi32.h, named apart from their macros.
inline constexpr uint32_t WIN32_WM_POWERBROADCAST = 0x0218;
inline constexpr uint64_t WIN32_PBT_APMSUSPEND = 0x0004;
inline constexpr uint64_t WIN32_PBT_APMRESUMESUSPEND = 0x0007;
inline constexpr uint64_t WIN32_PBT_APMRESUMEAUTOMATIC = 0x0012;
inline constexpr uint32_t WIN32_WM_WTSSESSION_CHANGE = 0x02B1;
inline constexpr uint64_t WIN32_WTS_SESSION_LOCK = 0x7;
inline constexpr uint64_t WIN32_WTS_SESSION_UNLOCK = 0x8;

// Hands one window message to the away events; true when it was one of theirs (the window
// procedure then answers TRUE for WM_POWERBROADCAST, 0 for WM_WTSSESSION_CHANGE).
bool map_away_window_message(DesktopEvents& events, uint32_t message, uint64_t wparam);

// The idle time from GetTickCount() and LASTINPUTINFO.dwTime, 32-bit millisecond ticks that
// wrap around every 49.7 days.
uint64_t idle_ms_from_ticks(uint32_t now_ticks, uint32_t last_input_ticks);

#if defined(_WIN32)
// GetLastInputInfo against GetTickCount: what the Windows desktop answers idle_query with.
std::optional<uint64_t> system_idle_ms();
#endif

}  // namespace tarvelle
