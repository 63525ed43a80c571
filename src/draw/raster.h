#pragma once
// What the raster edge draws, and the two calls it offers: drawing a scene into straight BGRA
// rows and encoding such rows as PNG. The scene is computed by portable code (icon.cpp); the
// edge only turns it into library calls (cairo and libpng here, GDI+ on Windows).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/error.h"
#include "draw/picture.h"

namespace tarvelle {

// Coordinates in pixels, y growing downwards; angles in degrees, clockwise from +x.
struct ScenePoint {
  double x = 0;
  double y = 0;
};

struct SceneArc {
  double cx = 0;
  double cy = 0;
  double radius = 0;
  double start_deg = 0;
  double sweep_deg = 0;  // positive: clockwise
};

struct SceneRing {
  SceneArc arc;
  double width = 0;  // pen width, round caps at both ends
};

struct IconScene {
  int size = 0;                   // the square is size x size, fully transparent at first
  std::array<SceneArc, 4> tile;   // traced in order, joined by straight lines, closed, filled
  ScenePoint gradient_from;       // the tile's linear gradient: color_from here ...
  ScenePoint gradient_to;         // ... color_to here, constant across the perpendicular
  uint32_t color_from = 0;        // 0xRRGGBB, opaque
  uint32_t color_to = 0;
  std::array<SceneRing, 2> rings;  // stroked in this order
  uint32_t ring_color = 0;
};

// The largest picture drawn; keeps one buffer bounded (4096 x 4096 x 4 bytes = 64 MiB).
inline constexpr int MAX_ICON_SIZE = 4096;

// The scene drawn anti-aliased: straight (not premultiplied) BGRA rows, top row first.
// None when the size is out of range or the library fails.
std::optional<IconImage> rasterize_scene(const IconScene& scene);

// A PNG image (8-bit RGBA) of straight BGRA rows.
[[nodiscard]] Result<std::vector<uint8_t>> encode_png(const IconImage& image);

// Premultiplied BGRA (as cairo draws) to straight BGRA, in place, rounded to nearest.
void unpremultiply_bgra(std::span<uint8_t> pixels);

}  // namespace tarvelle
