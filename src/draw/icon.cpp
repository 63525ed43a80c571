// The program icon: its geometry in the theme colours, and the six-image .ico file.
#include "draw/icon.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "draw/raster.h"

namespace tarvelle {
namespace {

// The picture's proportions, as fractions of the side, in single precision.
constexpr float MARGIN = 0.04f;
constexpr float CORNER_BOX = 0.48f;  // twice the tile's corner radius
constexpr float CENTRE = 0.5f;
struct RingShape {
  float radius;
  float width;
};
constexpr RingShape OUTER_RING = {0.293f, 0.107f};
constexpr RingShape INNER_RING = {0.12f, 0.087f};
// Each ring leaves a quarter open on the right, like a letter C.
constexpr float RING_START = 45.0f;
constexpr float RING_SWEEP = 270.0f;

constexpr size_t ICO_HEADER = 6;
constexpr size_t ICO_ENTRY = 16;
constexpr size_t DIB_HEADER = 40;

SceneArc corner(float x, float y, float box, float start) {
  const float half = box / 2;
  return SceneArc{x + half, y + half, half, start, 90.0};
}

SceneRing ring(float s, RingShape shape) {
  const float r = shape.radius * s;
  const float c = CENTRE * s;
  return SceneRing{SceneArc{c, c, r, RING_START, RING_SWEEP}, shape.width * s};
}

IconScene program_scene(int size, const ThemeColors& theme) {
  const float s = static_cast<float>(size);
  const float m = MARGIN * s;
  const float d = CORNER_BOX * s;
  const float f = s - m - d;
  IconScene scene;
  scene.size = size;
  // The rounded tile, traced clockwise from the top-left corner.
  scene.tile = {corner(m, m, d, 180), corner(f, m, d, 270), corner(f, f, d, 0), corner(m, f, d, 90)};
  // A 45-degree gradient laid over the whole square runs corner to corner.
  scene.gradient_from = {0, 0};
  scene.gradient_to = {s, s};
  scene.color_from = theme.accent & 0xFFFFFF;
  scene.color_to = theme.accent2 & 0xFFFFFF;
  scene.rings = {ring(s, OUTER_RING), ring(s, INNER_RING)};
  scene.ring_color = theme.on & 0xFFFFFF;
  return scene;
}

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

size_t mask_row_bytes(int n) { return static_cast<size_t>((n + 31) / 32) * 4; }

// A 32-bit bottom-up device-independent bitmap with an all-zero AND mask: transparency
// comes from the alpha channel.
std::vector<uint8_t> dib_payload(const IconImage& image) {
  const int n = image.size;
  const size_t row = static_cast<size_t>(n) * 4;
  std::vector<uint8_t> out;
  out.reserve(DIB_HEADER + row * n + mask_row_bytes(n) * n);
  put32(out, DIB_HEADER);
  put32(out, static_cast<uint32_t>(n));
  put32(out, static_cast<uint32_t>(2 * n));  // the image and its mask
  put16(out, 1);                             // planes
  put16(out, 32);                            // bits per pixel
  for (int i = 0; i < 6; ++i) put32(out, 0);  // BI_RGB, image size, resolution, palette
  for (int y = n - 1; y >= 0; --y) {
    const auto first = image.bgra.begin() + static_cast<ptrdiff_t>(y * row);
    out.insert(out.end(), first, first + static_cast<ptrdiff_t>(row));
  }
  out.resize(out.size() + mask_row_bytes(n) * n, 0);
  return out;
}

std::string svg_number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", std::abs(v) < 0.0005 ? 0.0 : v);
  std::string out = text;
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  return out;
}

std::string svg_color(uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", rgb & 0xFFFFFFu);
  return text;
}

ScenePoint arc_point(const SceneArc& arc, double degrees) {
  const double a = degrees * std::numbers::pi / 180.0;
  return {arc.cx + arc.radius * std::cos(a), arc.cy + arc.radius * std::sin(a)};
}

// One arc as an SVG path segment from its start; y grows downwards in both, so a clockwise
// sweep is SVG's positive sweep direction.
std::string svg_arc(const SceneArc& arc) {
  const ScenePoint end = arc_point(arc, arc.start_deg + arc.sweep_deg);
  const std::string r = svg_number(arc.radius);
  return "A" + r + " " + r + " 0 " + (std::abs(arc.sweep_deg) > 180 ? "1 " : "0 ") + (arc.sweep_deg > 0 ? "1 " : "0 ") +
         svg_number(end.x) + " " + svg_number(end.y);
}

std::string svg_point(char command, ScenePoint p) { return command + svg_number(p.x) + " " + svg_number(p.y); }

}  // namespace

std::optional<IconImage> create_program_icon(int size, const ThemeColors& theme) {
  return rasterize_scene(program_scene(size, theme));
}

Result<std::vector<uint8_t>> build_icon_file(const ThemeColors& theme) {
  std::vector<std::vector<uint8_t>> payloads;
  payloads.reserve(ICON_FILE_SIZES.size());
  for (int n : ICON_FILE_SIZES) {
    // Every size is drawn anew, never scaled down from a larger one.
    std::optional<IconImage> image = create_program_icon(n, theme);
    if (!image) return fail_with("draw the icon", "the " + std::to_string(n) + " pixel picture could not be drawn");
    if (n == 256) {
      auto png = encode_png(*image);
      if (!png) return std::unexpected(png.error());
      payloads.push_back(std::move(*png));
    } else {
      payloads.push_back(dib_payload(*image));
    }
  }

  std::vector<uint8_t> out;
  put16(out, 0);  // reserved
  put16(out, 1);  // icon
  put16(out, static_cast<uint32_t>(ICON_FILE_SIZES.size()));
  size_t offset = ICO_HEADER + ICO_ENTRY * ICON_FILE_SIZES.size();
  for (size_t i = 0; i < ICON_FILE_SIZES.size(); ++i) {
    const int n = ICON_FILE_SIZES[i];
    const uint8_t side = n >= 256 ? 0 : static_cast<uint8_t>(n);
    out.push_back(side);
    out.push_back(side);
    out.push_back(0);  // colour count
    out.push_back(0);  // reserved
    put16(out, 1);     // planes
    put16(out, 32);    // bits per pixel
    put32(out, static_cast<uint32_t>(payloads[i].size()));
    put32(out, static_cast<uint32_t>(offset));
    offset += payloads[i].size();
  }
  out.reserve(offset);
  for (const auto& payload : payloads) out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

Result<std::vector<uint8_t>> build_icon_png(int size, const ThemeColors& theme) {
  std::optional<IconImage> image = create_program_icon(size, theme);
  if (!image) return fail_with("draw the icon", "the " + std::to_string(size) + " pixel picture could not be drawn");
  return encode_png(*image);
}

std::string icon_png_file_name(const ThemeColors& theme) {
  std::string name = icon_file_name(theme);
  return name.replace(name.size() - 4, 4, ".png");
}

std::string build_icon_svg(const ThemeColors& theme) {
  // Drawn from the very scene the pictures are rasterised from, at 256 units.
  const IconScene scene = program_scene(256, theme);
  const std::string side = std::to_string(scene.size);
  std::string tile;
  for (size_t i = 0; i < scene.tile.size(); ++i) {
    const SceneArc& corner_arc = scene.tile[i];
    tile += svg_point(i == 0 ? 'M' : 'L', arc_point(corner_arc, corner_arc.start_deg));
    tile += svg_arc(corner_arc);
  }
  tile += "Z";
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + side + "\" height=\"" + side +
                    "\" viewBox=\"0 0 " + side + " " + side + "\">\n";
  svg += "<defs><linearGradient id=\"tile\" gradientUnits=\"userSpaceOnUse\" x1=\"" +
         svg_number(scene.gradient_from.x) + "\" y1=\"" + svg_number(scene.gradient_from.y) + "\" x2=\"" +
         svg_number(scene.gradient_to.x) + "\" y2=\"" + svg_number(scene.gradient_to.y) + "\">";
  svg += "<stop offset=\"0\" stop-color=\"" + svg_color(scene.color_from) + "\"/>";
  svg += "<stop offset=\"1\" stop-color=\"" + svg_color(scene.color_to) + "\"/></linearGradient></defs>\n";
  svg += "<path d=\"" + tile + "\" fill=\"url(#tile)\"/>\n";
  for (const SceneRing& r : scene.rings) {
    svg += "<path d=\"" + svg_point('M', arc_point(r.arc, r.arc.start_deg)) + svg_arc(r.arc) +
           "\" fill=\"none\" stroke=\"" + svg_color(scene.ring_color) + "\" stroke-width=\"" + svg_number(r.width) +
           "\" stroke-linecap=\"round\"/>\n";
  }
  svg += "</svg>\n";
  return svg;
}

std::string icon_file_name(const ThemeColors& theme) {
  char name[32];
  std::snprintf(name, sizeof name, "icon3-%06x%06x%06x.ico", theme.accent & 0xFFFFFFu, theme.accent2 & 0xFFFFFFu,
                theme.on & 0xFFFFFFu);
  return name;
}

}  // namespace tarvelle
