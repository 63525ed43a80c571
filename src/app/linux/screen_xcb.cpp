/*
 * Asks the X server over one XCB connection for the monitors and the desktop's work area, then
 * turns the answers into logical pixels. Fallback values go in first, so an early return still
 * hands back a usable work area. The primary monitor is settled before the work area is read,
 * because that area is cut down to it. Scaling comes last, so the geometry before it is in device
 * pixels.
 */
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/linux/screen.h"

namespace tarvelle::linux_edge {

namespace {

// XCB replies are malloc'd and belong to the caller, hence std::free as the deleter.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> own(T* p) {
  return Reply<T>(p, &std::free);
}

Rect intersect(const Rect& a, const Rect& b) {
  int32_t l = std::max(a.left, b.left), t = std::max(a.top, b.top);
  int32_t r = std::min(a.left + a.width, b.left + b.width), bt = std::min(a.top + a.height, b.top + b.height);
  if (r <= l || bt <= t) return {};
  return {l, t, r - l, bt - t};
}

}  // namespace

ScreenInfo read_screen() {
  ScreenInfo info;
  info.work_area = {{0, 0, 1920, 1040}, 96};
  int screen_number = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screen_number);
  // xcb_connect reports failure through the connection's error state, and a failed connection
  // still has to be disconnected to free it.
  if (!c || xcb_connection_has_error(c)) {
    if (c) xcb_disconnect(c);
    return info;
  }
  auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) {
    xcb_disconnect(c);
    return info;
  }
  xcb_screen_t* screen = it.data;
  Rect whole{0, 0, screen->width_in_pixels, screen->height_in_pixels};
  Rect primary = whole;

  auto monitors = own(xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, screen->root, 1), nullptr));
  if (monitors) {
    auto m = xcb_randr_get_monitors_monitors_iterator(monitors.get());
    bool have_primary = false;
    for (; m.rem; xcb_randr_monitor_info_next(&m)) {
      Rect r{m.data->x, m.data->y, m.data->width, m.data->height};
      info.monitors.push_back(r);
      if (m.data->primary && !have_primary) {
        primary = r;
        have_primary = true;
      }
    }
    if (!have_primary && !info.monitors.empty()) primary = info.monitors.front();
  }
  if (info.monitors.empty()) info.monitors.push_back(whole);

  Rect area = primary;
  const char* name = "_NET_WORKAREA";
  auto atom = own(xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
  if (atom && atom->atom != XCB_ATOM_NONE) {
    auto prop = own(xcb_get_property_reply(
        c, xcb_get_property(c, 0, screen->root, atom->atom, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    if (prop && prop->format == 32 && xcb_get_property_value_length(prop.get()) >= 16) {
      auto* v = static_cast<const uint32_t*>(xcb_get_property_value(prop.get()));
      Rect work{static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2]),
                static_cast<int32_t>(v[3])};
      // The property spans the whole desktop, not one monitor: work {0, 30, 3840, 1050} cut with
      // primary {1920, 0, 1920, 1080} gives {1920, 30, 1920, 1050}.
      Rect cut = intersect(work, primary);
      if (cut.width > 0) area = cut;
    }
  }
  xcb_disconnect(c);

  int scale = 1;
  // atoi gives 0 for text that is no number, and the floor of 1 then prevents a division by zero.
  // With GDK_SCALE=2 a width of 3840 becomes 1920.
  if (const char* s = std::getenv("GDK_SCALE")) scale = std::max(1, std::atoi(s));
  auto unscale = [&](Rect r) { return Rect{r.left / scale, r.top / scale, r.width / scale, r.height / scale}; };
  info.work_area.area = unscale(area);
  for (auto& r : info.monitors) r = unscale(r);
  return info;
}

}  // namespace tarvelle::linux_edge
