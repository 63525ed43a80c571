// The program icon and the .ico file.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#include <objidl.h>
#include <shlwapi.h>
#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>
#else
#include <cairo.h>
#endif

#include <cmath>
#include <cstring>
#include <numbers>
#include <set>

#include "draw/icon.h"
#include "draw/raster.h"
#if defined(_WIN32)
#include "draw/icon_handle.h"
#endif

namespace tarvelle {
namespace {

// Checks the drawn icon picture, the name and bytes of the .ico file built from it and, on
// Windows, the icon handle made from it. Tests pick a theme, draw or build with it, and inspect
// the resulting bytes through small helpers that read little-endian fields, single pixels, colour
// differences and distances from the centre. Those readers check no bounds, so a test must know
// that its offset lies inside the buffer. The PNG payload goes through decode_png, which returns
// the same layout as a drawn picture, so the two compare byte for byte. Tests share no mutable
// state and can run in any order.
uint32_t u16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }
uint32_t u32(const std::vector<uint8_t>& b, size_t at) { return u16(b, at) | (u16(b, at + 2) << 16); }

// The members follow the byte order of the picture buffer, so pixel() can fill them by position;
// reordering them would swap colours silently. rgb() drops alpha and packs 0xRRGGBB, the form the
// theme colours use.
struct Pixel {
  uint8_t b, g, r, a;
  uint32_t rgb() const { return (uint32_t{r} << 16) | (g << 8) | b; }
};

Pixel pixel(const IconImage& image, int x, int y) {
  // Rows are stored top first without padding, four bytes to a pixel. The index is computed in
  // size_t, and x and y must lie inside the picture.
  const uint8_t* p = &image.bgra[(static_cast<size_t>(y) * image.size + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// The largest difference in one channel, not a sum: 0x102030 against 0x122530 differs by 2, 5 and
// 0, which gives 5.
int channel_distance(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int shift : {0, 8, 16}) {
    // Both channels become signed before the subtraction; unsigned values would wrap when b's
    // channel is the larger.
    worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  }
  return worst;
}

// Background and dark keep their defaults, since the icon depends on these three colours alone.
ThemeColors theme(uint32_t accent, uint32_t accent2, uint32_t on) {
  ThemeColors t;
  t.accent = accent;
  t.accent2 = accent2;
  t.on = on;
  return t;
}

// Distance of a pixel's centre from the picture's centre, in units of the side.
double radius_at(int size, int x, int y) {
  // The centre falls on the corner between pixels for an even size, hence the half added to x and
  // y below. At 256, pixel (128, 128) is about 0.003 away.
  const double c = size / 2.0;
  return std::hypot(x + 0.5 - c, y + 0.5 - c) / size;
}

// Whether a pixel lies well clear of both rings' pens (caps included, one pixel of margin).
bool clear_of_rings(int size, int x, int y) {
  // The angle is ignored, so the rings' open side counts as ring too, which also covers the caps
  // reaching into it. At size 256 the excluded bands run from about 0.234 to 0.352 and from 0.071
  // to 0.169.
  const double r = radius_at(size, x, y);
  const double px = 1.5 / size;
  const bool outer = std::abs(r - 0.293) < 0.107 / 2 + px;
  const bool inner = std::abs(r - 0.12) < 0.087 / 2 + px;
  return !outer && !inner;
}

// Wine's GDI+ draws without anti-aliasing; pixel tests then compare shapes and colours only.
bool drawn_without_anti_aliasing() {
#if defined(_WIN32)
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  // Wine's ntdll exports this function and the native one does not. GetModuleHandleW takes no
  // reference, so nothing needs freeing.
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

// A PNG image decoded by the platform's own decoder, as straight BGRA rows, top row first.
std::optional<IconImage> decode_png(const uint8_t* data, size_t size) {
#if defined(_WIN32)
  namespace gp = Gdiplus::DllExports;
  IStream* stream = SHCreateMemStream(data, static_cast<UINT>(size));
  if (stream == nullptr) return std::nullopt;
  Gdiplus::GpBitmap* bitmap = nullptr;
  // GDI+ must already be started in the process, because this function does not start it.
  const bool loaded = gp::GdipCreateBitmapFromStream(stream, &bitmap) == Gdiplus::Ok;
  // Gives up only this function's reference, on success and failure alike.
  stream->Release();
  if (!loaded) return std::nullopt;
  std::optional<IconImage> image;
  UINT width = 0, height = 0;
  gp::GdipGetImageWidth(reinterpret_cast<Gdiplus::GpImage*>(bitmap), &width);
  gp::GdipGetImageHeight(reinterpret_cast<Gdiplus::GpImage*>(bitmap), &height);
  Gdiplus::BitmapData rows{};
  const Gdiplus::Rect all(0, 0, static_cast<INT>(width), static_cast<INT>(height));
  // A picture that is not square leaves the result empty, because IconImage holds a single side
  // length. Locking as 32bppARGB yields straight alpha, so this branch needs no unpremultiply
  // step.
  if (width == height &&
      gp::GdipBitmapLockBits(bitmap, &all, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &rows) == Gdiplus::Ok) {
    image = IconImage{static_cast<int32_t>(width), {}};
    for (UINT y = 0; y < height; ++y) {
      // Stride is signed and can be negative for bottom-up rows, so the offset is computed in
      // ptrdiff_t. Copying width * 4 bytes leaves out any padding.
      const auto* row = static_cast<const uint8_t*>(rows.Scan0) + static_cast<ptrdiff_t>(y) * rows.Stride;
      image->bgra.insert(image->bgra.end(), row, row + width * 4);
    }
    // Reached only after a successful lock, and before the bitmap is disposed of.
    gp::GdipBitmapUnlockBits(bitmap, &rows);
  }
  gp::GdipDisposeImage(reinterpret_cast<Gdiplus::GpImage*>(bitmap));
  return image;
#else
  // A read cursor over the caller's bytes, which cairo advances through the callback's closure
  // pointer.
  struct Reader {
    const uint8_t* data;
    size_t left;
  } reader{data, size};
  cairo_surface_t* png = cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* out, unsigned int length) {
        auto* r = static_cast<Reader*>(closure);
        // Truncated data puts the surface into an error state instead of reading past the end.
        if (length > r->left) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(out, r->data, length);
        r->data += length;
        r->left -= length;
        return CAIRO_STATUS_SUCCESS;
      },
      &reader);
  std::optional<IconImage> image;
  const int width = cairo_image_surface_get_width(png);
  // Cairo returns a surface object even on failure, so the status decides. The format check turns
  // away PNGs that decode without an alpha channel.
  if (cairo_surface_status(png) == CAIRO_STATUS_SUCCESS && width == cairo_image_surface_get_height(png) &&
      cairo_image_surface_get_format(png) == CAIRO_FORMAT_ARGB32) {
    image = IconImage{width, {}};
    const unsigned char* pixels = cairo_image_surface_get_data(png);
    const int stride = cairo_image_surface_get_stride(png);
    for (int y = 0; y < width; ++y) {
      for (int x = 0; x < width; ++x) {
        uint32_t w;
        // Cairo keeps a pixel as one native-endian word with alpha in the top byte. Shifting from
        // the low end gives B, G, R, A on any byte order, and memcpy avoids an alignment
        // assumption.
        std::memcpy(&w, pixels + y * stride + x * 4, 4);
        for (int k = 0; k < 4; ++k) image->bgra.push_back(static_cast<uint8_t>(w >> (8 * k)));
      }
    }
    unpremultiply_bgra(image->bgra);  // cairo's pixels are premultiplied
  }
  // Runs on the failure path too; by now the pixels have been copied out.
  cairo_surface_destroy(png);
  return image;
#endif
}

// The cases pin the order accent, accent2, on, and the zero padding: 0x00000A must become 00000a.
TEST(IconFileName, SixLowerCaseDigitsPerColour) {
  struct Case {
    ThemeColors theme;
    const char* name;
  } cases[] = {
      {ThemeColors{}, "icon3-f6d743f6d7431b1606.ico"},
      {theme(0x000000, 0xF6D743, 0x1B1606), "icon3-000000f6d7431b1606.ico"},
      {theme(0xABCDEF, 0x00000A, 0xFFFFFF), "icon3-abcdef00000affffff.ico"},
  };
  for (const auto& c : cases) EXPECT_EQ(icon_file_name(c.theme), c.name);
  // The name must ignore the fields that do not change the icon's bytes, or equal icons would get
  // different names.
  ThemeColors other = ThemeColors{};
  other.background = 0xFFFFFF;
  other.dark = false;
  EXPECT_EQ(icon_file_name(other), icon_file_name(ThemeColors{}));
}

// Channels are scaled by 255 / alpha and rounded: 64 at alpha 128 is 127.5, giving 128, and 1 at
// alpha 100 is 2.55, giving 3. Zero alpha must stay zero without a division, and 200 at alpha 100
// would be 510, so it stops at 255.
TEST(PixelConversion, StraightFromPremultiplied) {
  struct Case {
    uint8_t in[4];
    uint8_t straight[4];
  } cases[] = {
      {{64, 32, 0, 128}, {128, 64, 0, 128}},
      {{255, 0, 10, 255}, {255, 0, 10, 255}},
      {{0, 0, 0, 0}, {0, 0, 0, 0}},
      {{200, 1, 1, 100}, {255, 3, 3, 100}},  // damaged data clamps instead of wrapping
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> px(c.in, c.in + 4);
    unpremultiply_bgra(px);
    EXPECT_EQ(px, std::vector<uint8_t>(c.straight, c.straight + 4));
  }
}

TEST(ProgramIcon, SizesAndRejectedSizes) {
  for (int n : {1, 16, 32, 64, 256}) {
    auto icon = create_program_icon(n, ThemeColors{});
    ASSERT_TRUE(icon) << n;
    EXPECT_EQ(icon->size, n);
    EXPECT_FALSE(icon->empty());
  }
  for (int n : {0, -5, MAX_ICON_SIZE + 1}) EXPECT_FALSE(create_program_icon(n, ThemeColors{})) << n;
}

TEST(ProgramIcon, CornersTransparentAtEverySize) {
  for (int n : ICON_FILE_SIZES) {
    auto icon = create_program_icon(n, theme(0x2040F0, 0xF04020, 0xFFFFFF));
    ASSERT_TRUE(icon);
    for (auto [x, y] : {std::pair{0, 0}, {n - 1, 0}, {0, n - 1}, {n - 1, n - 1}}) {
      const Pixel p = pixel(*icon, x, y);
      EXPECT_EQ(p.a, 0) << n << " at " << x << "," << y;
      // The colour bytes must be zero as well, not just alpha, since other tests compare whole
      // buffers.
      EXPECT_EQ(p.rgb(), 0u) << n << " at " << x << "," << y;
    }
  }
}

TEST(ProgramIcon, FlatTileWhenBothAccentsAreEqual) {
  const uint32_t accent = 0x3366CC;
  const uint32_t on = 0xFFEE00;
  for (int n : {64, 256}) {
    auto icon = create_program_icon(n, theme(accent, accent, on));
    ASSERT_TRUE(icon);
    // With equal accents the gradient is constant, so a single stray colour makes this set differ
    // from the expected one.
    std::set<uint32_t> tile_colours;
    int edge_pixels = 0;
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        const Pixel p = pixel(*icon, x, y);
        if (!clear_of_rings(n, x, y) || p.a == 0) continue;
        // Opaque pixels must match exactly. The tolerance for the others grows as alpha falls: 1
        // at alpha 200, 2 at alpha 128 and 129 at alpha 1.
        if (p.a == 255) {
          tile_colours.insert(p.rgb());
        } else {
          // Anti-aliased tile edge: straight colour, not darkened by its alpha.
          ++edge_pixels;
          // Straight colour from premultiplied bytes is exact to within half a step of 255 / alpha.
          EXPECT_LE(channel_distance(p.rgb(), accent), 1 + 128 / p.a) << n << " at " << x << "," << y << " alpha " << int(p.a);
        }
      }
    }
    EXPECT_EQ(tile_colours, std::set<uint32_t>{accent}) << n;
    if (!drawn_without_anti_aliasing()) {
      EXPECT_GT(edge_pixels, 0) << "the tile's edge is anti-aliased";
    }
  }
}

TEST(ProgramIcon, GradientRingsAndTheirOpening) {
  // Pure channels keep the parts apart: green can only come from the rings, while red and blue
  // show the position in the gradient.
  const uint32_t accent = 0xFF0000, accent2 = 0x0000FF, on = 0x00FF00;
  const int n = 256;
  auto icon = create_program_icon(n, theme(accent, accent2, on));
  ASSERT_TRUE(icon);
  // Along the diagonal the tile runs from accent (top left) to accent2 (bottom right).
  const Pixel top_left = pixel(*icon, 40, 40);
  // 215 mirrors 40, because the last index is 255.
  const Pixel bottom_right = pixel(*icon, n - 41, n - 41);
  const Pixel top_right = pixel(*icon, n - 41, 40);
  // The colour at a pixel's centre: the share of accent2 grows along the diagonal.
  const auto gradient_at = [&](int x, int y) {
    // At (40, 40) this is 81 / 512, about 0.158, which gives red 215 and blue 40.
    const double t = (x + 0.5 + y + 0.5) / (2.0 * n);
    const auto red = static_cast<uint32_t>(std::lround(255 * (1 - t))), blue = static_cast<uint32_t>(std::lround(255 * t));
    return (red << 16) | blue;
  };
  EXPECT_EQ(top_left.a, 255);
  EXPECT_LE(channel_distance(top_left.rgb(), gradient_at(40, 40)), 3);
  EXPECT_LE(channel_distance(bottom_right.rgb(), gradient_at(n - 41, n - 41)), 3);
  // The other diagonal is halfway: equal parts of both.
  EXPECT_LE(std::abs(int(top_right.r) - int(top_right.b)), 2);
  EXPECT_NEAR(top_right.r, 128, 3);

  const int c = n / 2;
  // Truncates to 75, and the inner radius below to 30, so the sampled points sit near the middle
  // of the pen strokes.
  const int outer = static_cast<int>(0.293 * n);
  const int inner = static_cast<int>(0.12 * n);
  // Left, top and bottom of both rings are drawn in the on colour ...
  for (auto [x, y] : {std::pair{c - outer, c}, {c, c - outer}, {c, c + outer}, {c - inner, c}, {c, c - inner}}) {
    EXPECT_EQ(pixel(*icon, x, y).rgb(), on) << x << "," << y;
  }
  // ... and the right side is open: the tile shows through.
  for (auto [x, y] : {std::pair{c + outer, c}, {c + inner, c}}) {
    const Pixel p = pixel(*icon, x, y);
    EXPECT_EQ(p.a, 255);
    EXPECT_EQ(p.g, 0) << x << "," << y;
  }
  // Round caps: the pen's end at 45 degrees bulges past the arc's end along the ring.
  const double cap = 0.293 * n;
  // Six degrees past the arc's end is about 8 pixels along the ring, within the cap's radius of
  // about 13.7. The sample lands on (186, 175), which a flat cap would leave to the tile.
  const double beyond = (45.0 - 6.0) * std::numbers::pi / 180.0;
  EXPECT_EQ(pixel(*icon, static_cast<int>(c + cap * std::cos(beyond)), static_cast<int>(c + cap * std::sin(beyond))).g,
            0xFF);
}

TEST(IconFile, HeaderEntriesAndPayloads) {
  auto file = build_icon_file(ThemeColors{});
  ASSERT_TRUE(file) << file.error().describe();
  const auto& b = *file;
  // A 6-byte header and six 16-byte entries make 102; stopping here keeps the reads below inside
  // the buffer.
  ASSERT_GE(b.size(), 102u);
  EXPECT_EQ(u16(b, 0), 0u);
  EXPECT_EQ(u16(b, 2), 1u);
  EXPECT_EQ(u16(b, 4), 6u);
  // The first entry is a PNG whose length is not fixed, so its 0 is never compared. The others add
  // header, pixels and mask: for 64, 40 + 16384 + 512 = 16936.
  const uint32_t dib_sizes[] = {0, 16936, 9640, 4264, 2440, 1128};
  uint32_t expected_offset = 102;
  for (size_t i = 0; i < ICON_FILE_SIZES.size(); ++i) {
    const size_t e = 6 + 16 * i;
    const int n = ICON_FILE_SIZES[i];
    SCOPED_TRACE(n);
    // One byte cannot hold 256, so the format writes it as 0.
    EXPECT_EQ(b[e], n == 256 ? 0 : n);
    EXPECT_EQ(b[e + 1], b[e]);
    EXPECT_EQ(b[e + 2], 0);
    EXPECT_EQ(b[e + 3], 0);
    EXPECT_EQ(u16(b, e + 4), 1u);
    EXPECT_EQ(u16(b, e + 6), 32u);
    const uint32_t size = u32(b, e + 8);
    if (i > 0) {
      EXPECT_EQ(size, dib_sizes[i]);
    }
    // Payloads follow one another without gaps, in entry order; the check after the loop rules out
    // trailing bytes.
    EXPECT_EQ(u32(b, e + 12), expected_offset);
    expected_offset += size;
  }
  EXPECT_EQ(expected_offset, b.size());
}

TEST(IconFile, PngPayloadDecodesToTheDrawnPicture) {
  const ThemeColors t = theme(0x102030, 0xE0C0A0, 0xFAFAFA);
  auto file = build_icon_file(t);
  ASSERT_TRUE(file);
  const uint32_t size = u32(*file, 6 + 8), offset = u32(*file, 6 + 12);
  ASSERT_EQ(offset, 102u);
  // Must hold before the signature check and the decoder read the payload.
  ASSERT_LE(offset + size, file->size());
  const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  ASSERT_EQ(std::memcmp(file->data() + offset, signature, sizeof signature), 0);

  // The decoded pixels equal the picture drawn at 256.
  auto decoded = decode_png(file->data() + offset, size);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->size, 256);
  auto drawn = create_program_icon(256, t);
  ASSERT_TRUE(drawn);
  // Compared as a bool so that a failure does not print both pixel buffers.
  EXPECT_TRUE(decoded->bgra == drawn->bgra);
}

TEST(IconFile, DibPayloadsAreBottomUpWithZeroMask) {
  const ThemeColors t = theme(0x2040F0, 0xF04020, 0xFFFFFF);
  auto file = build_icon_file(t);
  ASSERT_TRUE(file);
  // Starts at 1 because entry 0 holds the PNG.
  for (size_t i = 1; i < ICON_FILE_SIZES.size(); ++i) {
    const int n = ICON_FILE_SIZES[i];
    SCOPED_TRACE(n);
    const size_t at = u32(*file, 6 + 16 * i + 12);
    const auto& b = *file;
    EXPECT_EQ(u32(b, at), 40u);
    EXPECT_EQ(u32(b, at + 4), static_cast<uint32_t>(n));
    // An icon's DIB header counts the colour rows and the mask rows together, hence twice the
    // side.
    EXPECT_EQ(u32(b, at + 8), static_cast<uint32_t>(2 * n));
    EXPECT_EQ(u16(b, at + 12), 1u);
    EXPECT_EQ(u16(b, at + 14), 32u);
    for (size_t f = 16; f < 40; f += 4) EXPECT_EQ(u32(b, at + f), 0u) << "field at " << f;

    // Drawn at this very size, not scaled: rows equal the picture's, last row first.
    auto drawn = create_program_icon(n, t);
    ASSERT_TRUE(drawn);
    const size_t row = static_cast<size_t>(n) * 4;
    for (int y = 0; y < n; ++y) {
      const uint8_t* stored = b.data() + at + 40 + static_cast<size_t>(n - 1 - y) * row;
      ASSERT_EQ(std::memcmp(stored, drawn->bgra.data() + y * row, row), 0) << "row " << y;
    }
    const size_t mask_at = at + 40 + row * n;
    // The mask has one bit per pixel, with rows padded to 4 bytes: 48 pixels need 8 bytes a row,
    // 384 in all.
    const size_t mask_size = static_cast<size_t>((n + 31) / 32) * 4 * n;
    const size_t payload = u32(b, 6 + 16 * i + 8);
    // The mask must end exactly where the payload does, which also bounds the loop below.
    ASSERT_EQ(mask_at + mask_size, at + payload);
    for (size_t k = mask_at; k < mask_at + mask_size; ++k) ASSERT_EQ(b[k], 0) << k;
  }
}

TEST(IconFile, BackgroundAndDarkFlagChangeNoByte) {
  ThemeColors light = ThemeColors{};
  light.background = 0xFFFFFF;
  light.dark = false;
  auto a = build_icon_file(ThemeColors{});
  auto b = build_icon_file(light);
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(*a == *b);
  // Differs from the default only in the last digit of the on colour, showing that the comparison
  // above can fail.
  auto c = build_icon_file(theme(0xF6D743, 0xF6D743, 0x1B1607));
  ASSERT_TRUE(c);
  EXPECT_FALSE(*a == *c);
}

#if defined(_WIN32)
// The window's and the notification area's icons are handles made from the drawn picture.
TEST(IconHandle, CarriesTheDrawnPicture) {
  for (int n : {32, 64}) {
    SCOPED_TRACE(n);
    // Equal accents make the tile flat, so the pixel read back has one exact expected colour.
    auto drawn = create_program_icon(n, theme(0x2040F0, 0x2040F0, 0xFFFFFF));
    ASSERT_TRUE(drawn);
    HICON icon = create_icon_handle(*drawn);
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    // GetIconInfo hands out new bitmaps that the caller owns, so both are deleted below,
    // separately from the icon.
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour{};
    ASSERT_NE(GetObjectW(info.hbmColor, sizeof colour, &colour), 0);
    EXPECT_EQ(colour.bmWidth, n);
    EXPECT_EQ(colour.bmHeight, n);
    // The tile's colour, fully opaque, just inside its top edge in the middle.
    BITMAPINFO request{};
    request.bmiHeader.biSize = sizeof request.bmiHeader;
    request.bmiHeader.biWidth = n;
    request.bmiHeader.biHeight = -n;  // top row first
    request.bmiHeader.biPlanes = 1;
    request.bmiHeader.biBitCount = 32;
    std::vector<uint8_t> rows(static_cast<size_t>(n) * n * 4);
    HDC screen = GetDC(nullptr);
    // Returns the number of rows copied, so anything but n means a partial or failed read.
    ASSERT_EQ(GetDIBits(screen, info.hbmColor, 0, n, rows.data(), &request, DIB_RGB_COLORS), n);
    ReleaseDC(nullptr, screen);
    // Row 3, column 16 at size 32, and row 6, column 32 at size 64: above the outer ring's stroke
    // but inside the tile.
    const uint8_t* px = &rows[(static_cast<size_t>(n / 10) * n + n / 2) * 4];
    EXPECT_EQ((uint32_t{px[2]} << 16) | (px[1] << 8) | px[0], 0x2040F0u);
    EXPECT_EQ(px[3], 255);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    EXPECT_TRUE(DestroyIcon(icon));
  }
  // An empty picture must give a null handle.
  EXPECT_EQ(create_icon_handle(IconImage{}), nullptr);
}
#endif

}  // namespace
}  // namespace tarvelle
