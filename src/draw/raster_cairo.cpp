// The raster edge on cairo and libpng: draws an IconScene and writes PNG images.
#include <cairo.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>

#include "draw/raster.h"

namespace tarvelle {
namespace {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct PatternDeleter {
  void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;
using Pattern = std::unique_ptr<cairo_pattern_t, PatternDeleter>;

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

double channel(uint32_t rgb, int shift) { return static_cast<double>((rgb >> shift) & 0xFF) / 255.0; }

void set_color(cairo_t* cr, uint32_t rgb) {
  cairo_set_source_rgb(cr, channel(rgb, 16), channel(rgb, 8), channel(rgb, 0));
}

// cairo measures angles as the scene does (from +x towards +y, y down): clockwise on screen.
void add_arc(cairo_t* cr, const SceneArc& arc) {
  const double a1 = radians(arc.start_deg);
  const double a2 = radians(arc.start_deg + arc.sweep_deg);
  if (arc.sweep_deg >= 0) {
    cairo_arc(cr, arc.cx, arc.cy, arc.radius, a1, a2);
  } else {
    cairo_arc_negative(cr, arc.cx, arc.cy, arc.radius, a1, a2);
  }
}

// cairo's ARGB32 is one native-endian 32-bit word per pixel, premultiplied; the rows come
// out as bytes B, G, R, A whatever the machine's byte order.
std::vector<uint8_t> bgra_rows(cairo_surface_t* surface, int size) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  std::vector<uint8_t> out(static_cast<size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y) {
    const unsigned char* row = data + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < size; ++x) {
      uint32_t word;
      std::memcpy(&word, row + static_cast<ptrdiff_t>(x) * 4, 4);
      uint8_t* px = &out[(static_cast<size_t>(y) * size + x) * 4];
      px[0] = static_cast<uint8_t>(word);
      px[1] = static_cast<uint8_t>(word >> 8);
      px[2] = static_cast<uint8_t>(word >> 16);
      px[3] = static_cast<uint8_t>(word >> 24);
    }
  }
  unpremultiply_bgra(out);
  return out;
}

// The PNG writer is libpng itself (the library behind cairo's writer), set to skip the
// per-row filter search: that search costs more than the whole drawing, and the tile's
// gradients compress better unfiltered anyway.
struct PngOutput {
  std::vector<uint8_t> bytes;
  bool failed = false;  // the buffer could not grow
  char error[128] = "PNG encoding failed";
};

void png_append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<PngOutput*>(png_get_io_ptr(png));
  try {
    out->bytes.insert(out->bytes.end(), data, data + length);
  } catch (...) {
    out->failed = true;
  }
  if (out->failed) png_error(png, "out of memory");
}

void png_record_error(png_structp png, png_const_charp message) {
  auto* out = static_cast<PngOutput*>(png_get_error_ptr(png));
  std::snprintf(out->error, sizeof out->error, "%s", message);
  png_longjmp(png, 1);
}

void png_ignore_warning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp: only plain C values live in this frame.
bool write_png(const IconImage& image, PngOutput* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, out, png_record_error, png_ignore_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, png_append, nullptr);
  const auto n = static_cast<png_uint_32>(image.size);
  png_set_IHDR(png, info, n, n, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  png_set_bgr(png);  // our rows are B, G, R, A; PNG stores R, G, B, A
  const size_t row = static_cast<size_t>(n) * 4;
  for (png_uint_32 y = 0; y < n; ++y) png_write_row(png, image.bgra.data() + y * row);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::optional<IconImage> rasterize_scene(const IconScene& scene) {
  const int n = scene.size;
  if (n < 1 || n > MAX_ICON_SIZE) return std::nullopt;
  // A new image surface is zeroed: fully transparent.
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, n, n));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  Context cr(cairo_create(surface.get()));
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_GOOD);

  cairo_new_path(cr.get());
  for (const SceneArc& corner : scene.tile) add_arc(cr.get(), corner);
  cairo_close_path(cr.get());
  Pattern gradient(cairo_pattern_create_linear(scene.gradient_from.x, scene.gradient_from.y,
                                               scene.gradient_to.x, scene.gradient_to.y));
  cairo_pattern_add_color_stop_rgb(gradient.get(), 0.0, channel(scene.color_from, 16),
                                   channel(scene.color_from, 8), channel(scene.color_from, 0));
  cairo_pattern_add_color_stop_rgb(gradient.get(), 1.0, channel(scene.color_to, 16), channel(scene.color_to, 8),
                                   channel(scene.color_to, 0));
  cairo_pattern_set_extend(gradient.get(), CAIRO_EXTEND_PAD);
  cairo_set_source(cr.get(), gradient.get());
  cairo_fill(cr.get());

  set_color(cr.get(), scene.ring_color);
  cairo_set_line_cap(cr.get(), CAIRO_LINE_CAP_ROUND);
  for (const SceneRing& ring : scene.rings) {
    cairo_new_path(cr.get());
    add_arc(cr.get(), ring.arc);
    cairo_set_line_width(cr.get(), ring.width);
    cairo_stroke(cr.get());
  }
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  cr.reset();

  IconImage image;
  image.size = n;
  image.bgra = bgra_rows(surface.get(), n);
  return image;
}

Result<std::vector<uint8_t>> encode_png(const IconImage& image) {
  if (image.empty()) return fail_with("encode the PNG picture", "no picture to encode");
  PngOutput output;
  if (!write_png(image, &output)) {
    return fail_with("encode the PNG picture", output.failed ? std::string("out of memory") : std::string(output.error));
  }
  return std::move(output.bytes);
}

}  // namespace tarvelle
