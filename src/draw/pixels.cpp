// Straight alpha from premultiplied pixels: icon files and the tray want straight alpha.
#include "draw/raster.h"

namespace tarvelle {

void unpremultiply_bgra(std::span<uint8_t> pixels) {
  for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
    const unsigned a = pixels[i + 3];
    if (a == 255) continue;
    for (size_t c = 0; c < 3; ++c) {
      // Rounded to nearest, clamped: a premultiplied channel never exceeds alpha in valid
      // data, but a damaged buffer must not wrap around.
      const unsigned v = a == 0 ? 0 : (pixels[i + c] * 255u + a / 2) / a;
      pixels[i + c] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
  }
}

}  // namespace tarvelle
