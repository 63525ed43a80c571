// The raster edge on GDI+: draws an IconScene, makes icon handles and writes PNG images.
#include <windows.h>
#include <objidl.h>
#include <shlwapi.h>

// GDI+'s headers use min and max unqualified.
#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>

#include "draw/icon_handle.h"
#include "draw/raster.h"

namespace tarvelle {
namespace {

namespace gp = Gdiplus::DllExports;
using Gdiplus::GpBitmap;
using Gdiplus::GpBrush;
using Gdiplus::GpGraphics;
using Gdiplus::GpImage;
using Gdiplus::GpLineGradient;
using Gdiplus::GpPath;
using Gdiplus::GpPen;

// The PNG encoder of GDI+.
constexpr CLSID PNG_ENCODER = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

// Start-up starts GDI+ once for the program's life; this makes sure of it for every caller
// (a second start only counts up, and GDI+ is never shut down).
bool gdiplus_ready() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    ready = Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
  });
  return ready;
}

Gdiplus::ARGB opaque(uint32_t rgb) { return 0xFF000000u | (rgb & 0xFFFFFFu); }

float f(double v) { return static_cast<float>(v); }

struct BitmapDeleter {
  void operator()(GpBitmap* b) const { gp::GdipDisposeImage(reinterpret_cast<GpImage*>(b)); }
};
using BitmapPtr = std::unique_ptr<GpBitmap, BitmapDeleter>;

// A bitmap over straight BGRA rows, top row first (GDI+'s 32bpp ARGB in memory order).
BitmapPtr bitmap_over(int n, uint8_t* pixels) {
  GpBitmap* bitmap = nullptr;
  if (gp::GdipCreateBitmapFromScan0(n, n, n * 4, PixelFormat32bppARGB, pixels, &bitmap) != Gdiplus::Ok) return {};
  return BitmapPtr(bitmap);
}

// Draws the scene into the bitmap; status codes are not looked at: a failing step leaves the
// picture incomplete, never the program stuck.
void draw(GpBitmap* bitmap, const IconScene& scene) {
  GpGraphics* graphics = nullptr;
  if (gp::GdipGetImageGraphicsContext(reinterpret_cast<GpImage*>(bitmap), &graphics) != Gdiplus::Ok) return;
  gp::GdipSetSmoothingMode(graphics, Gdiplus::SmoothingModeAntiAlias);

  GpPath* path = nullptr;
  gp::GdipCreatePath(Gdiplus::FillModeAlternate, &path);
  for (const SceneArc& a : scene.tile) {
    gp::GdipAddPathArc(path, f(a.cx - a.radius), f(a.cy - a.radius), f(2 * a.radius), f(2 * a.radius),
                       f(a.start_deg), f(a.sweep_deg));
  }
  gp::GdipClosePathFigure(path);

  // The gradient as a rectangle with an angle: corner to corner of the box the two points span.
  const double dx = scene.gradient_to.x - scene.gradient_from.x;
  const double dy = scene.gradient_to.y - scene.gradient_from.y;
  const Gdiplus::RectF box(f(std::min(scene.gradient_from.x, scene.gradient_to.x)),
                           f(std::min(scene.gradient_from.y, scene.gradient_to.y)), f(std::abs(dx)), f(std::abs(dy)));
  const double angle = std::atan2(dy, dx) * 180.0 / std::numbers::pi;
  GpLineGradient* brush = nullptr;
  gp::GdipCreateLineBrushFromRectWithAngle(&box, opaque(scene.color_from), opaque(scene.color_to), f(angle), FALSE,
                                           Gdiplus::WrapModeTile, &brush);
  gp::GdipFillPath(graphics, reinterpret_cast<GpBrush*>(brush), path);

  for (const SceneRing& ring : scene.rings) {
    GpPen* pen = nullptr;
    gp::GdipCreatePen1(opaque(scene.ring_color), f(ring.width), Gdiplus::UnitWorld, &pen);
    gp::GdipSetPenLineCap197819(pen, Gdiplus::LineCapRound, Gdiplus::LineCapRound, Gdiplus::DashCapFlat);
    const SceneArc& a = ring.arc;
    gp::GdipDrawArc(graphics, pen, f(a.cx - a.radius), f(a.cy - a.radius), f(2 * a.radius), f(2 * a.radius),
                    f(a.start_deg), f(a.sweep_deg));
    gp::GdipDeletePen(pen);
  }
  gp::GdipFlush(graphics, Gdiplus::FlushIntentionSync);
  gp::GdipDeleteBrush(reinterpret_cast<GpBrush*>(brush));
  gp::GdipDeletePath(path);
  gp::GdipDeleteGraphics(graphics);
}

}  // namespace

std::optional<IconImage> rasterize_scene(const IconScene& scene) {
  const int n = scene.size;
  if (n < 1 || n > MAX_ICON_SIZE || !gdiplus_ready()) return std::nullopt;
  IconImage image;
  image.size = n;
  image.bgra.assign(static_cast<size_t>(n) * n * 4, 0);  // fully transparent at first
  BitmapPtr bitmap = bitmap_over(n, image.bgra.data());
  if (!bitmap) return std::nullopt;
  draw(bitmap.get(), scene);
  return image;
}

Result<std::vector<uint8_t>> encode_png(const IconImage& image) {
  if (image.empty()) return fail_with("encode the PNG picture", "no picture to encode");
  if (!gdiplus_ready()) return fail_with("encode the PNG picture", "GDI+ did not start");
  std::vector<uint8_t> pixels = image.bgra;  // GDI+ may write into a bitmap's rows
  BitmapPtr bitmap = bitmap_over(image.size, pixels.data());
  if (!bitmap) return fail_with("encode the PNG picture", "GDI+ refused the picture");
  IStream* stream = SHCreateMemStream(nullptr, 0);
  if (stream == nullptr) return fail_with("encode the PNG picture", "no memory stream");
  Result<std::vector<uint8_t>> out = fail_with("encode the PNG picture", "the PNG encoder failed");
  LARGE_INTEGER zero{};
  ULARGE_INTEGER end{};
  if (gp::GdipSaveImageToStream(reinterpret_cast<GpImage*>(bitmap.get()), stream, &PNG_ENCODER, nullptr) ==
          Gdiplus::Ok &&
      SUCCEEDED(stream->Seek(zero, STREAM_SEEK_END, &end)) && end.QuadPart <= 0x7FFFFFFF &&
      SUCCEEDED(stream->Seek(zero, STREAM_SEEK_SET, nullptr))) {
    std::vector<uint8_t> bytes(static_cast<size_t>(end.QuadPart), 0);
    ULONG read = 0;
    if (SUCCEEDED(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read)) && read == bytes.size()) {
      out = std::move(bytes);
    } else {
      out = fail_with("encode the PNG picture", "the PNG could not be read back");
    }
  }
  stream->Release();
  return out;
}

HICON create_icon_handle(const IconImage& image) {
  if (image.empty() || !gdiplus_ready()) return nullptr;
  std::vector<uint8_t> pixels = image.bgra;
  BitmapPtr bitmap = bitmap_over(image.size, pixels.data());
  if (!bitmap) return nullptr;
  HICON icon = nullptr;
  if (gp::GdipCreateHICONFromBitmap(bitmap.get(), &icon) != Gdiplus::Ok) return nullptr;
  return icon;
}

}  // namespace tarvelle
