#pragma once
// The screen as the X server describes it, read without a toolkit (the main process maps
// no GTK): the primary monitor's work area and the monitors' rectangles.
#include <vector>

#include "app/desktop.h"

namespace tarvelle::linux_edge {

struct ScreenInfo {
  WorkArea work_area;
  std::vector<Rect> monitors;  // empty: unknown (no X server reachable)
};

// One short connection to $DISPLAY. Values are in the toolkit's logical pixels (divided by
// GDK_SCALE), so they match what the window process sees.
ScreenInfo read_screen();

}  // namespace tarvelle::linux_edge
