#pragma once
// Between tarvelle-window and its web view module (tarvelle-webview.so, beside the program):
// the window is GTK only and maps at once; WebKit is loaded when the view is first needed.
#include <gtk/gtk.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "app/linux/rendering.h"
#include "data/json.h"

namespace tarvelle::linux_edge {

// What the view needs from the window process.
struct ViewHost {
  void (*send)(const Json& message);  // to the main process
  // The same, with a text that travels beside the message untouched (see Channel::send).
  void (*send_with_body)(const Json& message, std::optional<std::string_view> body);
  GtkWindow* window;                  // the view fills it
  Rendering rendering;
  void (*background_changed)(uint32_t rgb);  // the page's background is the window's too
};

struct ViewModule {
  // Makes the view of a "webview_start" message in the host's window; answers "started".
  void (*start)(const Json& message);
  void (*destroy)();
  // A message for the view ("script_add", "navigate", "post", "capture", ...).
  void (*handle)(const std::string& type, const Json& message);
  bool (*has_view)();
  uint32_t (*generation)();
};

inline constexpr const char* VIEW_MODULE_FILE = "tarvelle-webview.so";
inline constexpr const char* VIEW_MODULE_ENTRY = "tarvelle_view_module";
using ViewModuleEntry = const ViewModule* (*)(const ViewHost* host);

// Link messages carry colours as 0xRRGGBB numbers.
inline uint32_t colour(const Json& message, std::string_view name, uint32_t fallback) {
  const Json* v = json_member(message, name);
  return v && v->is_number_unsigned() ? v->get<uint32_t>() & 0xFFFFFF : fallback;
}

inline GdkRGBA rgba(uint32_t rgb) {
  return GdkRGBA{((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1.0};
}

inline std::string hex_byte(unsigned char b) {
  char text[3];
  std::snprintf(text, sizeof text, "%02x", b);
  return text;
}

}  // namespace tarvelle::linux_edge
